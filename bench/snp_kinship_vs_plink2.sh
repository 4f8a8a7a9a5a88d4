#!/usr/bin/env bash
# Times the global SNP kinships of option 10 (model 1) against plink2's KING-robust kinships on one
# thread and on the default threads of each:
#
#     bench/snp_kinship_vs_plink2.sh PARLIX_BINARY
#
# The study is made once, outside the repository, in ${PARLIX_BENCH_DATA:-$HOME/.cache/parlix_bench}:
# tests/tools/gene_drop.py --one-pedigree 2000 --snps 100000, one pedigree of 2,000 members, so that
# both programs compute the same 2,001,000 pairs (self pairs included for parlix) from 100,000 SNPs
# with 1% missing genotypes. Each program then runs once as a warm-up and three times timed; the
# median is printed:
#   parlix  option 10, MODEL = 1 (pairs and the summary table of every pair), PARLIX_THREADS = 1
#           and the default threads
#   plink2  --make-king triangle bin, and --make-king-table rel-check (the pairs of each family as a
#           table, like parlix's summary), --threads 1 and its default threads
# with the ratios parlix/plink2 (the goal is below 1) and the peak memory of parlix.
#
# Then a family study of many small pedigrees, made once beside it by tests/tools/family_gwas_study.py
# (400 pedigrees, 2,959 persons, 11,125 pairs of relatives, 20,000 SNPs; the study of
# bench/tdt_vs_plink.sh) and converted by
# tools/plink_to_parlix.py as a user converts: parlix option 10 model 1 on 1 and 6 threads against
# plink2 --make-king-table rel-check (the pairs within each family) on 1 and 6 threads. The goals:
# 6 threads no slower than 1, and parlix/plink2 at most 1 on 6 threads.
set -euo pipefail
parlix=$(readlink -f "$1")
repo=$(cd "$(dirname "$0")/.." && pwd)
data=${PARLIX_BENCH_DATA:-$HOME/.cache/parlix_bench}
mkdir -p "$data"
cd "$data"

if [ ! -f kin.bed ] || [ ! -f kin.ped ]; then
  echo "making the kinship benchmark study in $data"
  /usr/bin/python3 "$repo/tests/tools/gene_drop.py" kin --one-pedigree 2000 --snps 100000
  cat > kin.ctl <<'CTL'
OPTION        = 10
MODEL         = 1
PEDIGREE_FILE = kin.ped
SNP_DEF_FILE  = kin.snpdef
SNP_DATA_FILE = kin.bed
OUTPUT_FILE   = kin.out
VERBOSE       = 0
CTL
fi

# shellcheck source=median_time.sh
source "$repo/bench/median_time.sh"

t_parlix=$(PARLIX_THREADS=1 median_time "$parlix" kin.ctl)
t_plink2=$(median_time plink2 --bfile kin --make-king triangle bin --threads 1 --out bench_king)
t_parlix_all=$(median_time "$parlix" kin.ctl)
t_plink2_all=$(median_time plink2 --bfile kin --make-king triangle bin --out bench_king)
t_table=$(median_time plink2 --bfile kin --make-king-table rel-check --threads 1 --out bench_king)
t_table_all=$(median_time plink2 --bfile kin --make-king-table rel-check --out bench_king)
/usr/bin/time -f %M -o peak_memory.txt "$parlix" kin.ctl >/dev/null 2>&1
peak=$(tail -1 peak_memory.txt)

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
printf 'global kinships, one pedigree of 2000 persons x 100000 SNPs (median of 3 runs)\n'
printf '  parlix option 10 model 1 (1 thread)        %8.3f s\n' "$t_parlix"
printf '  plink2 --make-king (1 thread)              %8.3f s\n' "$t_plink2"
printf '  parlix option 10 model 1 (default threads) %8.3f s\n' "$t_parlix_all"
printf '  plink2 --make-king (default threads)       %8.3f s\n' "$t_plink2_all"
printf '  parlix/plink2 one thread %s, default threads %s\n' "$(ratio "$t_parlix" "$t_plink2")" \
  "$(ratio "$t_parlix_all" "$t_plink2_all")"
printf '  plink2 --make-king-table rel-check (1 thread)        %8.3f s\n' "$t_table"
printf '  plink2 --make-king-table rel-check (default threads) %8.3f s\n' "$t_table_all"
printf '  parlix/plink2 table one thread %s, default threads %s\n' "$(ratio "$t_parlix" "$t_table")" \
  "$(ratio "$t_parlix_all" "$t_table_all")"
printf '  parlix peak memory %s kB\n' "$peak"

if [ ! -f famgwas.bed ]; then
  echo "making the family study in $data"
  /usr/bin/python3 "$repo/tests/tools/family_gwas_study.py" famgwas
fi
if [ ! -f famk.ped ]; then
  /usr/bin/python3 "$repo/tools/plink_to_parlix.py" famgwas famk >/dev/null
  cat > fam.ctl <<'CTL'
OPTION        = 10
MODEL         = 1
LOCUS_FILE    = famk.def
PEDIGREE_FILE = famk.ped
SNP_DEF_FILE  = famk.snpdef
SNP_DATA_FILE = famgwas.bed
OUTPUT_FILE   = fam.out
SUMMARY_FILE  = fam.sum
VERBOSE       = 0
CTL
fi
f_parlix=$(PARLIX_THREADS=1 median_time "$parlix" fam.ctl)
f_parlix_6=$(PARLIX_THREADS=6 median_time "$parlix" fam.ctl)
f_table=$(median_time plink2 --bfile famgwas --make-king-table rel-check --threads 1 --out bench_fam)
f_table_6=$(median_time plink2 --bfile famgwas --make-king-table rel-check --threads 6 --out bench_fam)
printf 'global kinships, 400 pedigrees of 2959 persons x 20000 SNPs (median of 3 runs)\n'
printf '  parlix option 10 model 1 (1 thread)                 %8.3f s\n' "$f_parlix"
printf '  parlix option 10 model 1 (6 threads)                %8.3f s\n' "$f_parlix_6"
printf '  plink2 --make-king-table rel-check (1 thread)       %8.3f s\n' "$f_table"
printf '  plink2 --make-king-table rel-check (6 threads)      %8.3f s\n' "$f_table_6"
printf '  parlix 6 threads / 1 thread %s; parlix/plink2 one thread %s, 6 threads %s\n' \
  "$(ratio "$f_parlix_6" "$f_parlix")" "$(ratio "$f_parlix" "$f_table")" "$(ratio "$f_parlix_6" "$f_table_6")"
