#!/usr/bin/env bash
# Runs the bundled example analyses with the given parlix binary; the results are written into a
# scratch copy of the example folder, whose name is printed at the end.
set -euo pipefail
parlix=$(readlink -f "$1")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/parlix_example.XXXXXX")
cp -r "$here/family_study" "$work/"
cd "$work/family_study"
"$parlix" --version
"$parlix" listing.ctl
echo
echo "Output file: $work/family_study/listing.out"
echo "Summary file: $work/family_study/listing.sum"
echo "New pedigree file: $work/family_study/listing_new.ped"
