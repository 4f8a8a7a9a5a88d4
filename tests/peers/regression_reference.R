# Reference values from R for the regression and predictor-test unit tests.
#
# Regenerate from the repository root with
#     Rscript tests/peers/regression_reference.R tests/data/regression/r_reference.tsv
#
# The file holds the fixture designs and what R computes on them, one item per line, fields
# separated by tabs (numbers as %.17g); lines starting with '#' are comments:
#     design  NAME  n  p               a design of n observations and p predictors (column 1 = 1)
#     row     NAME  y  x1 .. xp        its observations, in order
#     KEY     NAME  values...          a result on that design (keys below)
args <- commandArgs(trailingOnly = TRUE)
path <- if (length(args) >= 1) args[1] else "tests/data/regression/r_reference.tsv"

lines <- c(sprintf("# Computed by tests/peers/regression_reference.R with %s.", R.version.string))
emit <- function(key, name, values) {
  stopifnot(all(is.finite(values)))
  lines <<- c(lines, paste(c(key, name, sprintf("%.17g", values)), collapse = "\t"))
}
designs <- list()
add_design <- function(name, x, y) {
  designs[[name]] <<- list(x = x, y = y)
  emit("design", name, c(nrow(x), ncol(x)))
  for (j in seq_len(nrow(x))) emit("row", name, c(y[j], x[j, ]))
}
tight <- glm.control(epsilon = 1e-14, maxit = 100)
frame <- function(d) {
  f <- as.data.frame(d$x)
  names(f) <- paste0("c", seq_len(ncol(d$x)))
  f$y <- d$y
  f
}
snp <- function(n, q) sample(c(-1, 0, 1), n, replace = TRUE, prob = c((1 - q)^2, 2 * q * (1 - q), q^2))

set.seed(20240518)

# Quantitative responses.
n <- 40
x <- cbind(1, rnorm(n), snp(n, 0.3), runif(n, -2, 2))
add_design("linear", x, drop(x %*% c(1, 0.5, -0.3, 0.05)) + rnorm(n))
n <- 60
x <- cbind(1, snp(n, 0.25))
add_design("snp_quantitative", x, 2 + 0.4 * x[, 2] + rnorm(n, sd = 1.5))
n <- 35
x <- cbind(1, rgamma(n, 2) * 10)
add_design("continuous", x, 100 + 0.8 * x[, 2] + rnorm(n, sd = 4))

# Binary responses.
binary <- function(x, beta) rbinom(nrow(x), 1, plogis(drop(x %*% beta)))
n <- 150
x <- cbind(1, rnorm(n), snp(n, 0.35))
add_design("logistic", x, binary(x, c(-0.4, 0.8, 0.5)))
n <- 300
x <- cbind(1, rnorm(n), snp(n, 0.2), rnorm(n), runif(n))
add_design("logistic_wide", x, binary(x, c(-1, 0.6, 0.4, 0.02, -0.5)))
n <- 200
x <- cbind(1, snp(n, 0.3))
add_design("snp_binary", x, binary(x, c(-0.8, 0.45)))
# Column 3 varies only within the group marked by column 2, on a scale of 1e-4 around 0.01, and
# carries a large coefficient that column 2 offsets: without column 2 every observation of the
# group starts far into the clamped range, and the information of that refit cannot be solved.
u <- c(rep(0, 80), seq(-1, 1, length.out = 40))
x <- cbind(1, rep(c(0, 1), c(80, 40)), c(rep(0, 80), 0.01 + 1e-4 * u[81:120]), rnorm(120))
add_design("partial", x, rbinom(120, 1, plogis(ifelse(x[, 2] == 1, 3 * u, -0.7) + 0.8 * x[, 4])))

# Multiple linear regression: coefficients and residual sum of squares.
for (name in c("linear", "snp_quantitative", "continuous")) {
  fit <- lm(y ~ 0 + ., data = frame(designs[[name]]))
  emit("lm_coef", name, coef(fit))
  emit("lm_rss", name, sum(residuals(fit)^2))
}
# Multiple logistic regression: coefficients, fitted probabilities' residuals and log-likelihood.
for (name in c("logistic", "logistic_wide", "snp_binary")) {
  fit <- glm(y ~ 0 + ., family = binomial, data = frame(designs[[name]]), control = tight)
  emit("glm_coef", name, coef(fit))
  emit("glm_residual", name, designs[[name]]$y - fitted(fit))
  emit("glm_loglik", name, as.numeric(logLik(fit)))
}
# Simple linear regression of y on column 2: slope and its standard error.
for (name in c("snp_quantitative", "continuous", "linear")) {
  d <- designs[[name]]
  s <- summary(lm(y ~ x, data = data.frame(x = d$x[, 2], y = d$y)))$coefficients
  emit("slr", name, c(s["x", "Estimate"], s["x", "Std. Error"]))
}
# Simple logistic regression of y on column 2: slope from glm.
for (name in c("snp_binary", "logistic")) {
  d <- designs[[name]]
  fit <- glm(y ~ x, family = binomial, data = data.frame(x = d$x[, 2], y = d$y), control = tight)
  emit("glm_slope", name, coef(fit)[["x"]])
}
# The simple logistic iteration as the fitter runs it, transcribed: intercept from logit(mean y),
# slope from 0, stop when the log-likelihood moves by at most 1e-4; se and log-likelihood are
# those of the coefficients before the last update.
for (name in c("snp_binary", "logistic")) {
  d <- designs[[name]]
  x <- d$x[, 2]
  y <- d$y
  a <- qlogis(mean(y))
  b <- 0
  previous <- 0
  for (t in 1:10) {
    pi <- plogis(a + b * x)
    r <- y - pi
    w <- pi * (1 - pi)
    ll <- sum(ifelse(r > 0, log(pi), log(1 - pi)))
    sw <- sum(w); sxw <- sum(x * w); sxxw <- sum(x * x * w); sr <- sum(r); sxr <- sum(x * r)
    det <- sxxw * sw - sxw^2
    a <- a + (sxxw * sr - sxw * sxr) / det
    b <- b + (sw * sxr - sxw * sr) / det
    if (t > 1 && abs(ll - previous) <= 1e-4) break
    previous <- ll
  }
  emit("simple_logistic_iteration", name, c(a, ll, b, sqrt(sw / det), t))
}
# Score statistic of column 2 at (logit of the mean, 0).
for (name in c("snp_binary", "logistic")) {
  d <- designs[[name]]
  f <- data.frame(x = d$x[, 2], y = d$y)
  a <- anova(glm(y ~ 1, binomial, data = f, control = tight), glm(y ~ x, binomial, data = f, control = tight),
             test = "Rao")
  emit("rao", name, a$Rao[2])
}
# Leave-one-out tests of columns 2..p.
for (name in c("linear", "snp_quantitative")) {
  t <- drop1(lm(y ~ 0 + ., data = frame(designs[[name]])), test = "F")
  emit("drop1_f", name, t[["Pr(>F)"]][-(1:2)])
}
for (name in c("logistic", "logistic_wide", "partial")) {
  t <- drop1(glm(y ~ 0 + ., family = binomial, data = frame(designs[[name]]), control = tight), test = "LRT")
  emit("drop1_lrt", name, t[["Pr(>Chi)"]][-(1:2)])
}

writeLines(lines, path)
