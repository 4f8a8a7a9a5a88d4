# R's exact tests of the windows of tests/data/case_control/windows.ped: for each window of two or
# three consecutive loci, the persons typed at every locus of it, their multi-locus genotypes as
# categories against the affection status, fisher.test with a simulated p-value (B = 1e6).
# Writes windows.ref: the window's first locus, its width and P.
# Run: Rscript tests/peers/case_control_windows.R
args <- commandArgs(trailingOnly = FALSE)
here <- dirname(normalizePath(sub("--file=", "", args[grep("--file=", args)])))
data <- file.path(here, "..", "data", "case_control")
ped <- read.table(file.path(data, "windows.ped"))
label <- ped[[6]]
genotype <- function(k) {
  a <- ped[[5 + 2 * k]]
  b <- ped[[6 + 2 * k]]
  ifelse(a == 0, NA, paste(pmin(a, b), pmax(a, b), sep = "/"))
}
loci <- lapply(1:3, genotype)
set.seed(31415)
lines <- "# first-locus width P (tests/peers/case_control_windows.R)"
for (width in 2:3) {
  for (first in 1:(4 - width)) {
    parts <- loci[first:(first + width - 1)]
    complete <- Reduce(`&`, lapply(parts, function(g) !is.na(g)))
    window <- do.call(paste, c(lapply(parts, function(g) g[complete]), sep = ","))
    p <- fisher.test(table(window, label[complete]), simulate.p.value = TRUE, B = 1e6)$p.value
    lines <- c(lines, sprintf("M%d %d %.6f", first, width, p))
  }
}
writeLines(lines, file.path(data, "windows.ref"))
