# Reference fits from R's glmnet for the lasso unit tests.
#
# Regenerate from the repository root with
#     Rscript tests/peers/lasso_glmnet.R tests/data/lasso/glmnet_reference.tsv
# (needs the glmnet package, Debian r-cran-glmnet; the tests read only the checked-in file).
#
# The lasso minimises 1/2 RSS (or minus the log-likelihood) + lambda * sum_j |b_j| / w_j with an
# unpenalised intercept; glmnet minimises the same divided by the number of persons, so its
# lambda is lambda / n. glmnet rescales its penalty factors to sum to the number of predictors;
# the weighted fits undo that rescaling. Persons excluded by a response filter are simply left
# out of glmnet's data.
#
# Lines (tab-separated, numbers as %.17g, '#' starts a comment):
#     design  n  p                                   the fixture's size
#     row     y_linear  y_case  x1 .. xp             one person
#     weights w1 .. wp                               the SNP weights of the weighted fits
#     lambda_max  FAMILY  value                      n times glmnet's first lambda (unit weights)
#     fit  FAMILY  WEIGHTS  EXCLUDED  lambda  intercept  b1 .. bp
#          WEIGHTS: unit or weighted; EXCLUDED: the number of leading persons left out
suppressPackageStartupMessages(library(glmnet))
args <- commandArgs(trailingOnly = TRUE)
path <- if (length(args) >= 1) args[1] else "tests/data/lasso/glmnet_reference.tsv"

lines <- c(sprintf("# Computed by tests/peers/lasso_glmnet.R with %s and glmnet %s.", R.version.string,
                   as.character(packageVersion("glmnet"))))
emit <- function(...) {
  parts <- list(...)
  text <- unlist(lapply(parts, function(v) if (is.numeric(v)) sprintf("%.17g", v) else v))
  lines <<- c(lines, paste(text, collapse = "\t"))
}

set.seed(20261214)
n <- 120
p <- 25
maf <- runif(p, 0.1, 0.5)
x <- sapply(maf, function(q) sample(c(-1, 0, 1), n, replace = TRUE, prob = c((1 - q)^2, 2 * q * (1 - q), q^2)))
beta <- numeric(p)
beta[c(2, 7, 11, 18, 23)] <- c(0.8, -0.6, 0.5, 0.7, -0.4)
y_linear <- drop(0.5 + x %*% beta + rnorm(n))
y_case <- rbinom(n, 1, plogis(drop(-0.3 + x %*% beta)))
weights <- rep(1, p)
weights[c(3, 7, 12)] <- c(2, 0.5, 0)

emit("design", n, p)
for (i in seq_len(n)) emit("row", y_linear[i], y_case[i], x[i, ])
emit("weights", weights)

family_of <- c(linear = "gaussian", logistic = "binomial")
response <- list(linear = y_linear, logistic = y_case)

for (f in names(family_of)) {
  fit <- glmnet(x, response[[f]], family = family_of[[f]], standardize = FALSE, intercept = TRUE, thresh = 1e-14)
  emit("lambda_max", f, n * fit$lambda[1])
}

# The lasso's own largest tuning constant: max_j |x_j'(y - mean)| * w_j over the penalised SNPs.
lasso_lambda_max <- function(xs, y, w) {
  r <- y - mean(y)
  s <- abs(drop(crossprod(xs, r))) * w
  max(s[w > 0])
}

reference_fit <- function(f, weighted, excluded, fraction) {
  keep <- seq(excluded + 1, n)
  xs <- x[keep, , drop = FALSE]
  y <- response[[f]][keep]
  m <- length(keep)
  w <- if (weighted) weights else rep(1, p)
  lambda <- fraction * lasso_lambda_max(xs, y, w)
  pf <- ifelse(w > 0, 1 / w, 0)
  # glmnet scales pf by p / sum(pf); dividing lambda by that factor keeps lambda / w_j.
  glmnet_lambda <- lambda / m / (p / sum(pf))
  fit <- glmnet(xs, y, family = family_of[[f]], standardize = FALSE, intercept = TRUE, thresh = 1e-14,
                maxit = 1e7, penalty.factor = pf, lambda = glmnet_lambda)
  emit("fit", f, if (weighted) "weighted" else "unit", excluded, lambda, fit$a0[1], as.numeric(fit$beta[, 1]))
}

for (f in names(family_of)) {
  for (fraction in c(0.5, 0.2, 0.05)) reference_fit(f, FALSE, 0, fraction)
  reference_fit(f, TRUE, 0, 0.2)
  reference_fit(f, FALSE, 20, 0.2)
}

writeLines(lines, path)
