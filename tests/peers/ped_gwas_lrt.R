#!/usr/bin/env Rscript
# Maximum-likelihood refits of the best SNPs of the pedigree GWAS fixture's complete copy
# (ped_complete.bed), the reference of option 29's likelihood-ratio tests; run once, output
# checked in. The null model is that of tests/peers/ped_gwas_null.R (sourced: it fits the null
# and rewrites null_reference.txt); the alternative adds the SNP's genotype score (copies of
# allele 2 minus one) to the mean and is fitted the same way (b profiled out by generalised least
# squares, BFGS on log Va, log Ve, restarted until the optimum stays).
#
# For the 15 SNPs with the largest score statistics of score_reference.txt, writes
# tests/data/ped_gwas/lrt_reference.txt, lines "snp statistic estimate se_hessian se_expected l1":
# 2 (l1 - l0), the SNP effect, its standard error from the numerical Hessian of the
# log-likelihood over (b, Va, Ve) at the estimates (optimHess), and from the expected
# information, the GLS variance of b at the estimated Va and Ve, and the maximised log-likelihood
# l1 (with its term -(n/2) ln 2 pi).
# Run: Rscript tests/peers/ped_gwas_lrt.R
args <- commandArgs(trailingOnly = FALSE)
here <- dirname(normalizePath(sub("--file=", "", args[grep("--file=", args)])))
source(file.path(here, "ped_gwas_null.R"))
l0 <- loglik(b, va, ve)
fam <- read.table(file.path(data, "ped.fam"), colClasses = "character")
bim <- read.table(file.path(data, "ped.bim"), colClasses = "character")
scores <- bed_scores(file.path(data, "ped_complete.bed"), nrow(fam), nrow(bim))
fam_row <- match(paste(ped$ped, ped$id), paste(fam$V1, fam$V2))
score_ref <- read.table(file.path(data, "score_reference.txt"), colClasses = c("character", "numeric", "numeric"))
best <- head(score_ref[order(-score_ref$V2), 1], 15)

null_blocks <- blocks
lines <- "# Written by tests/peers/ped_gwas_lrt.R: snp statistic estimate se_hessian se_expected l1."
for (name in best) {
  s <- as.integer(sub("SNP", "", name))
  blocks <- lapply(null_blocks, function(B) { B$X <- cbind(B$X, scores[fam_row[B$rows], s]); B })
  fit <- maximise(log(c(va, ve)))
  va1 <- exp(fit$par[1]); ve1 <- exp(fit$par[2])
  b1 <- gls(va1, ve1)
  full <- function(theta) loglik(theta[1:3], theta[4], theta[5])
  h <- optimHess(c(b1, va1, ve1), full)
  se_hessian <- sqrt(diag(solve(-h)))[3]
  A <- 0
  for (B in blocks) A <- A + t(B$X) %*% chol2inv(chol(covariance(B, va1, ve1))) %*% B$X
  se_expected <- sqrt(diag(solve(A)))[3]
  lines <- c(lines, sprintf("%s %.10g %.10g %.10g %.10g %.12g", name, 2 * (fit$value - l0), b1[3], se_hessian, se_expected,
                            fit$value))
}
writeLines(lines, file.path(data, "lrt_reference.txt"))
