#!/usr/bin/env bash
# Times the principal components of ancestry of option 15 (model 4) against plink2 --pca on one
# thread and on the default threads of each:
#
#     bench/pca_vs_plink2.sh PARLIX_BINARY
#
# The study is made once, outside the repository, in ${PARLIX_BENCH_DATA:-$HOME/.cache/parlix_bench}:
# tests/tools/admixture_sim.py --plink SNPS --persons PER_POPULATION, 3 populations (Fst 0.05) of
# PER_POPULATION unrelated persons each, no missing genotypes, as .bed/.bim/.fam and our files.
# Defaults: 667 persons a population (2,001 in all) at 50,000 SNPs; PARLIX_PCA_PERSONS and
# PARLIX_PCA_SNPS choose another size (each size has its own files). Both programs use every SNP
# and compute 10 components:
#   parlix  option 15, MODEL = 4, DESIRED_PREDICTORS(5) = SNPS, PRINCIPAL_COMPONENTS = 10 (with its
#           information-gain ranking and its new pedigree, definition and SNP files), on
#           PARLIX_THREADS = 1 and on the default threads
#   plink2  --pca 10 --threads 1, and on its default threads
# plink2's linear algebra library starts threads of its own whatever --threads says (about six
# cores busy), so plink2 is timed twice: as asked, and with that library held to one thread too
# (OPENBLAS_NUM_THREADS=1, OMP_NUM_THREADS=1), which is the single-threaded time.
# Each runs once as a warm-up and three times timed; the median is printed with the ratio
# parlix/plink2 single-threaded (the goal is at most 1).
set -euo pipefail
parlix=$(readlink -f "$1")
repo=$(cd "$(dirname "$0")/.." && pwd)
data=${PARLIX_BENCH_DATA:-$HOME/.cache/parlix_bench}
per_population=${PARLIX_PCA_PERSONS:-667}
snps=${PARLIX_PCA_SNPS:-50000}
name=pca_${per_population}x${snps}
mkdir -p "$data"
cd "$data"

if [ ! -f "$name.def" ]; then
  echo "making the principal-components benchmark study in $data"
  /usr/bin/python3 "$repo/tests/tools/admixture_sim.py" "$name" --plink "$snps" --persons "$per_population" >/dev/null
fi
if [ ! -f "$name.ctl" ]; then
  cat > "$name.ctl" <<CTL
OPTION               = 15
MODEL                = 4
LOCUS_FILE           = $name.def
PEDIGREE_FILE        = $name.ped
SNP_DEF_FILE         = $name.snpdef
SNP_DATA_FILE        = $name.bed
POPULATION_FACTOR    = POP
PRINCIPAL_COMPONENTS = 10
DESIRED_PREDICTORS   = 10, 10, 10, 10, $snps
NEW_DEF_FILE         = ${name}_pc.def
NEW_PED_FILE         = ${name}_pc.ped
NEW_SNP_DEF_FILE     = ${name}_pc.snpdef
NEW_SNP_DATA_FILE    = ${name}_pc.bed
OUTPUT_FILE          = ${name}_pc.out
SUMMARY_FILE         = ${name}_pc.sum
VERBOSE              = 0
CTL
fi

# shellcheck source=median_time.sh
source "$repo/bench/median_time.sh"

t_parlix=$(PARLIX_THREADS=1 median_time "$parlix" "$name.ctl")
t_parlix_all=$(median_time "$parlix" "$name.ctl")
t_plink2=$(median_time plink2 --bfile "$name" --pca 10 --threads 1 --out "${name}_plink2")
t_plink2_one=$(OPENBLAS_NUM_THREADS=1 OMP_NUM_THREADS=1 median_time plink2 --bfile "$name" --pca 10 --threads 1 --out "${name}_plink2")
t_plink2_all=$(median_time plink2 --bfile "$name" --pca 10 --out "${name}_plink2")

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
printf 'principal components, %d persons x %d SNPs, 10 components (median of 3 runs)\n' \
  "$((3 * per_population))" "$snps"
printf '  parlix option 15 model 4 (1 thread)            %8.3f s\n' "$t_parlix"
printf '  parlix option 15 model 4 (default threads)     %8.3f s\n' "$t_parlix_all"
printf '  plink2 --pca 10 --threads 1 (its BLAS threads) %8.3f s\n' "$t_plink2"
printf '  plink2 --pca 10 --threads 1, BLAS on 1 thread  %8.3f s\n' "$t_plink2_one"
printf '  plink2 --pca 10 (default threads)              %8.3f s\n' "$t_plink2_all"
printf '  parlix/plink2 single-threaded %s, default threads %s\n' "$(ratio "$t_parlix" "$t_plink2_one")" \
  "$(ratio "$t_parlix_all" "$t_plink2_all")"
