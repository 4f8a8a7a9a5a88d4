#!/usr/bin/env bash
# Runs the bundled example analyses with the given parlix binary. Each example is copied into
# examples/output/<example>/ (git-ignored, replaced on every run) and run there:
#   family_study     option 16: the pedigree file read, listed and written again;
#   snp_association  option 24: marginal SNP association tests of a quantitative trait, and the
#                    pairwise interactions among its five best SNPs.
set -euo pipefail
parlix=$(readlink -f "$1")
here=$(cd "$(dirname "$0")" && pwd)
out="$here/output"
rm -rf "$out"
mkdir -p "$out"
"$parlix" --version

cp -r "$here/family_study" "$out/"
(cd "$out/family_study" && "$parlix" listing.ctl)
echo
echo "Option 16 output file:      $out/family_study/listing.out"
echo "Option 16 summary file:     $out/family_study/listing.sum"
echo "Option 16 new pedigree:     $out/family_study/listing_new.ped"

cp -r "$here/snp_association" "$out/"
rm -f "$out/snp_association/make_example.sh"
(cd "$out/snp_association" && "$parlix" run24.ctl)
echo
# The best-predictor table of the summary file.
sed -n '/BEST MARGINAL PREDICTORS/,/FALSE DISCOVERY RATE/p' "$out/snp_association/run24.sum" | sed '$d'
echo "Option 24 output file:      $out/snp_association/run24.out"
echo "Option 24 summary file:     $out/snp_association/run24.sum"
echo "Option 24 plot file:        $out/snp_association/run24.csv"

(cd "$out/snp_association" && "$parlix" run24_pairwise.ctl)
echo
# The pairwise interaction table and its Bonferroni lines.
sed -n '/TWO-WAY BASE INTERACTION ANALYSIS/,$p' "$out/snp_association/run24_pairwise.sum"
echo "Option 24 pairwise summary: $out/snp_association/run24_pairwise.sum"
echo
# The documentation writes `parlix` for this binary.
echo "The parlix program:         $parlix (put $(dirname "$parlix") on your PATH to run it as parlix)"
