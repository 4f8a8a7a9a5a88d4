#!/usr/bin/env bash
# Times option 26 on a converted PLINK study of case-parent trios whose every SNP is a model locus
# (the converter's --loci default, no map file) against the same run with MODEL_LOCI = the tested
# SNP alone:
#
#     bench/maternal_fetal_loci.sh PARLIX_BINARY [TRIOS] [SNPS]
#
# TRIOS (default 2000) case-parent trios at SNPS (default 10) unlinked SNPs of allele-2 frequency
# 0.3, simulated with seed 1 and converted with tools/plink_to_parlix.py --loci, in
# ${PARLIX_BENCH_DATA:-$HOME/.cache/parlix_bench}. The SNPs after the first cannot inform it, so
# both runs peel the first SNP alone: the times are about equal (0.2 s each; before the unlinked
# loci were left out of the peeling, 2,000 trios x 10 SNPs took 300-500 times as long), and the
# estimates and log-likelihoods must agree. Prints the two median times, their ratio and the
# estimates.
set -euo pipefail
parlix=$(readlink -f "$1")
trios=${2:-2000}
snps=${3:-10}
repo=$(cd "$(dirname "$0")/.." && pwd)
data=${PARLIX_BENCH_DATA:-$HOME/.cache/parlix_bench}/mfgi_${trios}x${snps}
mkdir -p "$data"
cd "$data"

if [ ! -f study.ped ]; then
  echo "making the benchmark study in $data"
  /usr/bin/python3 - "$trios" "$snps" <<'PY'
import random, sys
trios, snps = int(sys.argv[1]), int(sys.argv[2])
rng = random.Random(1)
q = 0.3
people = []  # copies of allele 2 per person and SNP, in .fam order
with open("trios.fam", "w") as fam:
    for t in range(1, trios + 1):
        fa = [int(rng.random() < q) + int(rng.random() < q) for _ in range(snps)]
        mo = [int(rng.random() < q) + int(rng.random() < q) for _ in range(snps)]
        give = lambda c: 1 if c == 2 or (c == 1 and rng.random() < 0.5) else 0
        ch = [give(m) + give(f) for m, f in zip(mo, fa)]
        sex = 1 + int(rng.random() < 0.5)
        fam.write(f"T{t} fa 0 0 1 1\nT{t} mo 0 0 2 1\nT{t} ch fa mo {sex} 2\n")
        people += [fa, mo, ch]
with open("trios.bim", "w") as bim:
    for s in range(snps):
        bim.write(f"1 rs{s + 1} 0 {1000 * (s + 1)} A G\n")
code = {0: 0, 1: 2, 2: 3}
with open("trios.bed", "wb") as bed:
    bed.write(bytes([0x6C, 0x1B, 0x01]))
    for s in range(snps):
        row = bytearray((len(people) + 3) // 4)
        for i, p in enumerate(people):
            row[i // 4] |= code[p[s]] << (2 * (i % 4))
        bed.write(row)
PY
  /usr/bin/python3 "$repo/tools/plink_to_parlix.py" trios study --loci --overwrite >/dev/null
fi

common="OPTION = 26\nMODEL = 1\nVERBOSE = NO\nLOCUS_FILE = study.def\nPEDIGREE_FILE = study.ped\n"
common+="AFFECTED_LOCUS_OR_FACTOR = STATUS\nAFFECTED_DESIGNATOR = CASE\n"
printf "${common}OUTPUT_FILE = all.out\nSUMMARY_FILE = all.sum\n" > all.ctl
printf "${common}MODEL_LOCI = rs1\nOUTPUT_FILE = one.out\nSUMMARY_FILE = one.sum\n" > one.ctl

# shellcheck source=median_time.sh
source "$repo/bench/median_time.sh"
t_all=$(median_time "$parlix" all.ctl)
t_one=$(median_time "$parlix" one.ctl)
echo "option 26, $trios trios: every one of $snps SNPs a model locus ${t_all}s, the tested SNP alone ${t_one}s"
awk -v a="$t_all" -v b="$t_one" 'BEGIN { printf "ratio: %.2f (about 1 wanted)\n", a / b }'
grep -h "NOTE: MODEL LOC" all.sum || true
estimates() { grep -E "^ MFG_PAR|MAXIMISED|CHI-SQUARE" "$1"; }
if diff <(estimates all.sum) <(estimates one.sum) >/dev/null; then
  echo "estimates and log-likelihoods identical:"
  estimates one.sum
else
  echo "ESTIMATES DIFFER:"
  diff <(estimates all.sum) <(estimates one.sum)
  exit 1
fi
