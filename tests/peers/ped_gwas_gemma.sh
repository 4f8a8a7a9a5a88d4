#!/bin/sh
# GEMMA's score test (-lmm 3) and likelihood-ratio test (-lmm 4) on the complete copy of the
# pedigree GWAS fixture, a second opinion on option 29's score p-values and refits: the
# relatedness matrix is 2 x kinship (kin.txt of the fixture script), the covariates the intercept
# and sex (covar.txt). GEMMA fits its score test's null by restricted maximum likelihood, so its
# p-values are close to, not equal to, ours. Its p_lrt compares maximum-likelihood fits; the
# statistic behind it is recovered with R as qchisq(p_lrt, 1, lower.tail = FALSE). Its beta counts
# allele 1 of the .bim file; its se comes from its restricted-likelihood fit.
# Writes tests/data/ped_gwas/gemma_score_reference.txt, lines "snp p_score", and
# tests/data/ped_gwas/gemma_lrt_reference.txt, lines "snp statistic beta se".
# Run: sh tests/peers/ped_gwas_gemma.sh   (needs gemma, Rscript and /usr/bin/python3)
set -e
here=$(cd "$(dirname "$0")" && pwd)
data="$here/../data/ped_gwas"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 "$here/ped_gwas_fixture.py" "$work" --causal 17:0.8 123:-0.6 >/dev/null
cmp "$work/ped_complete.bed" "$data/ped_complete.bed"
cp "$work/ped_complete.bed" "$work/complete.bed"
cp "$work/ped.bim" "$work/complete.bim"
cp "$work/ped.fam" "$work/complete.fam"
(cd "$work" && gemma -bfile complete -k kin.txt -c covar.txt -lmm 3 -o score >/dev/null)
{
  echo "# Written by tests/peers/ped_gwas_gemma.sh: snp p_score (gemma -lmm 3, complete copy)."
  awk 'NR > 1 { print $2, $NF }' "$work/output/score.assoc.txt"
} > "$data/gemma_score_reference.txt"
(cd "$work" && gemma -bfile complete -k kin.txt -c covar.txt -lmm 4 -o lrt >/dev/null)
Rscript -e '
a <- read.table(commandArgs(TRUE)[1], header = TRUE)
x <- qchisq(a$p_lrt, 1, lower.tail = FALSE)
cat("# Written by tests/peers/ped_gwas_gemma.sh: snp statistic beta se (gemma -lmm 4, complete copy).\n")
cat(sprintf("%s %.10g %.10g %.10g\n", a$rs, x, a$beta, a$se), sep = "")
' "$work/output/lrt.assoc.txt" > "$data/gemma_lrt_reference.txt"
