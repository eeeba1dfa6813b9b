#!/usr/bin/env bash
# The Python package as a user gets it, offline, with Debian's packages only: pip installs it
# from the source tree into a virtual environment that sees the system's pybind11 and pytest,
# pip makes a wheel of it, and the module's tests run against the installed copy.
set -euo pipefail
source_dir=$(cd "$1" && pwd)
build_dir=$(cd "$2" && pwd)
python=${PYTHON:-/usr/bin/python3}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

"$python" -m venv --system-site-packages "$scratch/venv"
"$scratch/venv/bin/python" -m pip install --quiet --no-index --no-build-isolation "$source_dir"
"$python" -m pip wheel --quiet --no-index --no-deps --no-build-isolation -w "$scratch/wheels" "$source_dir"

wheel=$(ls "$scratch"/wheels/d88cut-*.whl)
contents=$("$python" -m zipfile -l "$wheel")
for member in d88cut/__init__.py d88cut/__init__.pyi d88cut/py.typed d88cut/_core.; do
  grep -q "$member" <<<"$contents" || { echo "python_package_test: $wheel lacks $member" >&2; exit 1; }
done

# The installed module, not the build directory's.
cd "$scratch"
where=$("$scratch/venv/bin/python" -c 'import d88cut; print(d88cut.__file__)')
case "$where" in
  "$scratch/venv/"*) ;;
  *) echo "python_package_test: d88cut came from $where" >&2; exit 1 ;;
esac
D88CUT_BUILD=$build_dir "$scratch/venv/bin/python" -m pytest -q -p no:cacheprovider "$source_dir/tests/python"
echo "python_package_test: installed with pip, a wheel made ($(basename "$wheel")), the tests pass on the installed module"
