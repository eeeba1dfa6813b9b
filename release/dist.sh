#!/usr/bin/env bash
# Makes every download of this version into DIST, building in WORK:
#   d88cut-V.tar.gz                 the sources (a Python sdist too: PKG-INFO at its root)
#   d88cut-V-windows-x64.zip        the four programs, README.txt, LICENSE.txt, the manuals as text
#   d88cut-V.html                   the page
#   d88cut-V-linux-x86_64.tar.gz    what make install puts under a prefix
#   d88cut-V-cpXY-cpXY-*.whl        the Python package for the interpreter that built it
#   SHA256SUMS
# Everything is built from the sources as the tarball holds them, and two runs from the same
# commit give the same bytes (SOURCE_DATE_EPOCH, the commit's time unless set, dates them all).
# usage: dist.sh DIST WORK
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1" "$2"
dist=$(cd "$1" && pwd)
work=$(cd "$2" && pwd)
jobs=${JOBS:-$(nproc)}
python=${PYTHON:-/usr/bin/python3}
archive="$python $source_dir/release/archive.py"

say() { echo "dist: $*"; }
fail() { echo "dist: $*" >&2; exit 1; }

git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1 || fail "the sources are listed by git: run make dist in a git checkout"
[ -f "$source_dir/web/node_modules/fflate/umd/index.js" ] || fail "the page needs its zip library: run npm ci --prefix web"
version=$("$source_dir/release/version.sh")
[ -n "$version" ] || fail "no version in VERSION"
grep -q "^## \[$version\] - " "$source_dir/CHANGELOG.md" || fail "CHANGELOG.md has no section for $version"
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$source_dir" log -1 --format=%ct)}
# Nothing of the machine in what is built: no build folder's path, no locale's order.
export LC_ALL=C TZ=UTC
prefix_map="-ffile-prefix-map=$work=."
name=d88cut-$version
[ -z "$(git -C "$source_dir" status --porcelain --untracked-files=no)" ] ||
  say "warning: the tracked files differ from the commit; the archives hold them as they are"

rm -f "$dist"/d88cut-* "$dist"/SHA256SUMS

# The sources, with the package metadata that makes the same tarball a Python sdist.
say "sources"
git -C "$source_dir" ls-files >"$work/sources.list"
rm -rf "$work/tree" && mkdir -p "$work/tree"
tar -C "$source_dir" -cf - -T "$work/sources.list" | tar -C "$work/tree" -xf -
(cd "$work/tree" && mkdir build-python && "$python" setup.py -q egg_info >/dev/null)
mv "$work/tree/build-python/d88cut.egg-info/PKG-INFO" "$work/tree/PKG-INFO"
rm -rf "$work/tree/build-python"
$archive tar "$dist/$name.tar.gz" "$work/tree" "$name"

# Every build starts from the tarball's own files.
rm -rf "$work/src" && mkdir -p "$work/src"
tar -C "$work/src" --strip-components=1 -xzf "$dist/$name.tar.gz"
cp -r "$source_dir/web/node_modules" "$work/src/web/node_modules"

say "linux-x86_64"
cmake -S "$work/src" -B "$work/linux" -DCMAKE_BUILD_TYPE=Release -DD88CUT_TESTS=OFF -DD88CUT_PYTHON=OFF \
  -DCMAKE_CXX_FLAGS="$prefix_map" -DCMAKE_INSTALL_PREFIX=/usr/local >/dev/null
cmake --build "$work/linux" -j "$jobs" >/dev/null
rm -rf "$work/linux-stage"
cmake --install "$work/linux" --prefix "$work/linux-stage" --strip >/dev/null
$archive tar "$dist/$name-linux-x86_64.tar.gz" "$work/linux-stage" "$name-linux-x86_64"

say "windows-x64"
cmake -S "$work/src" -B "$work/windows" -DCMAKE_TOOLCHAIN_FILE="$work/src/cmake/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DD88CUT_TESTS=OFF -DCMAKE_CXX_FLAGS="$prefix_map" >/dev/null
cmake --build "$work/windows" -j "$jobs" --target d88cut d88info d88put d88sample >/dev/null
windows=$work/windows-stage
rm -rf "$windows" && mkdir -p "$windows"
for program in d88cut d88info d88put d88sample; do
  x86_64-w64-mingw32-strip -o "$windows/$program.exe" "$work/windows/$program.exe"
done
# Text as Windows' editors read it: UTF-8 with its mark, lines ending in CR LF.
windows_text() { { printf '\357\273\277'; sed 's/$/\r/'; } >"$1"; }
sed "s/@VERSION@/$version/" "$work/src/release/README-windows.txt" | windows_text "$windows/README.txt"
windows_text "$windows/LICENSE.txt" <"$work/src/LICENSE"
for program in d88cut d88info d88put d88sample; do
  # -t: the tables go through tbl, as man sends them, not as their markup.
  groff -t -man -Tutf8 -P-cbou -ww "$work/src/man/$program.1" 2>/dev/null | windows_text "$windows/$program.txt"
done
$archive zip "$dist/$name-windows-x64.zip" "$windows" "$name-windows-x64"

say "page"
# emcmake says its whole command line, paths of this machine and all: kept for a failure only.
emcmake cmake -S "$work/src" -B "$work/web" -DCMAKE_BUILD_TYPE=Release -DD88CUT_TESTS=OFF \
  -DCMAKE_CXX_FLAGS="$prefix_map" >"$work/web-configure.log" 2>&1 ||
  { cat "$work/web-configure.log" >&2; fail "the page's build could not be configured"; }
NODE_PATH=/usr/share/nodejs cmake --build "$work/web" -j "$jobs" --target page >/dev/null
cp "$work/web/d88cut.html" "$dist/$name.html"

say "python wheel"
rm -rf "$work/wheel"
(cd "$work/src" && CFLAGS="$prefix_map" "$python" -m pip wheel --quiet --no-index --no-deps --no-build-isolation \
  -w "$work/wheel" .)
for wheel in "$work"/wheel/*.whl; do
  $archive repack "$wheel"
  cp "$wheel" "$dist/"
done

(cd "$dist" && sha256sum -- d88cut-* >SHA256SUMS)
say "$(cd "$dist" && ls -l d88cut-* SHA256SUMS | awk '{ printf "\n  %10d  %s", $5, $9 }')"
