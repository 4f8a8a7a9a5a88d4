#!/usr/bin/env bash
# Makes the SNP association example study (run once; its files are checked in, and
# `make example` does not run this):
#
#     examples/snp_association/make_example.sh
#
# plink1.9 --simulate-qt of 1,000 unrelated persons and 2,000 SNPs, five of them causal, with 1% of
# the genotypes missing, converted by tools/plink_to_parlix.py; the simulated trait, shifted by 25,
# becomes the variable BMI of the pedigree lines.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/snp_example.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
printf '1995 null 0.05 0.5 0 0\n5 causal 0.1 0.5 0.04 0\n' > study.sim
plink1.9 --simulate-qt study.sim --simulate-n 1000 --simulate-missing 0.01 --seed 2024 --make-bed --out study >/dev/null
awk '{$6 = sprintf("%.4f", $6 + 25); print}' study.fam > study.fam.new && mv study.fam.new study.fam
/usr/bin/python3 "$repo/tools/plink_to_parlix.py" study "$here/study" --trait-name BMI --overwrite
cp study.bed "$here/study.bed"
printf '! The SNP association example: one quantitative trait, BMI, beside the SNPs of study.snpdef.\n[VARIABLES]\nBMI\n' \
  > "$here/study.def"
