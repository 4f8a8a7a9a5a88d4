# Reference of the SNP association option's lasso selection: the selected set of a lasso at a
# given tuning constant (glmnet), and the refit of the selected SNPs with leave-one-out tests
# (lm with drop1 F tests, glm with drop1 likelihood-ratio tests).
#
# Regenerate from the repository root with
#     Rscript tests/peers/option24_lasso.R tests/data/option24/lasso_reference.tsv
# (needs the glmnet package, Debian r-cran-glmnet; the tests read only the checked-in file). The
# tuning constants relate as tests/peers/lasso_margin.R says. Genotypes are coded -1/0/+1 (copies of allele 2 minus
# one) and complete, so no genotype is drawn at random.
#
# Lines (tab-separated, numbers as %.17g, '#' starts a comment):
#     design    n  p                          the fixture's size
#     row       y_linear  y_case  x1 .. xp    one person
#     marginal  FAMILY  p1 .. pp              single-SNP p-values (F test or likelihood ratio)
#     lambda    FAMILY  value                 the option's tuning constant (n times glmnet's)
#     selected  FAMILY  s1 .. sk              SNPs with a non-zero lasso estimate
#     estimate  FAMILY  b0 b1 .. bk           the refit: intercept, then the selected SNPs
#     loo       FAMILY  p1 .. pk              drop1 p-value of each selected SNP
source("tests/peers/lasso_margin.R")
args <- commandArgs(trailingOnly = TRUE)
path <- if (length(args) >= 1) args[1] else "tests/data/option24/lasso_reference.tsv"
start_lines("tests/peers/option24_lasso.R")

set.seed(24105)
n <- 90
p <- 12
maf <- runif(p, 0.15, 0.5)
x <- sapply(maf, function(q) sample(c(-1, 0, 1), n, replace = TRUE, prob = c((1 - q)^2, 2 * q * (1 - q), q^2)))
beta <- numeric(p)
beta[c(3, 8, 10)] <- c(0.9, -0.7, 0.6)
y_linear <- drop(1 + x %*% beta + rnorm(n))
y_case <- rbinom(n, 1, plogis(drop(-0.2 + 1.5 * x %*% beta)))

emit("design", n, p)
for (i in seq_len(n)) emit("row", y_linear[i], y_case[i], x[i, ])

family_of <- c(linear = "gaussian", logistic = "binomial")
response <- list(linear = y_linear, logistic = y_case)

for (f in names(family_of)) {
  y <- response[[f]]
  marginal <- sapply(seq_len(p), function(j) {
    if (f == "linear") anova(lm(y ~ x[, j]))[1, "Pr(>F)"]
    else drop1(glm(y ~ x[, j], family = binomial), test = "LRT")[2, "Pr(>Chi)"]
  })
  emit("marginal", f, marginal)

  # A tuning constant whose selected set stands clear of its edges: the selected estimates well
  # away from 0 and the other SNPs' scores well inside the penalty.
  clear <- clearest_lambda(x, y, family_of[[f]], seq(0.10, 0.60, by = 0.02), 3)
  lambda <- clear$lambda
  selected <- clear$selected
  cat(f, "margin", clear$margin, "selected", selected, "\n")
  emit("lambda", f, lambda)
  emit("selected", f, selected)

  data <- data.frame(y = y, x[, selected, drop = FALSE])
  refit <- if (f == "linear") lm(y ~ ., data = data) else glm(y ~ ., family = binomial, data = data)
  emit("estimate", f, unname(coef(refit)))
  loo <- drop1(refit, test = if (f == "linear") "F" else "LRT")
  emit("loo", f, loo[-1, if (f == "linear") "Pr(>F)" else "Pr(>Chi)"])
}

writeLines(lines, path)
