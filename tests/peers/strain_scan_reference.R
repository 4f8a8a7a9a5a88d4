#!/usr/bin/env Rscript
# Reference of the inbred-strain QTL scan on tests/data/strain_scan (see strain_scan_fixture.py).
#
# Run from the repository root after the fixture script:
#     Rscript tests/peers/strain_scan_reference.R
#
# One-person pedigrees with an environmental variance only: the likelihood-ratio statistic of the
# block effects at a focal SNP is n log(RSS0 / RSS1) of lm(y ~ 1) and lm(y ~ factor(block)), with
# (blocks - 1) degrees of freedom. Writes tests/data/strain_scan/lrt_reference.txt: SNP, statistic,
# degrees of freedom, p-value.
dir <- file.path("tests", "data", "strain_scan")
lines <- readLines(file.path(dir, "blocks.txt"))
lines <- lines[!startsWith(lines, "#")]
fields <- strsplit(lines, " ")
y <- as.numeric(fields[[1]][-1])
n <- length(y)
rss0 <- sum(residuals(lm(y ~ 1))^2)
out <- c("# SNP, n log(RSS0 / RSS1), degrees of freedom, p-value")
for (f in fields[-1]) {
  block <- factor(as.integer(f[-1]))
  rss1 <- sum(residuals(lm(y ~ block))^2)
  statistic <- n * log(rss0 / rss1)
  df <- nlevels(block) - 1
  out <- c(out, sprintf("%s %.17g %d %.17g", f[1], statistic, df, pchisq(statistic, df, lower.tail = FALSE)))
}
writeLines(out, file.path(dir, "lrt_reference.txt"))
