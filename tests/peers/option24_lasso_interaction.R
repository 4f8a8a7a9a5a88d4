# Reference values from R for the lasso interaction analysis of the SNP association option.
#
# Regenerate from the repository root with
#     Rscript tests/peers/option24_lasso_interaction.R tests/data/option24/lasso_interaction_reference.tsv
#
# The study: 60 persons, four predictors V1..V4 coded -1/0/+1, a quantitative trait with a built-in
# V1 x V2 interaction and a case-control trait with one. Fields are separated by tabs, numbers
# written %.17g (the trait values are written, read back and used as read); '#' starts a comment.
#     person  V1 V2 V3 V4 y_linear y_case
# A product A:B is that of the predictors measured from their means, as the analysis forms it.
#     product FAMILY A B pvalue                 member p-value of the product A:B tested alone:
#                                               linear (F), score (Rao) and lrt (likelihood ratio)
#     refit   FAMILY TERM estimate loot         the refit of a chosen model, one line per term
#                                               (TERM "1" the intercept, "A" or "A:B"); loot from
#                                               drop1 (F for linear, likelihood ratio for logistic)
# The chosen models are those the analysis chooses on this study (asserted by the unit test).
args <- commandArgs(trailingOnly = TRUE)
path <- if (length(args) >= 1) args[1] else "tests/data/option24/lasso_interaction_reference.tsv"

set.seed(20231)
n <- 60
g <- function() sample(c(-1, 0, 1), n, replace = TRUE, prob = c(0.3, 0.45, 0.25))
v <- data.frame(V1 = g(), V2 = g(), V3 = g(), V4 = g())
y_linear <- round(0.5 + 0.6 * v$V1 + 1.2 * v$V1 * v$V2 + 0.5 * v$V3 + rnorm(n), 4)
y_case <- rbinom(n, 1, plogis(-0.2 + 0.8 * v$V1 + 1.6 * v$V1 * v$V2))

# Written, then read back: every reference below uses the values exactly as the test reads them.
data_lines <- sprintf("person\t%d\t%d\t%d\t%d\t%.4f\t%d", v$V1, v$V2, v$V3, v$V4, y_linear, y_case)
d <- read.table(text = sub("^person\t", "", data_lines), col.names = c("V1", "V2", "V3", "V4", "y", "case"))

lines <- c(sprintf("# Computed by tests/peers/option24_lasso_interaction.R with %s.", R.version.string), data_lines)
emit <- function(...) lines <<- c(lines, paste(..., sep = "\t"))
num <- function(x) sprintf("%.17g", x)
tight <- glm.control(epsilon = 1e-14, maxit = 100)

names4 <- c("V1", "V2", "V3", "V4")
centred <- function(v) v - mean(v)
for (a in 1:3) for (b in (a + 1):4) {
  d$p <- centred(d[[names4[a]]]) * centred(d[[names4[b]]])
  f <- anova(lm(y ~ 1, d), lm(y ~ p, d))
  emit("product", "linear", names4[a], names4[b], num(f[2, "Pr(>F)"]))
  null <- glm(case ~ 1, binomial, d, control = tight)
  alt <- glm(case ~ p, binomial, d, control = tight)
  emit("product", "score", names4[a], names4[b], num(anova(null, alt, test = "Rao")[2, "Pr(>Chi)"]))
  emit("product", "lrt", names4[a], names4[b], num(anova(null, alt, test = "LRT")[2, "Pr(>Chi)"]))
}

term_column <- function(term) Reduce(`*`, lapply(strsplit(term, ":")[[1]], function(m) centred(d[[m]])))
refit <- function(family, terms) {
  x <- sapply(terms, term_column)
  colnames(x) <- paste0("t", seq_along(terms))
  f <- data.frame(x, y = if (family == "linear") d$y else d$case)
  form <- reformulate(colnames(x), "y")
  if (family == "linear") {
    fit <- lm(form, f)
    loot <- drop1(fit, test = "F")[colnames(x), "Pr(>F)"]
  } else {
    fit <- glm(form, binomial, f, control = tight)
    loot <- drop1(fit, test = "LRT")[colnames(x), "Pr(>Chi)"]
  }
  est <- coef(fit)
  emit("refit", family, "1", num(est[1]), num(0))
  for (i in seq_along(terms)) emit("refit", family, terms[i], num(est[i + 1]), num(loot[i]))
}
refit("linear", c("V1", "V1:V2", "V1:V3"))
refit("logistic", c("V1", "V3", "V1:V2"))

dir.create(dirname(path), showWarnings = FALSE, recursive = TRUE)
writeLines(lines, path)
