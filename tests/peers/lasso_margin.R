# Shared by the lasso peers of the SNP association option (sourced from the repository root): the
# lines of a reference file, and a tuning constant at which glmnet's selected set stands clear of
# its edges.
#
# The option's lasso minimises 1/2 RSS (or minus the log-likelihood) + lambda * sum_j |b_j| with an
# unpenalised intercept and unit weights; glmnet minimises the same divided by the number of
# persons, so its lambda is lambda / n.
suppressPackageStartupMessages(library(glmnet))

lines <- character(0)
# Starts the reference lines with a comment naming the script and the versions used.
start_lines <- function(script) {
  lines <<- c(sprintf("# Computed by %s with %s and glmnet %s.", script, R.version.string,
                      as.character(packageVersion("glmnet"))))
}
# One line: the texts and numbers (as %.17g), tab-separated.
emit <- function(...) {
  parts <- list(...)
  text <- unlist(lapply(parts, function(v) if (is.numeric(v)) sprintf("%.17g", v) else v))
  lines <<- c(lines, paste(text, collapse = "\t"))
}

# glmnet's fit at the option's tuning constant `lambda`, and its margin: the smaller of ten times
# the smallest selected estimate and the share of the penalty left above the largest score of an
# unselected SNP; -Inf with fewer than `least` SNPs selected.
margin_of <- function(x, y, family, lambda, least) {
  fit <- glmnet(x, y, family = family, lambda = lambda / nrow(x), standardize = FALSE, intercept = TRUE,
                thresh = 1e-14)
  b <- as.numeric(fit$beta)
  eta <- drop(fit$a0 + x %*% b)
  mu <- if (family == "gaussian") eta else plogis(eta)
  score <- abs(drop(crossprod(x, y - mu)))
  active <- b != 0
  if (sum(active) < least) return(list(margin = -Inf))
  list(margin = min(min(abs(b[active])) * 10, 1 - max(score[!active]) / lambda), beta = b)
}

# Of the shares `steps` of the largest useful tuning constant, the one whose fit has the widest
# margin: list(lambda, selected SNPs, margin).
clearest_lambda <- function(x, y, family, steps, least) {
  candidates <- max(abs(crossprod(x, y - mean(y)))) * steps
  margins <- sapply(candidates, function(l) margin_of(x, y, family, l, least)$margin)
  lambda <- candidates[which.max(margins)]
  list(lambda = lambda, selected = which(margin_of(x, y, family, lambda, least)$beta != 0), margin = max(margins))
}
