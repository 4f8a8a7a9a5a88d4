#!/usr/bin/env bash
# Beagle's figures on the imputation studies of tests/tools/haplotype_mosaic.py (default seed):
# the masked PLINK sets exported as VCF by plink2, imputed and phased by Beagle on one thread,
# and scored by tests/peers/imputation_concordance.py. Writes tests/data/fill_in/beagle_figures.txt,
# which the option-23 end-to-end test compares our own run with.
#
#   tests/peers/imputation_vs_beagle.sh [WORK_DIR]
#
# Needs the Debian packages beagle, plink2 and python3-numpy.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=${1:-$(mktemp -d)}
mkdir -p "$work"
/usr/bin/python3 "$root/tests/tools/haplotype_mosaic.py" "$work"
figures="$root/tests/data/fill_in/beagle_figures.txt"
{
  echo "# study measure value: Beagle (beagle gt=masked.vcf.gz out=bgl nthreads=1) on the studies of"
  echo "# tests/tools/haplotype_mosaic.py; made by tests/peers/imputation_vs_beagle.sh"
  for study in unrelated families; do
    plink2 --bfile "$work/$study" --export vcf bgz --out "$work/$study.masked" >/dev/null
    beagle gt="$work/$study.masked.vcf.gz" out="$work/$study.bgl" nthreads=1 >/dev/null
    /usr/bin/python3 "$root/tests/peers/imputation_concordance.py" "$work/$study" "$work/$study.bgl.vcf.gz" |
      sed "s/^/$study /"
  done
} >"$figures"
cat "$figures"
