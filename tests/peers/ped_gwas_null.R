#!/usr/bin/env Rscript
# Maximum-likelihood fit of the pedigree GWAS null model on the fixture of tests/data/ped_gwas
# (written by tests/peers/ped_gwas_fixture.py), with base R's optim; run once, output checked in.
#
# The persons typed at the SNPs (factor TYPED = YES) with a trait value are observed. Per family
# y_f ~ N(X_f b, Va * K_f + Ve * I) with K_f = 2 * kinship (the recursion over the pedigree file,
# parents first, the untyped parents included), X_f the intercept and sex (+1 male, -1 female).
# The log-likelihood is the full normal log-density (the 2 pi term included), b is profiled out by
# generalised least squares, and optim (BFGS on log Va, log Ve, reltol 1e-12, restarted until the
# optimum stays) maximises over the variances.
#
# Writes tests/data/ped_gwas/null_reference.txt, lines "quantity values":
#   n (observed values), loglik, estimates b0 b_sex Va Ve.
# Run: Rscript tests/peers/ped_gwas_null.R (tests/peers/ped_gwas_score.R sources it)
args <- commandArgs(trailingOnly = FALSE)
here <- dirname(normalizePath(sub("--file=", "", args[grep("--file=", args)])))
data <- file.path(here, "..", "data", "ped_gwas")

ped <- read.table(file.path(data, "ped.ped"), na.strings = ".",
                  colClasses = c(rep("character", 7), "numeric"),
                  col.names = c("ped", "id", "fa", "mo", "sex", "twin", "typed", "y"))
sex <- ifelse(ped$sex == "M", 1, -1)
families <- split(seq_len(nrow(ped)), factor(ped$ped, levels = unique(ped$ped)))

source(file.path(here, "pedigree_peers.R"))

blocks <- list()
for (rows in families) {
  K <- twice_kinship(ped, rows)
  obs <- ped$typed[rows] == "YES" & !is.na(ped$y[rows])
  if (!any(obs)) next
  blocks[[length(blocks) + 1]] <- list(y = ped$y[rows][obs], X = cbind(1, sex[rows][obs]),
                                       K = K[obs, obs, drop = FALSE], rows = rows[obs])
}

normal_loglik <- function(b, V, y, X) {
  ch <- chol(V)
  r <- backsolve(ch, y - X %*% b, transpose = TRUE)
  -0.5 * (length(y) * log(2 * pi) + 2 * sum(log(diag(ch))) + sum(r^2))
}
covariance <- function(B, va, ve) va * B$K + ve * diag(nrow(B$K))
gls <- function(va, ve) {
  A <- 0; v <- 0
  for (B in blocks) {
    Vi <- chol2inv(chol(covariance(B, va, ve)))
    A <- A + t(B$X) %*% Vi %*% B$X
    v <- v + t(B$X) %*% Vi %*% B$y
  }
  solve(A, v)
}
loglik <- function(b, va, ve) {
  s <- 0
  for (B in blocks) s <- s + normal_loglik(b, covariance(B, va, ve), B$y, B$X)
  s
}
profiled <- function(p) loglik(gls(exp(p[1]), exp(p[2])), exp(p[1]), exp(p[2]))

v0 <- var(unlist(lapply(blocks, function(B) B$y)))
control <- list(fnscale = -1, reltol = 1e-12, maxit = 5000)
# BFGS from `start`, restarted until the optimum stays.
maximise <- function(start) {
  best <- optim(start, profiled, method = "BFGS", control = control)
  repeat {
    again <- optim(best$par, profiled, method = "BFGS", control = control)
    if (again$value <= best$value + 1e-12) return(best)
    best <- again
  }
}
best <- maximise(log(c(v0 / 2, v0 / 2)))
va <- exp(best$par[1]); ve <- exp(best$par[2])
b <- gls(va, ve)
n <- sum(sapply(blocks, function(B) length(B$y)))
emit <- function(what, values) paste(what, paste(sprintf("%.12g", values), collapse = " "))
writeLines(c("# Written by tests/peers/ped_gwas_null.R: quantity values (b0 b_sex Va Ve).",
             emit("n", n), emit("loglik", loglik(b, va, ve)), emit("estimates", c(b, va, ve))),
           file.path(data, "null_reference.txt"))
