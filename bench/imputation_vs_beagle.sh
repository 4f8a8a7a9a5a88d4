#!/usr/bin/env bash
# Times option 23 (MODEL = 1, FLANKING_SNPS = 8) against Beagle on one thread, on the unrelated
# study of tests/tools/haplotype_mosaic.py (1,000 persons, 2,000 SNPs, 2% masked):
#
#     bench/imputation_vs_beagle.sh PARLIX_BINARY
#
# The study is made once in ${PARLIX_BENCH_DATA:-$HOME/.cache/parlix_bench}/imputation. Each
# program runs once as a warm-up and three times timed; the medians, their ratio and both
# concordances on the masked genotypes are printed. Beagle: beagle gt=masked.vcf.gz out=bgl
# nthreads=1 on the VCF that plink2 exports (its time includes the Java start-up).
set -euo pipefail
parlix=$(readlink -f "$1")
repo=$(cd "$(dirname "$0")/.." && pwd)
data=${PARLIX_BENCH_DATA:-$HOME/.cache/parlix_bench}/imputation
mkdir -p "$data"
cd "$data"

if [ ! -f unrelated.bed ]; then
  echo "making the imputation study in $data"
  /usr/bin/python3 "$repo/tests/tools/haplotype_mosaic.py" .
  plink2 --bfile unrelated --export vcf bgz --out masked >/dev/null
fi
cat > imputation.ctl <<'CTL'
OPTION             = 23
MODEL              = 1
FLANKING_SNPS      = 8
PEDIGREE_FILE      = unrelated.ped
SNP_DEF_FILE       = unrelated.snpdef
SNP_DATA_FILE      = unrelated.bed
NEW_SNP_DEF_FILE   = imputed.snpdef
NEW_SNP_DATA_FILE  = imputed.bin
NEW_SNP_PHASE_FILE = imputed.phase
NEW_DEF_FILE       = imputed.def
NEW_PED_FILE       = imputed.ped
OUTPUT_FILE        = imputation.out
VERBOSE            = 0
CTL

# Median wall time in seconds of three runs after a warm-up.
median_time() {
  "$@" >/dev/null 2>&1
  for k in 1 2 3; do
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", (b - a) / 1e9 }'
  done | sort -n | sed -n 2p
}

ours=$(median_time "$parlix" imputation.ctl)
theirs=$(median_time beagle gt=masked.vcf.gz out=bgl nthreads=1)
score() { /usr/bin/python3 "$repo/tests/peers/imputation_concordance.py" unrelated "$1" | awk '/^concordance/ {print $2}'; }
printf 'option 23 model 1: %8.2f s   concordance %s\n' "$ours" "$(score imputed.bin)"
printf 'beagle nthreads=1: %8.2f s   concordance %s\n' "$theirs" "$(score bgl.vcf.gz)"
awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "ratio parlix/beagle: %.3f\n", a / b }'
