#!/usr/bin/env bash
# Times the marginal SNP tests of option 24 against PLINK on one thread:
#
#     bench/marginal_vs_plink.sh PARLIX_BINARY
#
# The study is made once, outside the repository, in ${PARLIX_BENCH_DATA:-$HOME/.cache/parlix_bench}:
# plink1.9 --simulate-qt of 5,000 persons and 100,000 SNPs (99,990 null, 10 causal), seed 1,
# converted with tools/plink_to_parlix.py (the simulated trait becomes the variable Y). Each program then runs once as a warm-up and three times timed; the median is printed:
#   parlix    option 24, MODEL = 1, SNP_DOMINANCE_MODEL = 3 (three tests per SNP), plot file named
#   plink2    --glm allow-no-covars --threads 1 (additive only)
#   plink1.9  --linear --allow-no-sex --keep-allele-order --threads 1 (additive only)
# with the ratios parlix/plink2 and parlix/plink1.9.
set -euo pipefail
parlix=$(readlink -f "$1")
repo=$(cd "$(dirname "$0")/.." && pwd)
data=${PARLIX_BENCH_DATA:-$HOME/.cache/parlix_bench}
mkdir -p "$data"
cd "$data"

if [ ! -f qt.bed ] || [ ! -f qt.ped ]; then
  echo "making the benchmark study in $data"
  printf '99990 null 0.05 0.95 0 0\n10 causal 0.05 0.95 0.01 0\n' > qt.sim
  plink1.9 --simulate-qt qt.sim --simulate-n 5000 --seed 1 --make-bed --out qt >/dev/null
  /usr/bin/python3 "$repo/tools/plink_to_parlix.py" qt qt --trait-name Y
  cat > qt.ctl <<'CTL'
OPTION              = 24
MODEL               = 1
SNP_DOMINANCE_MODEL = 3
LOCUS_FILE          = qt.def
PEDIGREE_FILE       = qt.ped
SNP_DEF_FILE        = qt.snpdef
SNP_DATA_FILE       = qt.bed
TRAIT               = Y, GRAND
OUTPUT_FILE         = qt.out
PLOT_FILE           = qt.csv
VERBOSE             = 0
CTL
fi

# Median of three timed runs after a warm-up, in seconds.
median_time() {
  "$@" >/dev/null 2>&1
  local times=()
  for _ in 1 2 3; do
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    times+=("$(awk -v s="$start" -v e="$end" 'BEGIN { print e - s }')")
  done
  printf '%s\n' "${times[@]}" | sort -g | sed -n 2p
}

t_parlix=$(median_time "$parlix" qt.ctl)
t_plink2=$(median_time plink2 --bfile qt --glm allow-no-covars --threads 1 --out bench_plink2)
t_plink19=$(median_time plink1.9 --bfile qt --linear --allow-no-sex --keep-allele-order --threads 1 --out bench_plink19)

printf 'marginal tests, 5000 persons x 100000 SNPs (median of 3 runs)\n'
printf '  parlix (3 dominance models)  %8.3f s\n' "$t_parlix"
printf '  plink2 --glm (additive)      %8.3f s\n' "$t_plink2"
printf '  plink1.9 --linear (additive) %8.3f s\n' "$t_plink19"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
printf '  parlix/plink2   %s\n' "$(ratio "$t_parlix" "$t_plink2")"
printf '  parlix/plink1.9 %s\n' "$(ratio "$t_parlix" "$t_plink19")"
