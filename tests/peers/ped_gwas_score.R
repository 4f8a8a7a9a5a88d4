#!/usr/bin/env Rscript
# The score statistic of every SNP of the fixture's complete copy (tests/data/ped_gwas/
# ped_complete.bed, no genotype blanked), against the maximum-likelihood null fit of
# tests/peers/ped_gwas_null.R (sourced: it fits the null and rewrites null_reference.txt).
#
# Per family, with V = Va K + Ve I at the null estimates, r = y - X b the residuals, G the genotype
# scores (copies of .bim allele 2 minus one) of the observed persons and X the intercept and sex:
#   U  = sum G'V^-1 r
#   I* = sum G'V^-1 G - W' N W,  W = sum X'V^-1 G,  N = (sum X'V^-1 X)^-1
#   X  = U^2 / I*, p = upper tail of chi-square with 1 degree of freedom.
# Writes tests/data/ped_gwas/score_reference.txt, lines "snp X p".
# Run: Rscript tests/peers/ped_gwas_score.R
args <- commandArgs(trailingOnly = FALSE)
here <- dirname(normalizePath(sub("--file=", "", args[grep("--file=", args)])))
source(file.path(here, "ped_gwas_null.R"))

fam <- read.table(file.path(data, "ped.fam"), colClasses = "character")
bim <- read.table(file.path(data, "ped.bim"), colClasses = "character")
people <- nrow(fam)
scores <- bed_scores(file.path(data, "ped_complete.bed"), people, nrow(bim))
fam_row <- match(paste(ped$ped, ped$id), paste(fam$V1, fam$V2))

prepared <- lapply(blocks, function(B) {
  Vi <- chol2inv(chol(covariance(B, va, ve)))
  list(Vi = Vi, Vir = Vi %*% (B$y - B$X %*% b), XVi = t(B$X) %*% Vi, fam = fam_row[B$rows])
})
N <- solve(Reduce(`+`, lapply(seq_along(blocks), function(k) prepared[[k]]$XVi %*% blocks[[k]]$X)))

lines <- "# Written by tests/peers/ped_gwas_score.R: snp X p (complete copy, ML null fit)."
for (s in seq_len(nrow(bim))) {
  g <- scores[, s]
  if (all(g == -1) || all(g == 1)) next
  U <- 0; Q <- 0; W <- 0
  for (P in prepared) {
    G <- g[P$fam]
    U <- U + sum(G * P$Vir)
    Q <- Q + sum(G * (P$Vi %*% G))
    W <- W + P$XVi %*% G
  }
  I <- Q - as.numeric(t(W) %*% N %*% W)
  X <- U^2 / I
  lines <- c(lines, sprintf("%s %.12g %.12g", bim$V2[s], X, pchisq(X, 1, lower.tail = FALSE)))
}
writeLines(lines, file.path(data, "score_reference.txt"))
