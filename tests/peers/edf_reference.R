#!/usr/bin/env Rscript
# EDF goodness-of-fit statistics of 40 uniform deviates against the uniform distribution, with R's
# ks.test (D) and the goftest package (Cramer-von Mises W^2, Anderson-Darling A^2), and the chance
# of 3 or more of 10 binomial(0.05) successes; the reference of the pedigree outlier report (run
# once; the output is checked in). Needs the Debian packages r-base-core and r-cran-goftest.
# Writes tests/data/estimates/edf_reference.txt: "deviates" (17 digits), "D", "W2", "A2",
# "binomial_3_of_10".
# Run: Rscript tests/peers/edf_reference.R
suppressMessages(library(goftest))
args <- commandArgs(trailingOnly = FALSE)
here <- dirname(normalizePath(sub("--file=", "", args[grep("--file=", args)])))
set.seed(20250302)
u <- rbeta(40, 0.8, 1.1)
line <- function(key, values) paste(key, paste(sprintf("%.17g", values), collapse = " "))
writeLines(c("# Written by tests/peers/edf_reference.R.",
             line("deviates", u),
             line("D", unname(ks.test(u, "punif")$statistic)),
             line("W2", unname(cvm.test(u, "punif")$statistic)),
             line("A2", unname(ad.test(u, "punif")$statistic)),
             line("binomial_3_of_10", 1 - pbinom(2, 10, 0.05))),
           file.path(here, "..", "data", "estimates", "edf_reference.txt"))
