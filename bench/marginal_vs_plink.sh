#!/usr/bin/env bash
# Times the marginal SNP tests of option 24 against PLINK, on one thread and on the machine's
# default threads:
#
#     bench/marginal_vs_plink.sh PARLIX_BINARY [ROUNDS]
#
# The study is made once, outside the repository, in ${PARLIX_BENCH_DATA:-$HOME/.cache/parlix_bench}:
# plink1.9 --simulate-qt of 5,000 persons and 100,000 SNPs (99,990 null, 10 causal), seed 1,
# converted with tools/plink_to_parlix.py (the simulated trait becomes the variable Y). Each program
# runs once as a warm-up, then ROUNDS times (default 5), the programs taking turns within each round
# so that a change of the machine's load falls on all of them alike; the median of each is printed:
#   parlix (3 models)  option 24, MODEL = 1, SNP_DOMINANCE_MODEL = 3 (three tests per SNP), plot
#                      file; PARLIX_THREADS = 1, and the default threads
#   parlix (additive)  the same with SNP_DOMINANCE_MODEL = 0, one thread
#   plink2             --glm allow-no-covars (additive only), --threads 1 and its default threads
#   plink1.9           --linear --allow-no-sex --keep-allele-order --threads 1 (additive only)
# with the ratios of the parlix runs to plink2 and plink1.9 and the peak memory of one parlix run.
set -euo pipefail
parlix=$(readlink -f "$1")
rounds=${2:-5}
repo=$(cd "$(dirname "$0")/.." && pwd)
data=${PARLIX_BENCH_DATA:-$HOME/.cache/parlix_bench}
mkdir -p "$data"
cd "$data"

if [ ! -f qt.bed ] || [ ! -f qt.ped ] || [ ! -f qt.def ]; then
  echo "making the benchmark study in $data"
  printf '99990 null 0.05 0.95 0 0\n10 causal 0.05 0.95 0.01 0\n' > qt.sim
  plink1.9 --simulate-qt qt.sim --simulate-n 5000 --seed 1 --make-bed --out qt >/dev/null
  /usr/bin/python3 "$repo/tools/plink_to_parlix.py" qt qt --trait-name Y >/dev/null
fi
control() {
  cat <<CTL
OPTION              = 24
MODEL               = 1
SNP_DOMINANCE_MODEL = $1
LOCUS_FILE          = qt.def
PEDIGREE_FILE       = qt.ped
SNP_DEF_FILE        = qt.snpdef
SNP_DATA_FILE       = qt.bed
TRAIT               = Y, GRAND
OUTPUT_FILE         = qt$1.out
PLOT_FILE           = qt$1.csv
VERBOSE             = 0
CTL
}
control 3 > qt3.ctl
control 0 > qt0.ctl

runs=(
  "env PARLIX_THREADS=1 $parlix qt3.ctl"
  "env PARLIX_THREADS=1 $parlix qt0.ctl"
  "plink2 --bfile qt --glm allow-no-covars --threads 1 --out bench_plink2"
  "plink1.9 --bfile qt --linear --allow-no-sex --keep-allele-order --threads 1 --out bench_plink19"
  "$parlix qt3.ctl"
  "plink2 --bfile qt --glm allow-no-covars --out bench_plink2"
)
# The run time of a command line (split at blanks) in seconds.
seconds() {
  local start end
  start=$(date +%s.%N)
  $1 >/dev/null 2>&1
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" 'BEGIN { print e - s }'
}
declare -a times
for k in "${!runs[@]}"; do seconds "${runs[$k]}" >/dev/null; times[$k]=""; done
for _ in $(seq "$rounds"); do
  for k in "${!runs[@]}"; do times[$k]+="$(seconds "${runs[$k]}") "; done
done
median() { printf '%s\n' $1 | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
t3=$(median "${times[0]}")
t0=$(median "${times[1]}")
t2=$(median "${times[2]}")
t19=$(median "${times[3]}")
t3_all=$(median "${times[4]}")
t2_all=$(median "${times[5]}")
/usr/bin/time -f %M -o peak_memory.txt "$parlix" qt3.ctl >/dev/null 2>&1
peak=$(tail -1 peak_memory.txt)

printf 'marginal tests, 5000 persons x 100000 SNPs (median of %s interleaved rounds)\n' "$rounds"
printf '  one thread\n'
printf '  parlix (3 dominance models)  %8.3f s\n' "$t3"
printf '  parlix (additive)            %8.3f s\n' "$t0"
printf '  plink2 --glm (additive)      %8.3f s\n' "$t2"
printf '  plink1.9 --linear (additive) %8.3f s\n' "$t19"
printf '  default threads (%s cores)\n' "$(nproc)"
printf '  parlix (3 dominance models)  %8.3f s\n' "$t3_all"
printf '  plink2 --glm (additive)      %8.3f s\n' "$t2_all"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
printf '  parlix (3 models)/plink2, one thread       %s\n' "$(ratio "$t3" "$t2")"
printf '  parlix (additive)/plink2, one thread       %s\n' "$(ratio "$t0" "$t2")"
printf '  parlix (3 models)/plink1.9, one thread     %s\n' "$(ratio "$t3" "$t19")"
printf '  parlix (3 models)/plink2, default threads  %s\n' "$(ratio "$t3_all" "$t2_all")"
printf '  parlix (3 models) peak memory              %s kB\n' "$peak"
