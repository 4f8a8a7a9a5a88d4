# Reference values from R for the whole run of the lasso interaction analysis on the study of
# tests/peers/option24_interaction_fixture.py (tests/data/snp/option24/ix.*).
#
# Regenerate from the repository root with
#     Rscript tests/peers/option24_interaction_reference.R tests/data/snp/option24/ix_reference.tsv
#
# Genotype scores are the codes minus 1 (codominant). For each term of the chosen model (those
# the run chooses, asserted by the test), one line, fields separated by tabs, numbers %.17g:
#     term  NAME  member_p  loot  estimate
# NAME is a SNP name or two joined by ':'; member_p is the F test of the term's column alone
# against the intercept, anova(lm(y ~ 1), lm(y ~ column)): for a product the analysis' member
# test, for a main effect its marginal test (codominant, no genotype missing); loot the F test of
# drop1(lm(y ~ chosen)); estimate coef(lm(y ~ chosen)).
args <- commandArgs(trailingOnly = TRUE)
path <- if (length(args) >= 1) args[1] else "tests/data/snp/option24/ix_reference.tsv"
dir <- "tests/data/snp/option24"

codes <- as.matrix(read.table(file.path(dir, "ix.codes")))
y <- scan(file.path(dir, "ix.trait"), quiet = TRUE)
g <- as.data.frame(t(codes) - 1)
names(g) <- paste0("IX", seq_len(ncol(g)))

chosen <- c("IX1", "IX3", "IX1:IX2")
column <- function(term) Reduce(`*`, lapply(strsplit(term, ":")[[1]], function(m) g[[m]]))
x <- sapply(chosen, column)
colnames(x) <- paste0("t", seq_along(chosen))
f <- data.frame(x, y = y)
fit <- lm(reformulate(colnames(x), "y"), f)
loot <- drop1(fit, test = "F")[colnames(x), "Pr(>F)"]
est <- coef(fit)[-1]

lines <- sprintf("# Computed by tests/peers/option24_interaction_reference.R with %s.", R.version.string)
for (i in seq_along(chosen)) {
  p <- anova(lm(y ~ 1), lm(y ~ x[, i]))[2, "Pr(>F)"]
  lines <- c(lines, paste("term", chosen[i], sprintf("%.17g", p), sprintf("%.17g", loot[i]),
                          sprintf("%.17g", est[i]), sep = "\t"))
}
writeLines(lines, path)
