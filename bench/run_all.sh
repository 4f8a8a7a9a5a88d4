#!/usr/bin/env bash
# Runs every benchmark executable of a Release build folder.
set -euo pipefail
for b in "$1"/bench/*_bench; do
  [ -x "$b" ] && "$b"
done
exit 0
