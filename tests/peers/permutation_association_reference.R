# Least-squares reference of the permutation association test's observed fit.
#
# Regenerate (from the repository root; needs r-base-core), after
# tests/peers/permutation_association_reference.py has written the fixture:
#     Rscript tests/peers/permutation_association_reference.R
#
# Reads tests/data/permutation/fixture.txt and fits, over the entries of the test (every person
# with a group and a trait value, once per copy of its pedigree; the MZ co-twin TW2 enters through
# its primary TW1), the linear model y ~ 0 + factor(group) + E with the three allele effects
# constrained to sum to 0 (E %*% contr.sum(3)). Writes tests/data/permutation/lm_reference.txt:
#   means m1 m2 m3       the group means, groups ascending
#   effects b1 b2 b3     the allele effects
#   deviance rss         the residual sum of squares
lines <- readLines("tests/data/permutation/fixture.txt")
lines <- lines[!startsWith(lines, "#")]
y <- c(); g <- c(); E <- NULL
copies <- 1
for (line in lines) {
  f <- strsplit(line, " ")[[1]]
  if (f[1] == "pedigree") {
    copies <- as.integer(f[3])
    next
  }
  group <- as.integer(f[7])
  if (group == 0 || f[8] == ".") next
  for (k in seq_len(copies)) {
    y <- c(y, as.numeric(f[8]))
    g <- c(g, group)
    E <- rbind(E, as.numeric(f[9:11]))
  }
}
X <- E %*% contr.sum(3)
fit <- lm(y ~ 0 + factor(g) + X)
co <- coef(fit)
means <- co[1:3]
effects <- as.vector(contr.sum(3) %*% co[4:5])
out <- c(paste("means", paste(sprintf("%.17g", means), collapse = " ")),
         paste("effects", paste(sprintf("%.17g", effects), collapse = " ")),
         paste("deviance", sprintf("%.17g", deviance(fit))))
writeLines(c("# Written by tests/peers/permutation_association_reference.R; see its header.", out),
           "tests/data/permutation/lm_reference.txt")
