#!/usr/bin/env bash
# Times the Hardy-Weinberg tests of option 9 and shows PLINK's exact test beside them for scale:
#
#     bench/equilibrium_vs_plink.sh PARLIX_BINARY [THREADS]
#
# parlix runs on one thread and on THREADS (default 8; PARLIX_THREADS).
# The study is made once, outside the repository, in ${PARLIX_BENCH_DATA:-$HOME/.cache/parlix_bench}:
# plink1.9 --simulate of 2,000 unrelated persons at 1,000 SNPs, seed 1, written with --recode 12
# and read by parlix in LINKAGE style through tests/tools/plink_ped_to_linkage.py. Each program
# then runs once as a warm-up and three times timed; the median is printed:
#   parlix    option 9 model 1, windows of one SNP, SAMPLES = 1000 (permutation p-values; target:
#             at most 3 s on THREADS)
#   plink1.9  --hardy (the exact p-value computed directly: a different method, shown for scale)
set -euo pipefail
parlix=$(readlink -f "$1")
threads=${2:-8}
repo=$(cd "$(dirname "$0")/.." && pwd)
data=${PARLIX_BENCH_DATA:-$HOME/.cache/parlix_bench}
mkdir -p "$data"
cd "$data"

if [ ! -f hw.ped ] || [ ! -f hw_bench.ctl ]; then
  echo "making the benchmark study in $data"
  printf '1000 null 0.05 0.5 1 1\n' > hw.sim
  plink1.9 --simulate hw.sim --simulate-ncases 1000 --simulate-ncontrols 1000 --simulate-prevalence 0.05 \
    --seed 1 --make-bed --out hw >/dev/null
  plink1.9 --bfile hw --recode 12 --out hw >/dev/null
  /usr/bin/python3 "$repo/tests/tools/plink_ped_to_linkage.py" hw.ped hw.map hw_bench
  {
    printf 'OPTION = 9\nMODEL = 1\nNUMBER_OF_MARKERS_INCLUDED = 1\nSAMPLES = 1000\nPSEUDO_ALLELES = 0\n'
    printf 'OUTPUT_FILE = hw_bench.out\nVERBOSE = NO\n'
  } >> hw_bench.ctl
fi

# shellcheck source=median_time.sh
source "$repo/bench/median_time.sh"

t_parlix_1=$(PARLIX_THREADS=1 median_time "$parlix" hw_bench.ctl)
t_parlix_n=$(PARLIX_THREADS=$threads median_time "$parlix" hw_bench.ctl)
t_plink=$(median_time plink1.9 --bfile hw --hardy --threads 1 --out bench_hw_plink)

printf 'Hardy-Weinberg tests, 2000 persons x 1000 SNPs (median of 3 runs, wall)\n'
printf '  parlix option 9, 1000 permutations, 1 thread   %8.3f s\n' "$t_parlix_1"
printf '  parlix option 9, 1000 permutations, %2d threads %8.3f s (target <= 3)\n' "$threads" "$t_parlix_n"
printf '  plink1.9 --hardy (exact, for scale)            %8.3f s\n' "$t_plink"
