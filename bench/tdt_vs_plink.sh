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
