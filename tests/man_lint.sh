#!/usr/bin/env bash
# Renders a manual page with every groff warning on; any warning fails.
set -euo pipefail
page=$1
warnings=$(groff -t -ww -z -man -Tutf8 "$page" 2>&1)
if [ -n "$warnings" ]; then
  echo "$page:" >&2
  echo "$warnings" >&2
  exit 1
fi
