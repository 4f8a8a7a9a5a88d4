#!/bin/sh
# GEMMA's score test (-lmm 3) and likelihood-ratio test (-lmm 4) on the complete copy of the
# pedigree GWAS fixture, a second opinion on option 29's score p-values and refits: the
# relatedness matrix is 2 x kinship (kin.txt of the fixture script), the covariates the intercept
# and sex (covar.txt). GEMMA centres a matrix it reads with -k (C K C, C = I - 11'/n), which
# changes its maximum likelihood under the intercept: its statistics then differ from those of the
# pedigree kinship by 0.3-1%. Given the eigen-decomposition of K instead (-d values, -u vectors,
# computed here with R), GEMMA fits K itself, and its likelihood-ratio statistics equal the exact
# maximum-likelihood refits to about 1e-7. GEMMA fits its score test's null by restricted maximum
# likelihood, so its score p-values are close to, not equal to, ours. Its p_lrt compares
# maximum-likelihood fits; the statistic behind it is recovered with R as qchisq(p_lrt, 1,
# lower.tail = FALSE). Its beta counts allele 1 of the .bim file; its beta and se come from its
# restricted-likelihood fit.
# The two-trait study (TRAIT and TRAIT2 of ped2.ped) goes to GEMMA's multivariate model
# (-lmm 4 -n 1 2: unrestricted 2 x 2 genetic and residual covariances, as two ADDITIVE and
# ENVIRONMENTAL classes of two factors each), the statistic behind its p_lrt recovered on 2 degrees
# of freedom. GEMMA's default stopping rules of that model (-emp, -nrp 1e-4) leave its maxima up
# to 0.25% off in the statistic; they are tightened to 1e-12 (with more iterations allowed).
# Writes tests/data/ped_gwas/gemma_score_reference.txt, lines "snp p_score",
# tests/data/ped_gwas/gemma_lrt_reference.txt, lines "snp statistic beta se", and
# tests/data/ped_gwas/gemma_lrt2_reference.txt, lines "snp statistic beta_1 beta_2".
# Run: sh tests/peers/ped_gwas_gemma.sh   (needs gemma, Rscript and /usr/bin/python3)
set -e
here=$(cd "$(dirname "$0")" && pwd)
data="$here/../data/ped_gwas"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 "$here/ped_gwas_fixture.py" "$work" --causal 17:0.8 123:-0.6 --second-trait 17:0.5 300:0.5 >/dev/null
cmp "$work/ped_complete.bed" "$data/ped_complete.bed"
cmp "$work/ped2.ped" "$data/ped2.ped"
cp "$work/ped_complete.bed" "$work/complete.bed"
cp "$work/ped.bim" "$work/complete.bim"
cp "$work/ped.fam" "$work/complete.fam"
(cd "$work" && Rscript -e '
e <- eigen(as.matrix(read.table("kin.txt")), symmetric = TRUE)
writeLines(sprintf("%.17g", e$values), "kin.eigenD.txt")
write.table(formatC(e$vectors, digits = 17, format = "g"), "kin.eigenU.txt", quote = FALSE,
            row.names = FALSE, col.names = FALSE, sep = "\t")
')
eigen="-d kin.eigenD.txt -u kin.eigenU.txt"
(cd "$work" && gemma -bfile complete $eigen -c covar.txt -lmm 3 -o score >/dev/null)
{
  echo "# Written by tests/peers/ped_gwas_gemma.sh: snp p_score (gemma -lmm 3, complete copy)."
  awk 'NR > 1 { print $2, $NF }' "$work/output/score.assoc.txt"
} > "$data/gemma_score_reference.txt"
# lrt_lines FILE DF TITLE COLUMN COLUMN: the heading "# Written by ...: snp statistic COLUMN COLUMN
# (TITLE, complete copy).", then per SNP its name, the statistic behind p_lrt on DF degrees of
# freedom and the two columns of GEMMA's association file FILE.
lrt_lines() {
  Rscript -e '
a <- commandArgs(TRUE)
t <- read.table(a[1], header = TRUE)
x <- qchisq(t$p_lrt, as.numeric(a[2]), lower.tail = FALSE)
cat("# Written by tests/peers/ped_gwas_gemma.sh: snp statistic ", a[4], " ", a[5], " (", a[3], ", complete copy).\n", sep = "")
cat(sprintf("%s %.10g %.10g %.10g\n", t$rs, x, t[[a[4]]], t[[a[5]]]), sep = "")
' "$@"
}
(cd "$work" && gemma -bfile complete $eigen -c covar.txt -lmm 4 -o lrt >/dev/null)
lrt_lines "$work/output/lrt.assoc.txt" 1 "gemma -lmm 4" beta se > "$data/gemma_lrt_reference.txt"
cp "$work/ped2.fam" "$work/complete.fam"
(cd "$work" && gemma -bfile complete $eigen -c covar.txt -lmm 4 -n 1 2 -emi 100000 -nri 1000 -emp 1e-12 -nrp 1e-12 \
  -o lrt2 >/dev/null)
lrt_lines "$work/output/lrt2.assoc.txt" 2 "gemma -lmm 4 -n 1 2" beta_1 beta_2 > "$data/gemma_lrt2_reference.txt"
