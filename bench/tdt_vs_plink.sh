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
# and wall seconds on the machine's cores. With PARLIX_BENCH_LARGE=1 it also makes a family GWAS
# study once (tests/tools/family_gwas_study.py: 2,959 persons in 400 pedigrees of nuclear families
# and three-generation pedigrees, 20,000 SNPs; converted with tools/plink_to_parlix.py --loci, the
# path users take; in ${PARLIX_BENCH_DATA:-$HOME/.cache/parlix_bench}, kept between runs) and times
# option 11 at SAMPLES = 1000 against plink1.9 --tdt, in turn, on PARLIX_BENCH_THREADS threads each
# (default 6; target: at most 10 times plink's wall, peak under 400 MB), then option 11 at
# SAMPLES = 1 and 1000 on one thread and option 16 on the same files (the cost of reading and
# writing the study alone). Its pedigree lines hold about 80,000 characters (MAX_LINE_LEN_PED).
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
  if [ ! -f famgwas.ped ] || [ ! -f famgwas.report ]; then
    echo "making the family GWAS study in $data"
    /usr/bin/python3 "$repo/tests/tools/family_gwas_study.py" famgwas
    /usr/bin/python3 "$repo/tools/plink_to_parlix.py" famgwas famgwas --loci >famgwas.report
  fi
  line_length=$(awk '$1 == "MAX_LINE_LEN_PED" { print $3 }' famgwas.report)
  for samples in 1 1000; do
    cat >"famgwas_$samples.ctl" <<CTL
OPTION                   = 11
LOCUS_FILE               = famgwas.def
PEDIGREE_FILE            = famgwas.ped
AFFECTED_LOCUS_OR_FACTOR = STATUS
AFFECTED_DESIGNATOR      = CASE
MAX_LINE_LEN_PED         = $line_length
SAMPLES                  = $samples
VERBOSE                  = NO
OUTPUT_FILE              = famgwas_$samples.out
SUMMARY_FILE             = famgwas_$samples.sum
CTL
  done
  cat >famgwas_16.ctl <<CTL
OPTION           = 16
LOCUS_FILE       = famgwas.def
PEDIGREE_FILE    = famgwas.ped
MAX_LINE_LEN_PED = $line_length
VERBOSE          = NO
NEW_DEF_FILE     = famgwas_16.def
NEW_PED_FILE     = famgwas_16.ped
OUTPUT_FILE      = famgwas_16.out
CTL
  threads=${PARLIX_BENCH_THREADS:-6}
  # parlix and plink1.9 in turn, three pairs after a warm-up of each, so that both meet the same
  # load; the medians and the median of the pairs' ratios.
  seconds() {
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    awk -v s="$start" -v e="$end" 'BEGIN { print e - s }'
  }
  ours=() theirs=() ratios=()
  PARLIX_THREADS=$threads "$parlix" famgwas_1000.ctl >/dev/null 2>&1
  plink1.9 --bfile famgwas --tdt --threads "$threads" --out famgwas >/dev/null 2>&1
  for _ in 1 2 3; do
    a=$(PARLIX_THREADS=$threads seconds "$parlix" famgwas_1000.ctl)
    b=$(seconds plink1.9 --bfile famgwas --tdt --threads "$threads" --out famgwas)
    ours+=("$a") theirs+=("$b") ratios+=("$(awk -v a="$a" -v b="$b" 'BEGIN { print a / b }')")
  done
  median() { printf '%s\n' "$@" | sort -g | sed -n 2p; }
  echo "family GWAS study: 2,959 persons in 400 pedigrees x 20,000 SNPs as model loci, $threads threads each:"
  printf '  parlix option 11, SAMPLES = 1000   wall %7.2f s (median of 3)\n' "$(median "${ours[@]}")"
  printf '  plink1.9 --tdt                     wall %7.2f s\n' "$(median "${theirs[@]}")"
  printf '  parlix/plink1.9 (median of the pairs) %.1f (target at most 10)\n' "$(median "${ratios[@]}")"
  timed "option 11, SAMPLES = 1000, $threads threads (target peak < 400 MB)" "$threads" famgwas_1000.ctl
  timed "option 11, SAMPLES = 1, 1 thread" 1 famgwas_1.ctl
  timed "option 11, SAMPLES = 1000, 1 thread" 1 famgwas_1000.ctl
  timed "option 16 (reading and writing the study)" 1 famgwas_16.ctl
fi
