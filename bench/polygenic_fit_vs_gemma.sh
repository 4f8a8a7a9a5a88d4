#!/usr/bin/env bash
# Times the one-trait polygenic null fit against GEMMA's null linear mixed model on one thread:
#
#     bench/polygenic_fit_vs_gemma.sh RELEASE_BUILD_FOLDER
#
# Two simulated family studies (tests/peers/simulate_pedigree_traits.py: 300 and 1,100
# three-generation families, about 1,650 and 6,050 persons) are made once, with GEMMA's inputs
# (tests/peers/polygenic_gemma.py: the .bed/.bim/.fam of 20 dummy SNPs, K = 2 x kinship, the
# intercept and sex as covariates), in ${PARLIX_BENCH_DATA:-$HOME/.cache/parlix_bench}/polygenic_N.
# Then for each: the fit of the polygenic_fit_bench benchmark (the study read once, the fit timed),
# and the median of three runs of gemma -lmm 1 with OPENBLAS_NUM_THREADS=1 (its eigen-decomposition
# of K and the null fit; its SNP tests are 20). The goal is parlix/gemma below 1.
set -euo pipefail
build=$(readlink -f "$1")
repo=$(cd "$(dirname "$0")/.." && pwd)
data=${PARLIX_BENCH_DATA:-$HOME/.cache/parlix_bench}
# shellcheck source=median_time.sh
source "$repo/bench/median_time.sh"
export OPENBLAS_NUM_THREADS=1 OMP_NUM_THREADS=1

for families in 300 1100; do
  folder="$data/polygenic_$families"
  if [ ! -f "$folder/K.txt" ]; then
    echo "making the polygenic benchmark study in $folder"
    /usr/bin/python3 "$repo/tests/peers/polygenic_gemma.py" --families "$families" --out "$folder"
  fi
  persons=$(grep -vc '^!' "$folder/polygenic.ped")
  parlix_ms=$(PARLIX_POLYGENIC_STUDY="$folder" "$build/bench/polygenic_fit_bench" --benchmark_format=csv 2>/dev/null |
    awk -F, '/BM_OneTraitNullFit/ { print $4 }')
  gemma_s=$(cd "$folder" && median_time gemma -bfile study -k K.txt -c covar.txt -lmm 1 -outdir "$folder" -o bench)
  printf 'one-trait polygenic null fit, %s persons in %s families\n' "$persons" "$families"
  printf '  parlix estimate_polygenic_qtl   %8.3f s\n' "$(awk -v m="$parlix_ms" 'BEGIN { print m / 1000 }')"
  printf '  gemma -lmm 1 (1 thread)         %8.3f s\n' "$gemma_s"
  printf '  parlix/gemma %s\n' "$(awk -v a="$parlix_ms" -v b="$gemma_s" 'BEGIN { printf "%.4f", a / 1000 / b }')"
done
