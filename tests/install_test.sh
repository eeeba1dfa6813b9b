#!/usr/bin/env bash
# Installs through make install into a scratch DESTDIR and checks the exact set of installed
# files, that each installed program answers --version, then that make uninstall removes them.
set -euo pipefail
source_dir=$1
build_dir=$2
build_type=${3:-Release}
version=$4
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

make -s -C "$source_dir" install BUILD="$build_dir" BUILD_TYPE="$build_type" DESTDIR="$scratch" PREFIX=/usr >/dev/null
libdir=$(sed -n 's/^libdir=\${prefix}\///p' "$build_dir/d88cut.pc")
expected=$(sort <<EOF
usr/bin/d88cut
usr/bin/d88info
usr/bin/d88put
usr/bin/d88sample
usr/include/d88cut/d88cut.h
usr/include/d88cut/image.h
usr/include/d88cut/kinds.h
usr/include/d88cut/layout.h
usr/include/d88cut/result.h
usr/include/d88cut/version.h
usr/$libdir/cmake/d88cut/d88cutConfig.cmake
usr/$libdir/cmake/d88cut/d88cutConfigVersion.cmake
usr/$libdir/cmake/d88cut/d88cutTargets-$(echo "$build_type" | tr '[:upper:]' '[:lower:]').cmake
usr/$libdir/cmake/d88cut/d88cutTargets.cmake
usr/$libdir/libd88cut.a
usr/$libdir/pkgconfig/d88cut.pc
usr/share/man/man1/d88cut.1
usr/share/man/man1/d88info.1
usr/share/man/man1/d88put.1
usr/share/man/man1/d88sample.1
usr/share/d88cut/schema/d88cut.schema.json
usr/share/d88cut/schema/d88info.schema.json
usr/share/d88cut/schema/d88put.schema.json
usr/share/doc/d88cut/LICENSE
EOF
)
installed=$(cd "$scratch" && find . -type f | sed 's|^\./||' | sort)
if [ "$installed" != "$expected" ]; then
  echo "installed files differ; expected:" >&2
  echo "$expected" >&2
  echo "installed:" >&2
  echo "$installed" >&2
  exit 1
fi
for program in d88cut d88info d88put d88sample; do
  # The version, then the licence's holder as LICENSE names it, and the licence.
  answer=$("$scratch/usr/bin/$program" --version)
  expected_answer="$program $version
$(grep -m1 '^Copyright' "$source_dir/LICENSE")"
  if [ "$(head -n 2 <<<"$answer")" != "$expected_answer" ] || ! grep -q '^MIT License' <<<"$answer"; then
    echo "$program --version answered '$answer', not '$expected_answer' and the MIT License" >&2
    exit 1
  fi
done
# Each manual names the licence's holder, as LICENSE does.
for page in "$scratch"/usr/share/man/man1/*.1; do
  if ! sed -n '/^\.SH COPYRIGHT/,/^\.SH/p' "$page" | grep -qF "$(grep -m1 '^Copyright' "$source_dir/LICENSE")"; then
    echo "$page has no COPYRIGHT section naming the licence's holder" >&2
    exit 1
  fi
done
make -s -C "$source_dir" uninstall BUILD="$build_dir" DESTDIR="$scratch" PREFIX=/usr
# Nothing is left, not even the directories make install made.
left=$(cd "$scratch" && find . -mindepth 1)
if [ -n "$left" ]; then
  echo "make uninstall left: $left" >&2
  exit 1
fi
