# Reference values from R for the pairwise interaction tests of the SNP association option.
#
# Regenerate from the repository root with
#     Rscript tests/peers/option24_interactions.R tests/data/marker_scan/pairwise_reference.tsv
#
# A study of unrelated persons with a sex predictor and four SNPs (scores -1, 0, +1, no missing
# genotype), a quantitative trait and a case-control trait, both with a SNP1 x SNP2 interaction.
# Fields are separated by tabs (numbers as %.17g); lines starting with '#' are comments:
#     person  female  snp1 .. snp4  y_linear  y_case       one person, in order (female 1 or 0)
#     pair    FAMILY  B  S  p_f_or_rao  p_lrt  c1 c2 c3 c4  base B (1 sex, 2.. SNPs), partner S
# For FAMILY linear: p = the F test of anova(lm(y ~ b + s), lm(y ~ b * s)) (p_lrt repeats it);
# for logistic: the Rao score and the likelihood-ratio p-values of glm(y ~ b + s) against
# glm(y ~ b * s). c1..c4 = coef of the full model: intercept, b, s, b:s.
args <- commandArgs(trailingOnly = TRUE)
path <- if (length(args) >= 1) args[1] else "tests/data/marker_scan/pairwise_reference.tsv"

set.seed(20261214)
n <- 80
female <- rbinom(n, 1, 0.5)
snp <- function(q) sample(c(-1, 0, 1), n, replace = TRUE, prob = c((1 - q)^2, 2 * q * (1 - q), q^2))
g <- cbind(snp(0.4), snp(0.35), snp(0.3), snp(0.45))
sex <- ifelse(female == 1, 1, -1)
predictors <- cbind(sex, g)
y_linear <- 0.4 * g[, 1] + 0.3 * g[, 2] + 0.9 * g[, 1] * g[, 2] + 0.2 * sex + rnorm(n)
y_case <- rbinom(n, 1, plogis(-0.1 + 0.5 * g[, 1] + 0.3 * g[, 2] + 1.2 * g[, 1] * g[, 2]))

lines <- c(sprintf("# Computed by tests/peers/option24_interactions.R with %s.", R.version.string))
emit <- function(fields) lines <<- c(lines, paste(fields, collapse = "\t"))
num <- function(v) {
  stopifnot(all(is.finite(v)))
  sprintf("%.17g", v)
}
for (i in seq_len(n)) emit(c("person", num(c(female[i], g[i, ], y_linear[i], y_case[i]))))

tight <- glm.control(epsilon = 1e-14, maxit = 100)
for (bi in 1:5) {
  for (si in 1:5) {
    if (bi == si) next
    b <- predictors[, bi]
    s <- predictors[, si]
    reduced <- lm(y_linear ~ b + s)
    full <- lm(y_linear ~ b * s)
    p <- anova(reduced, full)[2, "Pr(>F)"]
    emit(c("pair", "linear", bi, si, num(c(p, p, coef(full)))))
    reduced <- glm(y_case ~ b + s, family = binomial, control = tight)
    full <- glm(y_case ~ b * s, family = binomial, control = tight)
    rao <- anova(reduced, full, test = "Rao")[2, "Pr(>Chi)"]
    lrt <- anova(reduced, full, test = "LRT")[2, "Pr(>Chi)"]
    emit(c("pair", "logistic", bi, si, num(c(rao, lrt, coef(full)))))
  }
}
dir.create(dirname(path), showWarnings = FALSE, recursive = TRUE)
writeLines(lines, path)
