#!/usr/bin/env bash
# Times the case-control option 7 against PLINK's permutation test, both on one thread and both
# on several:
#
#     bench/case_control_vs_plink.sh PARLIX_BINARY [THREADS]
#
# THREADS (default 8) is given to both programs in the second pair of timings (PARLIX_THREADS and
# --threads).
# The study is made once, outside the repository, in ${PARLIX_BENCH_DATA:-$HOME/.cache/parlix_bench}:
# plink1.9 --simulate of 1,000 cases and 1,000 controls at 500 SNPs (490 null, 10 associated),
# seed 1, written with --recode 12 and read by parlix in LINKAGE style through
# tests/tools/plink_ped_to_linkage.py. Each program then runs once as a warm-up and three times
# timed; the median is printed:
#   parlix    option 7, windows of one SNP, SAMPLES = 1000 (Fisher and Zmax p-values per SNP)
#   plink1.9  --assoc --mperm 1000
# with the ratios parlix/plink1.9 (targets: at most 8 on one thread, at most 1 on THREADS).
set -euo pipefail
parlix=$(readlink -f "$1")
threads=${2:-8}
repo=$(cd "$(dirname "$0")/.." && pwd)
data=${PARLIX_BENCH_DATA:-$HOME/.cache/parlix_bench}
mkdir -p "$data"
cd "$data"

if [ ! -f cc.ped ] || [ ! -f cc_bench.ctl ]; then
  echo "making the benchmark study in $data"
  printf '490 null 0.05 0.5 1 1\n10 assoc 0.05 0.5 1.5 mult\n' > cc.sim
  plink1.9 --simulate cc.sim --simulate-ncases 1000 --simulate-ncontrols 1000 --simulate-prevalence 0.05 \
    --seed 1 --make-bed --out cc >/dev/null
  plink1.9 --bfile cc --recode 12 --out cc >/dev/null
  /usr/bin/python3 "$repo/tests/tools/plink_ped_to_linkage.py" cc.ped cc.map cc_bench
  printf 'OPTION = 7\nSAMPLES = 1000\nOUTPUT_FILE = cc_bench.out\nVERBOSE = NO\n' >> cc_bench.ctl
fi

# shellcheck source=median_time.sh
source "$repo/bench/median_time.sh"

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

t_parlix_1=$(PARLIX_THREADS=1 median_time "$parlix" cc_bench.ctl)
t_plink_1=$(median_time plink1.9 --bfile cc --assoc --mperm 1000 --threads 1 --out bench_cc_plink)
t_parlix_n=$(PARLIX_THREADS=$threads median_time "$parlix" cc_bench.ctl)
t_plink_n=$(median_time plink1.9 --bfile cc --assoc --mperm 1000 --threads "$threads" --out bench_cc_plink)

printf 'case-control permutation tests, 2000 persons x 500 SNPs, 1000 permutations (median of 3 runs, wall)\n'
printf '                                      1 thread   %2d threads\n' "$threads"
printf '  parlix option 7                   %8.3f s  %8.3f s\n' "$t_parlix_1" "$t_parlix_n"
printf '  plink1.9 --assoc --mperm 1000     %8.3f s  %8.3f s\n' "$t_plink_1" "$t_plink_n"
printf '  parlix/plink1.9                   %8s    %8s    (targets <= 8 and <= 1)\n' \
  "$(ratio "$t_parlix_1" "$t_plink_1")" "$(ratio "$t_parlix_n" "$t_plink_n")"
