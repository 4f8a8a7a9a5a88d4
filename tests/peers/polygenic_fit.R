#!/usr/bin/env Rscript
# Maximum-likelihood fits of the simulated families of tests/data/polygenic with base R's optim,
# the reference of the polygenic fit (run once; the output is checked in).
#
# The log-likelihood is the full normal log-density of each family's observed values, summed over
# the families: y_f ~ N(X_f b, Va * K_f + Ve * I) with K_f = 2 * kinship of the family (computed
# here by the recursion over the pedigree, parents first), X_f the intercept and sex (+1 male,
# -1 female). Two traits: the covariance G (x) K_f + E (x) I over the observed values, G and E from
# their Cholesky factors. The t model: the multivariate t log-density of each family with scale
# matrix Va K_f + Ve I and degrees of freedom nu. The mean coefficients are profiled out by
# generalised least squares for the normal models; optim (BFGS, reltol 1e-15, restarted until the
# optimum stays) maximises over the rest; L-BFGS-B keeps Va >= 0 for the trait whose additive
# variance has its maximum on that bound. Standard errors come from optimHess, the numerical
# Hessian of the full log-likelihood at the optimum (Va fixed at its bound when it is there).
#
# Writes tests/data/polygenic/polygenic_fit_reference.txt, lines "case quantity values":
#   n (observed values), loglik, estimates and se in the order b0 b_sex Va Ve [nu],
#   and for two traits only n and loglik.
# Run: Rscript tests/peers/polygenic_fit.R
args <- commandArgs(trailingOnly = FALSE)
here <- dirname(normalizePath(sub("--file=", "", args[grep("--file=", args)])))
data <- file.path(here, "..", "data", "polygenic")

ped <- read.table(file.path(data, "polygenic.ped"), comment.char = "!", na.strings = ".",
                  colClasses = c(rep("character", 7), rep("numeric", 4)),
                  col.names = c("ped", "id", "fa", "mo", "sex", "twin", "M1", "Y1", "Y2", "Y3", "Y4"))
sex <- ifelse(ped$sex == "M", 1, -1)
families <- split(seq_len(nrow(ped)), factor(ped$ped, levels = unique(ped$ped)))

source(file.path(here, "pedigree_peers.R"))
kinship <- lapply(families, function(rows) twice_kinship(ped, rows))

# The observed values of one trait per family: y, X and K.
blocks <- function(trait) {
  out <- list()
  for (k in seq_along(families)) {
    rows <- families[[k]]
    y <- ped[[trait]][rows]
    obs <- !is.na(y)
    if (!any(obs)) next
    out[[length(out) + 1]] <- list(y = y[obs], X = cbind(1, sex[rows][obs]),
                                   K = kinship[[k]][obs, obs, drop = FALSE])
  }
  out
}

normal_loglik <- function(b, V, y, X) {
  ch <- chol(V)
  r <- backsolve(ch, y - X %*% b, transpose = TRUE)
  -0.5 * (length(y) * log(2 * pi) + 2 * sum(log(diag(ch))) + sum(r^2))
}

# Generalised least squares of b for the covariance of each block.
gls <- function(bl, cov) {
  A <- 0; v <- 0
  for (k in seq_along(bl)) {
    Vi <- chol2inv(chol(cov(k)))
    A <- A + t(bl[[k]]$X) %*% Vi %*% bl[[k]]$X
    v <- v + t(bl[[k]]$X) %*% Vi %*% bl[[k]]$y
  }
  solve(A, v)
}

one_trait_loglik <- function(bl, b, va, ve) {
  s <- 0
  for (B in bl) s <- s + normal_loglik(b, va * B$K + ve * diag(nrow(B$K)), B$y, B$X)
  s
}

profile_one <- function(bl, va, ve) {
  b <- gls(bl, function(k) va * bl[[k]]$K + ve * diag(nrow(bl[[k]]$K)))
  list(b = b, loglik = one_trait_loglik(bl, b, va, ve))
}

polish <- function(par, fn, method = "BFGS", ...) {
  control <- if (method == "L-BFGS-B") list(fnscale = -1, maxit = 5000, factr = 1, pgtol = 0)
             else list(fnscale = -1, reltol = 1e-15, maxit = 5000)
  best <- optim(par, fn, method = method, control = control, ...)
  repeat {
    again <- optim(best$par, fn, method = method, control = control, ...)
    if (again$value <= best$value + 1e-12) break
    best <- again
  }
  best
}

lines <- character()
emit <- function(case, what, values) {
  lines <<- c(lines, paste(case, what, paste(sprintf("%.12g", values), collapse = " ")))
}

fit_one_trait <- function(case, trait, bounded) {
  bl <- blocks(trait)
  n <- sum(sapply(bl, function(B) length(B$y)))
  v0 <- var(unlist(lapply(bl, function(B) B$y)))
  if (bounded) {
    opt <- polish(c(v0 / 2, v0 / 2), function(p) profile_one(bl, p[1], p[2])$loglik,
                  method = "L-BFGS-B", lower = c(0, 1e-6))
    va <- opt$par[1]; ve <- opt$par[2]
  } else {
    opt <- polish(log(c(v0 / 2, v0 / 2)), function(p) profile_one(bl, exp(p[1]), exp(p[2]))$loglik)
    va <- exp(opt$par[1]); ve <- exp(opt$par[2])
  }
  b <- profile_one(bl, va, ve)$b
  est <- c(b, va, ve)
  full <- function(p) one_trait_loglik(bl, p[1:2], p[3], p[4])
  se <- rep(0, 4)
  if (bounded && va == 0) {
    h <- optimHess(est[-3], function(p) full(c(p[1:2], 0, p[3])))
    se[-3] <- sqrt(diag(solve(-h)))
  } else {
    se <- sqrt(diag(solve(-optimHess(est, full))))
  }
  emit(case, "n", n)
  emit(case, "loglik", full(est))
  emit(case, "estimates", est)
  emit(case, "se", se)
}

fit_two_traits <- function(case) {
  bl <- list()
  for (k in seq_along(families)) {
    rows <- families[[k]]
    Y <- cbind(ped$Y1[rows], ped$Y2[rows])
    obs <- !is.na(Y)
    if (!any(obs)) next
    which_trait <- col(Y)[obs]
    who <- row(Y)[obs]
    X <- cbind(which_trait == 1, (which_trait == 1) * sex[rows][who],
               which_trait == 2, (which_trait == 2) * sex[rows][who]) * 1
    bl[[length(bl) + 1]] <- list(y = Y[obs], X = X, K = kinship[[k]][who, who, drop = FALSE],
                                 same = outer(who, who, "=="), t1 = which_trait)
  }
  n <- sum(sapply(bl, function(B) length(B$y)))
  cov2 <- function(B, G, E) G[B$t1, B$t1] * B$K + E[B$t1, B$t1] * B$same
  factors <- function(p) {
    lg <- matrix(c(p[1], p[2], 0, p[3]), 2); le <- matrix(c(p[4], p[5], 0, p[6]), 2)
    list(G = lg %*% t(lg), E = le %*% t(le))
  }
  loglik2 <- function(p) {
    f <- factors(p)
    b <- gls(bl, function(k) cov2(bl[[k]], f$G, f$E))
    s <- 0
    for (B in bl) s <- s + normal_loglik(b, cov2(B, f$G, f$E), B$y, B$X)
    s
  }
  opt <- polish(c(1.5, 0.5, 1.2, 2, 0.5, 1.8), loglik2)
  emit(case, "n", n)
  emit(case, "loglik", loglik2(opt$par))
}

fit_t_model <- function(case, trait) {
  bl <- blocks(trait)
  n <- sum(sapply(bl, function(B) length(B$y)))
  loglik_t <- function(b, va, ve, nu) {
    s <- 0
    for (B in bl) {
      m <- length(B$y)
      ch <- chol(va * B$K + ve * diag(m))
      r <- backsolve(ch, B$y - B$X %*% b, transpose = TRUE)
      s <- s + lgamma((nu + m) / 2) - lgamma(nu / 2) - m / 2 * log(nu * pi) - sum(log(diag(ch))) -
        (nu + m) / 2 * log(1 + sum(r^2) / nu)
    }
    s
  }
  start <- profile_one(bl, 2, 4)$b
  opt <- polish(c(start, log(2), log(4), log(6)),
                function(p) loglik_t(p[1:2], exp(p[3]), exp(p[4]), 2 + exp(p[5])))
  est <- c(opt$par[1:2], exp(opt$par[3:4]), 2 + exp(opt$par[5]))
  full <- function(p) loglik_t(p[1:2], p[3], p[4], p[5])
  emit(case, "n", n)
  emit(case, "loglik", full(est))
  emit(case, "estimates", est)
  emit(case, "se", sqrt(diag(solve(-optimHess(est, full)))))
}

fit_one_trait("one_trait", "Y1", FALSE)
fit_one_trait("bound", "Y3", TRUE)
fit_two_traits("two_traits")
fit_t_model("t_model", "Y4")
writeLines(c("# Written by tests/peers/polygenic_fit.R: case quantity values (b0 b_sex Va Ve [nu]).", lines),
           file.path(data, "polygenic_fit_reference.txt"))
