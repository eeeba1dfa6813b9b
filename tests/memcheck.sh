#!/usr/bin/env bash
# Runs d88cut, d88info (text and JSON) and d88put under valgrind on a complete disk A and on damaged
# images: no memory error, no leak.
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/images"
"$build/d88sample" "$scratch/images/sample.d88"
"$build/make_seeds" "$scratch/images"

failed=0
# Runs one command in a fresh output directory under valgrind and says how it went.
check() {
  local label=$1 status=0
  shift
  rm -rf "$scratch/out" && mkdir "$scratch/out"
  (cd "$scratch/out" && valgrind -q --error-exitcode=99 --leak-check=full "$@" >/dev/null 2>"$scratch/valgrind.log") ||
    status=$?
  if [ "$status" = 99 ] || grep -q '==[0-9]*==' "$scratch/valgrind.log"; then
    echo "memcheck: $label: errors" >&2
    cat "$scratch/valgrind.log" >&2
    failed=1
  else
    echo "memcheck: $label: clean (exit $status)"
  fi
}

for image in "$scratch"/images/*.d88; do
  check "d88cut $(basename "$image")" "$build/d88cut" "$image"
  check "d88info --tracks --map $(basename "$image")" "$build/d88info" --tracks --map "$image"
  check "d88info --json $(basename "$image")" "$build/d88info" --json --tracks --map "$image" "$image"
done
# d88put over the files of the sample, into every image: a put, or a refusal.
mkdir "$scratch/files"
(cd "$scratch/files" && "$build/d88cut" "$scratch/images/sample.d88" >/dev/null)
for image in "$scratch"/images/*.d88; do
  status=0
  (cd "$scratch/files" && valgrind -q --error-exitcode=99 --leak-check=full "$build/d88put" -o "$scratch/put.d88" "$image" \
    >/dev/null 2>"$scratch/valgrind.log") || status=$?
  if [ "$status" = 99 ] || grep -q '==[0-9]*==' "$scratch/valgrind.log"; then
    echo "memcheck: d88put $(basename "$image"): errors" >&2
    cat "$scratch/valgrind.log" >&2
    failed=1
  else
    echo "memcheck: d88put $(basename "$image"): clean (exit $status)"
  fi
done

# The programs keep every buffer in static storage: not one heap allocation, whatever the image.
for program in d88cut d88info d88put; do
  rm -rf "$scratch/out" && mkdir "$scratch/out"
  heap=$(cd "$scratch/files" && valgrind "$build/$program" "$scratch/images/sample.d88" 2>&1 >/dev/null | grep 'total heap usage' || true)
  case $heap in
    *" 0 allocs"*) echo "memcheck: $program: no heap allocation" ;;
    *) echo "memcheck: $program allocates on the heap: $heap" >&2; failed=1 ;;
  esac
done
exit "$failed"
