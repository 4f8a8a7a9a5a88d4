# Reference values from R for the prob_dists unit test.
#
# Regenerate with the Python script, which runs this one after writing the scipy table:
#     /usr/bin/python3 tests/peers/prob_dists_reference.py
# or alone (from the repository root):
#     Rscript tests/peers/prob_dists_reference.R tests/data/prob_dists/r_reference.tsv
#
# Line format: function name, its arguments in the order the C++ function takes them, and the
# expected value, separated by tabs. Lines starting with '#' are comments.
args <- commandArgs(trailingOnly = TRUE)
path <- if (length(args) >= 1) args[1] else "tests/data/prob_dists/r_reference.tsv"

lines <- character(0)
add <- function(name, fargs, value) {
  stopifnot(is.finite(value))
  lines <<- c(lines, paste(c(name, sprintf("%.17g", fargs), sprintf("%.17g", value)), collapse = "\t"))
}

# Incomplete gamma P and Q: (a, x).
for (a in c(0.5, 1, 2.5, 5, 12, 30, 60)) {
  for (f in c(0.05, 0.3, 0.8, 1, 1.3, 2, 3, 5)) {
    x <- a * f
    add("gamma", c(a, x), pgamma(x, a))
    add("gamma_tail", c(a, x), pgamma(x, a, lower.tail = FALSE))
  }
}
# Far upper tails.
for (ax in list(c(1, 100), c(0.5, 200), c(3, 50), c(10, 80), c(2.5, 400), c(60, 250))) {
  add("gamma_tail", ax, pgamma(ax[2], ax[1], lower.tail = FALSE))
}
# gamma_dist(shape, scale, x).
for (s in list(c(0.5, 1, 0.2), c(1, 2, 3), c(2.5, 0.5, 1), c(7, 3, 15), c(30, 0.1, 2.7), c(0.8, 4, 12))) {
  add("gamma_dist", s, pgamma(s[3], s[1], scale = s[2]))
}
# Chi-square: (x, df).
for (df in c(1, 2, 3, 5, 10, 30, 100)) {
  for (f in c(0.02, 0.2, 0.6, 1, 1.5, 2.5, 4)) {
    x <- df * f
    add("chisquare", c(x, df), pchisq(x, df))
    add("chisquare_tail", c(x, df), pchisq(x, df, lower.tail = FALSE))
  }
}
for (xd in list(c(100, 1), c(200, 3), c(500, 10), c(3.841458821, 1), c(90, 2))) {
  add("chisquare_tail", xd, pchisq(xd[1], xd[2], lower.tail = FALSE))
}
# F: fdist(m, n, x) with m numerator and n denominator degrees of freedom.
for (mn in list(c(1, 1), c(1, 10), c(3, 7), c(7, 3), c(10, 20), c(2.5, 4), c(30, 5), c(1, 200))) {
  for (x in c(0.1, 0.5, 1, 2, 5, 20)) {
    add("fdist", c(mn, x), pf(x, mn[1], mn[2]))
    add("fdist_tail", c(mn, x), pf(x, mn[1], mn[2], lower.tail = FALSE))
  }
}
# t: tdist(df, x).
for (df in c(1, 2, 4.7, 10, 30, 100)) {
  for (x in c(-4, -1.5, -0.2, 0.7, 2.1, 6)) add("tdist", c(df, x), pt(x, df))
}
# Quantiles.
for (df in c(1, 2, 3, 5, 10, 30)) {
  for (p in c(0.001, 0.01, 0.05, 0.5, 0.9, 0.95, 0.99, 0.999)) add("inverse_chisquare", c(p, df), qchisq(p, df))
}
# Small quantiles take hundreds of damped steps with one or two degrees of freedom. (With more
# degrees of freedom the density at so small a quantile is tiny, and the absolute accuracy of
# chisquare, about 1e-10, no longer pins the quantile to 1e-8.)
for (df in c(1, 2)) add("inverse_chisquare", c(1e-6, df), qchisq(1e-6, df))
for (p in c(0.01, 0.025, 0.1, 0.3, 0.45, 0.55, 0.8, 0.975, 0.99)) add("probit", p, qnorm(p))
for (p in c(1e-8, 1e-5, 0.001, 0.01, 0.025, 0.1, 0.3, 0.7, 0.9, 0.975, 0.99, 0.999)) {
  add("inverse_standard_normal", p, qnorm(p, lower.tail = FALSE))
}
# Poisson: (mean, k).
for (mean in c(0.5, 2, 7.5, 20, 50)) {
  for (f in c(0, 0.5, 1, 1.5, 2.5)) {
    k <- floor(mean * f)
    add("poisson", c(mean, k), ppois(k, mean))
    add("log_poisson_density", c(mean, k), dpois(k, mean, log = TRUE))
  }
}
# Negative binomial: negative_binomial(p, r, k), log_negative_binomial_density(p, q, r, k).
for (p in c(0.2, 0.5, 0.8)) {
  for (r in c(1, 2.5, 5)) {
    for (k in c(0, 1, 3, 8, 20)) {
      add("negative_binomial", c(p, r, k), pnbinom(k, size = r, prob = p))
      add("log_negative_binomial_density", c(p, 1 - p, r, k), dnbinom(k, size = r, prob = p, log = TRUE))
    }
  }
}
# Binomial: binomial_dist(p, n, k) for k < n, log_binomial_density(p, q, n, k).
for (n in c(1, 5, 10, 30, 100)) {
  for (p in c(0.1, 0.5, 0.73)) {
    for (k in unique(floor(c(0, 0.2, 0.5, 0.8) * n))) {
      add("binomial_dist", c(p, n, k), pbinom(k, n, p))
      add("log_binomial_density", c(p, 1 - p, n, k), dbinom(k, n, p, log = TRUE))
    }
    add("log_binomial_density", c(p, 1 - p, n, n), dbinom(n, n, p, log = TRUE))
  }
}

header <- c(sprintf("# Computed by tests/peers/prob_dists_reference.R with %s.", R.version.string),
            "# function\targuments...\texpected")
writeLines(c(header, lines), path)
cat(sprintf("wrote %d rows to %s\n", length(lines), path))
