#!/usr/bin/env bash
# Prints the version, as VERSION holds it: the one place it is written.
set -euo pipefail
head -n 1 "$(dirname "$0")/../VERSION"
