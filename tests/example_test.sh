#!/usr/bin/env bash
# Installs the library into a scratch tree, builds examples/list_and_cut.cpp against it twice
# (CMake's find_package and pkg-config), checks what each build prints and cuts, and that
# the package answers for its version and no later one.
set -euo pipefail
source_dir=$1
build_dir=$2
build_type=${3:-Release}
version=$4
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

make -s -C "$source_dir" install BUILD="$build_dir" BUILD_TYPE="$build_type" DESTDIR="$scratch/root" PREFIX=/usr >/dev/null
prefix=$scratch/root/usr

# A two-disk image: disk A, then the same disk A cut short after its first 100,000 bytes.
"$build_dir/d88sample" "$scratch/one.d88" >/dev/null
head -c 100000 "$scratch/one.d88" >"$scratch/short.d88"
cat "$scratch/one.d88" "$scratch/short.d88" >"$scratch/image.d88"
expected='disk 0 "ZOREN A": OP whole MAIN whole SUB whole ED whole
disk 1 "ZOREN A": OP whole MAIN missing SUB missing ED missing
cut OP from disk 0: 34816 of 34816 bytes read
cut MAIN from disk 0: 2048 of 2048 bytes read
cut SUB from disk 0: 5376 of 5376 bytes read
cut ED from disk 0: 16128 of 16128 bytes read'

check() {
  local how=$1 program=$2
  mkdir "$scratch/out-$how"
  local said
  said=$("$program" "$scratch/image.d88" "$scratch/out-$how")
  if [ "$said" != "$expected" ]; then
    echo "example built with $how printed:" >&2
    echo "$said" >&2
    exit 1
  fi
  mkdir "$scratch/native-$how"
  (cd "$scratch/native-$how" && "$build_dir/d88cut" -d 0 "$scratch/image.d88" >/dev/null)
  for name in OP MAIN SUB ED; do
    cmp -s "$scratch/out-$how/$name" "$scratch/native-$how/$name" || {
      echo "example built with $how cut a $name unlike d88cut's" >&2
      exit 1
    }
  done
  echo "example_test: built with $how, printed and cut as expected"
}

cmake -S "$source_dir/examples" -B "$scratch/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$scratch/cmake-build" >/dev/null
check cmake "$scratch/cmake-build/list_and_cut"

export PKG_CONFIG_PATH=$(dirname "$(find "$prefix" -name d88cut.pc)")
# shellcheck disable=SC2046
c++ -std=c++20 -o "$scratch/list_and_cut" "$source_dir/examples/list_and_cut.cpp" $(pkg-config --cflags --libs d88cut)
# The user's include path holds the prefix's include directory alone: no generic folders.
cflags=$(pkg-config --cflags d88cut)
case "$cflags" in *-std=*|*include/d88cut*) echo "d88cut.pc gives $cflags" >&2; exit 1 ;; esac
check pkg-config "$scratch/list_and_cut"

# The package answers for its own version and the earlier ones of its major version: a later
# version, minor or major, is refused.
IFS=. read -r major minor _ <<<"$version"
mkdir "$scratch/wants"
cat >"$scratch/wants/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.20)
project(wants LANGUAGES NONE)
find_package(d88cut ${WANTED} REQUIRED)
message(STATUS "found d88cut ${d88cut_VERSION}")
EOF
later="$major.$((minor + 1)) $((major + 1)).0"
for wanted in "$major.$minor" "$version" "$major" $later; do
  rm -rf "$scratch/wants-build"
  if cmake -S "$scratch/wants" -B "$scratch/wants-build" -DCMAKE_PREFIX_PATH="$prefix" -DWANTED="$wanted" \
       >"$scratch/wants.log" 2>&1; then found=yes; else found=no; fi
  case " $later " in *" $wanted "*) should=no ;; *) should=yes ;; esac
  if [ "$found" != "$should" ] || { [ "$found" = yes ] && ! grep -q "found d88cut $version\$" "$scratch/wants.log"; }; then
    echo "find_package(d88cut $wanted) against $version: found=$found, expected $should" >&2
    cat "$scratch/wants.log" >&2
    exit 1
  fi
done
if [ "$(pkg-config --modversion d88cut)" != "$version" ]; then
  echo "d88cut.pc says version $(pkg-config --modversion d88cut), not $version" >&2
  exit 1
fi
echo "example_test: the package answers for $version and refuses later versions"
