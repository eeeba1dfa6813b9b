#!/usr/bin/env bash
# Uses each download in DIST as its user would, in a scratch folder outside the checkout: the
# checksums hold; the sources build and pass make test without git, and install as a Python
# package; the Linux programs cut and the library builds a program; the Windows programs run
# under Wine from a folder named with spaces and Japanese; the page cuts in headless Chromium
# from file://; the wheel installs offline into a bare virtual environment and cuts. Then a
# second make dist from scratch must give the same bytes.
# usage: test_dist.sh DIST
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
dist=$(cd "$1" && pwd)
python=${PYTHON:-/usr/bin/python3}
jobs=${JOBS:-$(nproc)}
scratch=$(mktemp -d /tmp/d88cut-dist.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
version=$("$source_dir/release/version.sh")
name=d88cut-$version
FILES="OP MAIN SUB ED"

passed() { echo "test_dist: $*"; }
fail() { echo "test_dist: $*" >&2; exit 1; }
# The four files in folder $1 are those of folder $2.
same_files() {
  for file in $FILES; do cmp -s "$1/$file" "$2/$file" || fail "$3: $file differs from the native cut"; done
}

# The checksums, and exactly the downloads of this version.
(cd "$dist" && sha256sum --quiet -c SHA256SUMS) || fail "sha256sum -c SHA256SUMS failed"
wheel=$(cd "$dist" && ls "$name"-cp*-cp*-linux_x86_64.whl)
expected=$(printf '%s\n' SHA256SUMS "$name.tar.gz" "$name-windows-x64.zip" "$name.html" \
  "$name-linux-x86_64.tar.gz" "$wheel" | sort)
[ "$(cd "$dist" && ls | sort)" = "$expected" ] || fail "$dist holds $(ls "$dist" | tr '\n' ' '), not $expected"
[ "$(cut -d' ' -f3 "$dist/SHA256SUMS" | sort)" = "$(grep -v SHA256SUMS <<<"$expected")" ] ||
  fail "SHA256SUMS does not name every download"
page_size=$(stat -c %s "$dist/$name.html")
zip_size=$(stat -c %s "$dist/$name-windows-x64.zip")
[ "$page_size" -lt $((600 * 1024)) ] || fail "the page is $page_size bytes, over 600 KB"
[ "$zip_size" -lt $((2 * 1024 * 1024)) ] || fail "the zip is $zip_size bytes, over 2 MB"
passed "SHA256SUMS holds; the page is $page_size bytes, the zip $zip_size"

# The sources: the README's two commands, with no git anywhere near.
tar -C "$scratch" -xzf "$dist/$name.tar.gz"
sources=$scratch/$name
[ ! -e "$sources/.git" ] || fail "the source tarball holds .git"
(cd "$sources" && GIT_DIR=/nonexistent make JOBS="$jobs" >/dev/null && GIT_DIR=/nonexistent make test JOBS="$jobs" >"$scratch/make-test.log" 2>&1) ||
  { tail -n 40 "$scratch/make-test.log" >&2; fail "make test failed in the unpacked sources"; }
native=$sources/build
passed "the sources build and pass make test without git ($(grep -o '[0-9]*% tests passed.*' "$scratch/make-test.log"))"

# The native reference: the sample and its cut.
mkdir "$scratch/native"
"$native/d88sample" "$scratch/sample.d88" >/dev/null
(cd "$scratch/native" && "$native/d88cut" ../sample.d88 >../native.out)

# The Linux programs and the library, as make install lays them out.
tar -C "$scratch" -xzf "$dist/$name-linux-x86_64.tar.gz"
linux=$scratch/$name-linux-x86_64
[ "$("$linux/bin/d88cut" --version | head -n 1)" = "d88cut $version" ] || fail "the Linux d88cut is not $version"
mkdir "$scratch/linux-cut"
(cd "$scratch/linux-cut" && "$linux/bin/d88cut" ../sample.d88 >/dev/null)
same_files "$scratch/linux-cut" "$scratch/native" "the Linux download"
# shellcheck disable=SC2046
c++ -std=c++20 -o "$scratch/list_and_cut" "$sources/examples/list_and_cut.cpp" \
  $(PKG_CONFIG_PATH="$linux/lib/pkgconfig" pkg-config --cflags --libs d88cut)
mkdir "$scratch/example-cut"
"$scratch/list_and_cut" "$scratch/sample.d88" "$scratch/example-cut" >/dev/null
same_files "$scratch/example-cut" "$scratch/native" "a program built on the Linux library"
passed "the Linux programs cut the sample, and a program builds on its library"

# The Windows programs, from a folder whose name holds spaces and Japanese.
windows="$scratch/ゾレン ディスク 道具"
mkdir "$windows"
"$python" -m zipfile -e "$dist/$name-windows-x64.zip" "$windows"
folder="$windows/$name-windows-x64"
export WINEPREFIX=$scratch/wine WINEDEBUG=-all DISPLAY=
(cd "$folder" && wine d88sample.exe sample.d88 >/dev/null && wine d88cut.exe sample.d88 >"$scratch/windows.out") ||
  fail "the Windows programs failed under Wine in $folder"
cmp -s "$folder/sample.d88" "$scratch/sample.d88" || fail "the Windows d88sample wrote another sample"
same_files "$folder" "$scratch/native" "the Windows d88cut"
cmp -s "$scratch/windows.out" "$scratch/native.out" || fail "the Windows d88cut said other bytes than the native one"
[ "$(cd "$folder" && wine d88info.exe --version | tr -d '\r' | head -n 1)" = "d88info $version" ] ||
  fail "the Windows d88info is not $version"
# The manuals read as text: no roff or table markup left.
for program in d88cut d88info d88put d88sample; do
  ! grep -qE '^\.(TS|TE|TH|SH|TP)|tab\(;\)' "$folder/$program.txt" || fail "$program.txt shows roff markup"
done
grep -q 'ED *74 *12 *16128' "$folder/d88cut.txt" || fail "d88cut.txt lacks the table of files as a table"
# The DLLs the README names are those the programs import.
imports=$(for program in d88cut d88info d88put d88sample; do
  x86_64-w64-mingw32-objdump -p "$folder/$program.exe" | sed -n 's/^.*DLL Name: \(.*\)\.dll$/\1/ip'
done | tr '[:lower:]' '[:upper:]' | sort -u | tr '\n' ' ')
named=$(sed -n '/^Each `.exe` stands alone/,/^$/p' "$source_dir/README.md" | grep -o '`[A-Za-z0-9]*`' | tr -d '`' |
  tr '[:lower:]' '[:upper:]' | sort -u | tr '\n' ' ')
[ "$imports" = "$named" ] || fail "the programs import $imports; the README names $named"
passed "the Windows programs run under Wine from $(basename "$windows") and cut the sample; the manuals read as text; they import $imports"

# The page, opened from file:// in headless Chromium, against the native programs.
mkdir "$scratch/page"
cp "$dist/$name.html" "$scratch/page/"
"$python" "$source_dir/tests/web_test.py" "$scratch/page/$name.html" "$native" -- \
  Page.test_an_image_gives_its_files_a_zip_and_a_map_with_the_log_folded \
  Page.test_the_footer_names_the_version_and_carries_the_licence Page.test_the_page_is_one_small_file \
  >"$scratch/page.log" 2>&1 || { cat "$scratch/page.log" >&2; fail "the page failed"; }
passed "the page cuts the sample from file:// and names $version"

# Python: the wheel into a bare environment, the sources through pip into one that sees
# Debian's pybind11; both offline.
cat >"$scratch/cut.py" <<'PY'
import sys
from pathlib import Path
import d88cut
assert d88cut.__version__ == sys.argv[2], d88cut.__version__
assert Path(d88cut.__file__).is_relative_to(sys.prefix), d88cut.__file__
disk = next(d for d in d88cut.Image(sys.argv[1]).disks if d.is_disk_a)
for name, data in disk.cut().items():
    assert data == (Path(sys.argv[3]) / name).read_bytes(), name
PY
"$python" -m venv "$scratch/wheel-env"
"$scratch/wheel-env/bin/python" -m pip install --quiet --no-index --no-deps "$dist/$wheel"
(cd "$scratch" && "$scratch/wheel-env/bin/python" cut.py sample.d88 "$version" native) || fail "the wheel failed"
"$python" -m venv --system-site-packages "$scratch/sdist-env"
"$scratch/sdist-env/bin/python" -m pip install --quiet --no-index --no-build-isolation "$dist/$name.tar.gz"
(cd "$scratch" && "$scratch/sdist-env/bin/python" cut.py sample.d88 "$version" native) || fail "the sdist failed"
passed "the wheel and the sources install with pip offline and cut the sample"

# Reproducible: the same commit, another build folder, the same bytes.
"$source_dir/release/dist.sh" "$scratch/again" "$scratch/again-build" >"$scratch/again.log" 2>&1 ||
  { cat "$scratch/again.log" >&2; fail "the second make dist failed"; }
differing=$(cd "$dist" && for file in *; do cmp -s "$file" "$scratch/again/$file" || echo "$file"; done)
[ -z "$differing" ] || fail "a second make dist gave other bytes for: $differing"
# What it says names the downloads, not the folders of this machine.
! grep -qF -e "$scratch" -e "$source_dir" "$scratch/again.log" || { cat "$scratch/again.log" >&2; fail "make dist printed a path of this machine"; }
passed "a second make dist gave the same bytes and printed no path of this machine"
