#!/usr/bin/env bash
# Runs the bundled example analysis with the given parlix binary.
set -euo pipefail
parlix=$(readlink -f "$1")
cd "$(dirname "$0")"
"$parlix" --version
