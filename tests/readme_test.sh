#!/usr/bin/env bash
# Runs the README's round trip as pasted: each "$ command" of the marked session in a scratch
# directory, with the built programs first on the path, and compares what it prints (standard
# output and error, as a terminal shows them) with the lines the README shows after it.
set -euo pipefail
source_dir=$1
build_dir=$(cd "$2" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export PATH="$build_dir:$PATH"

# The README is read through; reference belongs in the manuals and python/README.md.
readme_lines=$(wc -l < "$source_dir/README.md")
[ "$readme_lines" -lt 300 ] || { echo "readme_test: README.md has $readme_lines lines; keep it under 300" >&2; exit 1; }

session=$(sed -n '/^<!-- round trip -->$/,/^<!-- end of round trip -->$/p' "$source_dir/README.md" |
  sed -e '1d' -e '$d' -e 's/^    //')
[ -n "$session" ] || { echo "readme_test: no round trip session in README.md" >&2; exit 1; }

command=""
expected=""
commands=0
run_one() {
  [ -n "$command" ] || return 0
  local said
  # As in a terminal, a command's exit code stops nothing (cmp -l answers 1 for files that
  # differ); what it prints is the check.
  said=$(cd "$scratch" && bash -c "$command" 2>&1) || true
  if [ "$said" != "$expected" ]; then
    echo "readme_test: '$command' printed:" >&2
    echo "$said" >&2
    echo "readme_test: the README shows:" >&2
    echo "$expected" >&2
    exit 1
  fi
  commands=$((commands + 1))
}
while IFS= read -r line; do
  if [[ "$line" == '$ '* ]]; then
    run_one
    command=${line#\$ }
    expected=""
  else
    expected+="${expected:+$'\n'}$line"
  fi
done <<<"$session"
run_one
echo "readme_test: the round trip's $commands commands print what the README shows"

# The README's Python script, when the module is built: it prints the lines shown after it.
[ -d "$build_dir/python/d88cut" ] || exit 0
python_part=$(sed -n '/^<!-- python -->$/,/^<!-- end of python -->$/p' "$source_dir/README.md")
script=$(awk '/^```python$/ {on = 1; next} /^```$/ {on = 0} on' <<<"$python_part")
shown=$(awk '/^```text$/ {on = 1; next} /^```$/ {on = 0} on' <<<"$python_part")
[ -n "$script" ] && [ -n "$shown" ] || { echo "readme_test: no Python script in README.md" >&2; exit 1; }
rm -rf "${scratch:?}"/*
(cd "$scratch" && d88sample disk.d88 >/dev/null)
# D88CUT_PYTHON_ENV: what the interpreter needs to load a sanitized module (words for env).
# shellcheck disable=SC2086
said=$(cd "$scratch" && env ${D88CUT_PYTHON_ENV:-} PYTHONPATH="$build_dir/python" /usr/bin/python3 -c "$script" 2>&1) || true
if [ "$said" != "$shown" ]; then
  echo "readme_test: the Python script printed:" >&2
  echo "$said" >&2
  echo "readme_test: the README shows:" >&2
  echo "$shown" >&2
  exit 1
fi
echo "readme_test: the Python script prints what the README shows"
