#!/usr/bin/env bash
# Checks the p-values of option 11 at every SNP of the trio study against plink1.9's exact
# transmission/disequilibrium test (the end-to-end test checks 25 of the 200 SNPs, since the whole
# set takes minutes in a sanitizer build):
#
#     bench/tdt_vs_plink.sh PARLIX_BINARY
#
# In a scratch folder: tests/tools/gene_drop.py --design trios (500 trios, 100 one-parent families,
# 200 SNPs, 5 distorted), read in LINKAGE style through tests/tools/plink_ped_to_linkage.py; parlix
# runs GENDER_NEUTRAL = YES with SAMPLES = 20000 and plink1.9 --tdt exact on the same data. Every
# p-value must lie within 4 sqrt(P (1 - P) / 20000) + 1 / 20000 of plink's P; the script prints the
# largest deviation in units of that tolerance, the time parlix took, and exits 1 on a failure.
#
# Then it times option 11 on the same study at SAMPLES = 2000 in both round modes with
# /usr/bin/time: CPU seconds on one thread (PARLIX_THREADS=1; target at most 1.8 s for one round)
# and wall seconds on the machine's cores. With PARLIX_BENCH_LARGE=1 it also makes a large family
# study (986 trio families, 2,958 persons, 20,000 SNPs; in ${PARLIX_BENCH_DATA:-$HOME/.cache/parlix_bench},
# kept between runs) and prints the peak memory and the times of option 11 there (two rounds,
# SAMPLES = 100; target: peak under 1 GB) and of option 16 on the same files, the memory the
# study's data take by themselves. Its pedigree lines hold 80,000 characters (MAX_LINE_LEN_PED).
set -euo pipefail
parlix=$(readlink -f "$1")
repo=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

/usr/bin/python3 "$repo/tests/tools/gene_drop.py" trios --design trios
/usr/bin/python3 "$repo/tests/tools/plink_ped_to_linkage.py" trios.ped trios.map trios
plink1.9 --file trios --keep-allele-order --make-bed --out trios >/dev/null
plink1.9 --bfile trios --keep-allele-order --tdt exact --out trios >/dev/null
cat trios.ctl - >run.ctl <<'CTL'
OPTION         = 11
GENDER_NEUTRAL = YES
SAMPLES        = 20000
VERBOSE        = NO
OUTPUT_FILE    = run.out
SUMMARY_FILE   = run.sum
CTL
start=$(date +%s.%N)
"$parlix" run.ctl >/dev/null
end=$(date +%s.%N)

/usr/bin/python3 - "$start" "$end" <<'PY'
import math
import sys

plink = {}
for line in open("trios.tdt"):
    w = line.split()
    if w[0] != "CHR":
        plink[w[1]] = float(w[8])
worst, checked, failed = 0.0, 0, 0
for line in open("run.sum"):
    w = line.split()
    if len(w) < 3 or w[0] not in plink:
        continue
    p = plink[w[0]]
    tolerance = 4 * math.sqrt(p * (1 - p) / 20000) + 1 / 20000
    for ours in (float(w[1]), float(w[2])):
        worst = max(worst, abs(ours - p) / tolerance)
        failed += abs(ours - p) > tolerance
    checked += 1
print("SNPs checked %d, p-values outside the tolerance %d, largest deviation %.3f tolerances" % (checked, failed, worst))
print("parlix option 11, 200 SNPs x 20000 resamples: %.2f s" % (float(sys.argv[2]) - float(sys.argv[1])))
sys.exit(1 if failed or checked != len(plink) else 0)
PY

# "label: user+sys CPU s, wall s, peak MB" of one run of option 11 on CONTROL under THREADS threads
# ("" for the machine's cores).
timed() {
  local label=$1 threads=$2 control=$3
  if [ -n "$threads" ]; then
    PARLIX_THREADS=$threads /usr/bin/time -f '%U %S %e %M' -o time.txt "$parlix" "$control" >/dev/null
  else
    /usr/bin/time -f '%U %S %e %M' -o time.txt "$parlix" "$control" >/dev/null
  fi
  awk -v label="$label" '{ printf "  %-44s CPU %7.2f s  wall %7.2f s  peak %7.1f MB\n", label, $1 + $2, $3, $4 / 1024 }' time.txt
}

for rounds in one two; do
  neutral=$([ "$rounds" = one ] && echo YES || echo NO)
  cat trios.ctl - >"time_$rounds.ctl" <<CTL
OPTION         = 11
GENDER_NEUTRAL = $neutral
SAMPLES        = 2000
VERBOSE        = NO
OUTPUT_FILE    = time.out
SUMMARY_FILE   = time.sum
CTL
done
echo "option 11, 1,800 persons x 200 SNPs, SAMPLES = 2000:"
timed "one round, 1 thread" 1 time_one.ctl
timed "one round, all cores" "" time_one.ctl
timed "two rounds, 1 thread" 1 time_two.ctl
timed "two rounds, all cores" "" time_two.ctl

if [ "${PARLIX_BENCH_LARGE:-0}" = 1 ]; then
  data=${PARLIX_BENCH_DATA:-$HOME/.cache/parlix_bench}
  mkdir -p "$data"
  cd "$data"
  if [ ! -f tdt_large.ped ] || [ ! -f tdt_large.def ]; then
    echo "making the large family study in $data"
    /usr/bin/python3 "$repo/tests/tools/gene_drop.py" tdt_large --design trios --trios 886 --one-parent 100 --snps 20000
    /usr/bin/python3 "$repo/tests/tools/plink_ped_to_linkage.py" tdt_large.ped tdt_large.map tdt_large
  fi
  cat tdt_large.ctl - >tdt_large_11.ctl <<'CTL'
OPTION           = 11
SAMPLES          = 100
MAX_LINE_LEN_PED = 100000
VERBOSE          = NO
OUTPUT_FILE    = tdt_large_11.out
SUMMARY_FILE   = tdt_large_11.sum
CTL
  cat tdt_large.ctl - >tdt_large_16.ctl <<'CTL'
OPTION           = 16
MAX_LINE_LEN_PED = 100000
VERBOSE          = NO
NEW_DEF_FILE   = tdt_large_16.def
NEW_PED_FILE   = tdt_large_16.ped
OUTPUT_FILE    = tdt_large_16.out
CTL
  echo "2,958 persons x 20,000 SNPs:"
  timed "option 11, two rounds, SAMPLES = 100, 1 thread" 1 tdt_large_11.ctl
  timed "option 11, two rounds, SAMPLES = 100, all cores" "" tdt_large_11.ctl
  timed "option 16 (reading and writing the study)" "" tdt_large_16.ctl
fi
