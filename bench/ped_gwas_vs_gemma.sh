#!/usr/bin/env bash
# Times the per-SNP score tests of option 29 (MODEL = 1, DESIRED_PREDICTORS = 0) against GEMMA's
# score test (-lmm 3), both on one thread and both on their default threads:
#
#     bench/ped_gwas_vs_gemma.sh PARLIX_BINARY
#
# The studies are made once, outside the repository, in ${PARLIX_BENCH_DATA:-$HOME/.cache/parlix_bench}
# from tests/peers/ped_gwas_fixture.py --nuclear 1000 --three-generation 0 --snps 4000 (1,000
# families of five, 5,000 persons, no missing genotypes): the SNP columns are repeated to 20,000
# and 100,000 SNPs ("families"), and the first 400 families are renamed into one pedigree of 2,000
# persons ("one pedigree"), its kinships those of the families it was made of. Each program runs
# once as a warm-up and three times timed at both SNP counts (median printed); the SNPs per second
# come from the difference of the two times, so that reading the study and fitting the null cancel:
#   parlix  option 29 score tests (reports included); PARLIX_THREADS=1, then unset
#   gemma   -bfile -k kin.txt -c covar.txt -lmm 3; OPENBLAS_NUM_THREADS=1, then unset
# The goal is parlix/gemma of at least 10 on the families and at least 1 on the one pedigree on
# one thread, and at least 20 on the families with the default threads of both.
# The whole bench takes over an hour; PARLIX_BENCH_THREADS ("1 default") and PARLIX_BENCH_STUDIES
# ("families one") choose a part of it, e.g. PARLIX_BENCH_THREADS=default PARLIX_BENCH_STUDIES=families.
set -euo pipefail
parlix=$(readlink -f "$1")
repo=$(cd "$(dirname "$0")/.." && pwd)
data=${PARLIX_BENCH_DATA:-$HOME/.cache/parlix_bench}/ped_gwas
mkdir -p "$data"
cd "$data"

# make_study NAME PERSONS_FILTER: NAME_20000 and NAME_100000 from the base study.
make_study() {
  /usr/bin/python3 - "$1" "$2" <<'PY'
import sys
name, one = sys.argv[1], sys.argv[2] == "one"
fam = [l.split() for l in open("base/ped.fam")]
kin = open("base/kin.txt").read().splitlines()
cov = open("base/covar.txt").read().splitlines()
keep = list(range(len(fam)))
if one:
    keep = [i for i in keep if int(fam[i][0][1:]) <= 400]
bim = [l.split() for l in open("base/ped.bim")]
raw = open("base/ped_complete.bed", "rb").read()[3:]
width = (len(fam) + 3) // 4
columns = [raw[s * width:(s + 1) * width] for s in range(len(bim))]
if one:
    def pick(column):
        codes = [(column[i // 4] >> (2 * (i % 4))) & 3 for i in keep]
        row = bytearray((len(keep) + 3) // 4)
        for t, c in enumerate(codes):
            row[t // 4] |= c << (2 * (t % 4))
        return bytes(row)
    columns = [pick(c) for c in columns]
for snps in (20000, 100000):
    prefix = "%s_%d" % (name, snps)
    with open(prefix + ".bed", "wb") as out:
        out.write(bytes([0x6C, 0x1B, 0x01]))
        for s in range(snps):
            out.write(columns[s % len(columns)])
    with open(prefix + ".bim", "w") as out:
        for s in range(snps):
            b = bim[s % len(bim)]
            out.write("%d\tS%d\t0\t%d\t%s\t%s\n" % (s % 22 + 1, s + 1, 1000 * (s + 1), b[4], b[5]))
    with open(prefix + ".fam", "w") as out:
        for i in keep:
            f = fam[i]
            if one:
                f = ["ONE", f[0] + f[1]] + [f[0] + p if p != "0" else "0" for p in f[2:4]] + f[4:]
            out.write(" ".join(f) + "\n")
    with open(prefix + ".kin", "w") as out:
        for i in keep:
            row = kin[i].split("\t")
            out.write("\t".join(row[j] for j in keep) + "\n")
    with open(prefix + ".cov", "w") as out:
        out.write("\n".join(cov[i] for i in keep) + "\n")
PY
  for snps in 20000 100000; do
    /usr/bin/python3 "$repo/tools/plink_to_parlix.py" "$1_$snps" "$1_$snps" --overwrite >/dev/null
    cat > "$1_$snps.ctl" <<CTL
OPTION             = 29
MODEL              = 1
DESIRED_PREDICTORS = 0
LOCUS_FILE         = $1_$snps.def
PEDIGREE_FILE      = $1_$snps.ped
SNP_DEF_FILE       = $1_$snps.snpdef
SNP_DATA_FILE      = $1_$snps.bed
TRAIT              = TRAIT, GRAND, SEX
OUTPUT_FILE        = $1_$snps.out
SUMMARY_FILE       = $1_$snps.sum
PLOT_FILE          = $1_$snps.csv
VERBOSE            = 0
CTL
  done
}

if [ ! -f families_100000.ctl ] || [ ! -f one_100000.ctl ]; then
  echo "making the pedigree GWAS benchmark studies in $data"
  /usr/bin/python3 "$repo/tests/peers/ped_gwas_fixture.py" base --nuclear 1000 --three-generation 0 \
    --snps 4000 --missing 0 --untyped 0 >/dev/null
  make_study families all
  make_study one one
fi

# shellcheck source=median_time.sh
source "$repo/bench/median_time.sh"

per_second() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.0f", 80000 / (b - a) }'; }

# run_threads THREADS COMMAND...: the command on one thread (THREADS = 1) or on its default threads.
run_threads() {
  local threads=$1
  shift
  if [ "$threads" = 1 ]; then
    PARLIX_THREADS=1 OPENBLAS_NUM_THREADS=1 "$@"
  else
    env -u PARLIX_THREADS -u OPENBLAS_NUM_THREADS "$@"
  fi
}

for threads in ${PARLIX_BENCH_THREADS:-1 default}; do
  for study in ${PARLIX_BENCH_STUDIES:-families one}; do
    declare -A t=()
    for snps in 20000 100000; do
      t[parlix_$snps]=$(median_time run_threads "$threads" "$parlix" "${study}_$snps.ctl")
      t[gemma_$snps]=$(median_time run_threads "$threads" gemma -bfile "${study}_$snps" -k "${study}_$snps.kin" \
        -c "${study}_$snps.cov" -lmm 3 -o "bench_${study}_$snps")
    done
    p=$(per_second "${t[parlix_20000]}" "${t[parlix_100000]}")
    g=$(per_second "${t[gemma_20000]}" "${t[gemma_100000]}")
    if [ "$study" = families ]; then label="1000 families of 5 (5000 persons)"; else label="one pedigree of 2000 persons"; fi
    if [ "$threads" = 1 ]; then on="one thread"; else on="default threads"; fi
    printf 'pedigree GWAS score tests, %s, %s (median of 3 runs)\n' "$label" "$on"
    printf '  parlix option 29   20000 SNPs %8.3f s  100000 SNPs %8.3f s  %10s SNPs/s\n' \
      "${t[parlix_20000]}" "${t[parlix_100000]}" "$p"
    printf '  gemma -lmm 3       20000 SNPs %8.3f s  100000 SNPs %8.3f s  %10s SNPs/s\n' \
      "${t[gemma_20000]}" "${t[gemma_100000]}" "$g"
    printf '  parlix/gemma SNPs per second %s\n' "$(awk -v a="$p" -v b="$g" 'BEGIN { printf "%.2f", a / b }')"
    unset t
  done
done
