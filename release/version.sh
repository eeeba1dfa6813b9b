#!/usr/bin/env bash
# Prints the version, as CMakeLists.txt's project() sets it: the one place it is written.
set -euo pipefail
sed -n 's/^project(d88cut VERSION \([0-9.]*\) .*/\1/p' "$(dirname "$0")/../CMakeLists.txt"
