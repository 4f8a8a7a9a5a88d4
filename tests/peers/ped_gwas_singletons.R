#!/usr/bin/env Rscript
# With the ENVIRONMENTAL class alone the null covariance is s2 I, and the score statistic of a SNP
# is n (RSS0 - RSS1) / RSS0 of the least-squares fits without and with the SNP (R's lm), n the
# number of observed values: the typed persons of tests/data/ped_gwas with a trait value, on the
# complete copy ped_complete.bed, mean intercept + sex.
# Writes tests/data/ped_gwas/singletons_reference.txt, lines "snp X p".
# Run: Rscript tests/peers/ped_gwas_singletons.R
args <- commandArgs(trailingOnly = FALSE)
here <- dirname(normalizePath(sub("--file=", "", args[grep("--file=", args)])))
data <- file.path(here, "..", "data", "ped_gwas")
source(file.path(here, "pedigree_peers.R"))

fam <- read.table(file.path(data, "ped.fam"), colClasses = c(rep("character", 5), "numeric"))
bim <- read.table(file.path(data, "ped.bim"), colClasses = "character")
people <- nrow(fam)
scores <- bed_scores(file.path(data, "ped_complete.bed"), people, nrow(bim))
y <- fam$V6
sex <- ifelse(fam$V5 == "1", 1, -1)
n <- length(y)
rss0 <- sum(residuals(lm(y ~ sex))^2)

lines <- "# Written by tests/peers/ped_gwas_singletons.R: snp X p."
for (s in seq_len(nrow(bim))) {
  g <- scores[, s]
  if (all(g == -1) || all(g == 1)) next
  rss1 <- sum(residuals(lm(y ~ sex + g))^2)
  X <- n * (rss0 - rss1) / rss0
  lines <- c(lines, sprintf("%s %.15g %.15g", bim$V2[s], X, pchisq(X, 1, lower.tail = FALSE)))
}
writeLines(lines, file.path(data, "singletons_reference.txt"))
