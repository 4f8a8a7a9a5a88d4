#!/usr/bin/env Rscript
# The SNP-set kernel score test of the pedigree GWAS on the fixture of tests/data/ped_gwas_kernel
# (tests/peers/ped_gwas_fixture.py with SNP groups, households and singletons.ped), written out
# with whole matrices over all observations; run once, output checked in.
#
# Observed: the persons typed at the SNPs (TYPED = YES). The null model y ~ N(X b, V), X the
# intercept and sex (+1 male, -1 female), V block-diagonal over the pedigrees with
#   AE:     V = Va 2Phi + Ve I
#   AHE:    V = Va 2Phi + Vh H + Ve I   (H = 1 for two persons of one household of a pedigree)
#   SINGLE: V = Ve I on singletons.ped (every person alone in a pedigree)
# is fitted by maximum likelihood (b by generalised least squares, BFGS over the log variances,
# restarted until the optimum stays). Per group of more than 3 SNPs and kernel 1..4, G holds the
# feature rows of the observations (per SNP the kernel's columns of the genotype class times
# sqrt(weight); a missing genotype takes the heterozygote's columns), K = G G', r = y - X b,
# dV_c the derivative of V by the variance of class c, and P = V^-1 - V^-1 X (X'V^-1 X)^-1 X'V^-1
# the projection that accounts for the estimated mean parameters:
#   U = 1/2 (r'P K P r - tr(P K)),            I = 1/2 tr(P K P K),
#   w_c = 1/2 tr(P K P dV_c),                 Ninv_ab = 1/2 tr(P dV_a P dV_b),
#   E = I - w' Ninv^-1 w,
# and the p-value of the quadratic form Q = r'P K P r: with the known null variances Q is
# distributed as sum_i l_i chi-square_1, l the eigenvalues of G'P G (the non-zero ones of P K), of
# mean tr(P K) and variance 4I; Q is standardised by the efficient information instead,
# Q' = tr(P K) + (Q - tr(P K)) sqrt(I/E), and p = P(sum_i l_i chi-square_1 > Q') by the saddlepoint
# approximation of the tail (saddle() below). The exact p of Q with known variances,
# p_exact = P(sum_i l_i chi-square_1 > Q), comes from the numerical inversion of the
# characteristic function (exact_tail() below); both are also given at the values of Q whose p is
# 1e-2, 1e-4 and 1e-6, to compare them in the tail.
# The weight of a SNP is 1/sqrt(4q(1 - q)), q the minor-allele frequency of the typed founders'
# genotypes (1 when q <= 1e-10), the founders of the case's pedigree file.
#
# Writes tests/data/ped_gwas_kernel/kernel_reference.txt, lines "case kernel group U I E p Q trPK
# p_exact" and "case kernel group tail Q1 p_exact1 Q2 p_exact2 Q3 p_exact3", Q1 to Q3 the values
# of Q whose p is 1e-2, 1e-4 and 1e-6, and
# the null estimates as lines "case null b0 b_sex variances..." and N = Ninv^-1 as lines
# "case N" followed by its elements column by column.
# Run: Rscript tests/peers/ped_gwas_kernel.R
args <- commandArgs(trailingOnly = FALSE)
here <- dirname(normalizePath(sub("--file=", "", args[grep("--file=", args)])))
data <- file.path(here, "..", "data", "ped_gwas_kernel")
source(file.path(here, "pedigree_peers.R"))

read_ped <- function(file) {
  read.table(file.path(data, file), na.strings = ".",
             colClasses = c(rep("character", 8), "numeric"),
             col.names = c("ped", "id", "fa", "mo", "sex", "twin", "typed", "house", "y"))
}
fam <- read.table(file.path(data, "ped.fam"), colClasses = "character")
bim <- read.table(file.path(data, "ped.bim"), colClasses = "character")
scores <- bed_scores(file.path(data, "ped.bed"), nrow(fam), nrow(bim))

snpdef <- readLines(file.path(data, "ped.snpdef"))[-(1:2)]
group_of <- sub(".*GROUP=", "", ifelse(grepl("GROUP=", snpdef), snpdef, "GROUP="))
groups <- unique(group_of[group_of != ""])
groups <- groups[sapply(groups, function(g) sum(group_of == g)) > 3]

# The .fam (and .bed) row of each typed person: the typed persons come in .fam order.
slot_of <- function(p) cumsum(p$typed == "YES")

# Weights from the typed founders (persons without a mother) of a pedigree file.
snp_weights <- function(file) {
  p <- read_ped(file)
  founder_rows <- slot_of(p)[is.na(p$mo) & p$typed == "YES"]
  apply(scores[founder_rows, , drop = FALSE], 2, function(g) {
    g <- g[!is.na(g)]
    q <- sum(g + 1) / (2 * length(g))
    q <- min(q, 1 - q)
    if (q > 1e-10) 1 / sqrt(4 * q * (1 - q)) else 1
  })
}

s <- sqrt(0.5)
kernel_rows <- list(
  rbind(c(-0.5, -0.5, s), c(-0.5, 0.5, s), c(0.5, 0.5, s)),
  rbind(c(s, 0), c(s, s), c(0, s)),
  rbind(c(1, 0), c(0.5, 0.5), c(0, 1)),
  rbind(c(-0.5, -0.5), c(-0.5, 0.5), c(0.5, 0.5)))
features <- function(kernel, snps, rows, weight) {
  do.call(cbind, lapply(snps, function(j) {
    g <- scores[rows, j]
    class <- ifelse(is.na(g), 2, g + 2)
    sqrt(weight[j]) * kernel_rows[[kernel]][class, , drop = FALSE]
  }))
}

block_diagonal <- function(mats) {
  n <- sum(sapply(mats, nrow))
  out <- matrix(0, n, n)
  at <- 0
  for (m in mats) {
    k <- nrow(m)
    out[at + seq_len(k), at + seq_len(k)] <- m
    at <- at + k
  }
  out
}

# The observations of a pedigree file and the class matrices named in `classes`.
study <- function(file, classes) {
  p <- read_ped(file)
  families <- split(seq_len(nrow(p)), factor(p$ped, levels = unique(p$ped)))
  parts <- list(); rows <- c(); y <- c(); X <- NULL
  for (f in families) {
    obs <- p$typed[f] == "YES" & !is.na(p$y[f])
    if (!any(obs)) next
    K <- twice_kinship(p, f)[obs, obs, drop = FALSE]
    h <- p$house[f][obs]
    mats <- list(A = K, H = outer(h, h, "==") * 1, E = diag(sum(obs)))
    parts[[length(parts) + 1]] <- mats[classes]
    rows <- c(rows, f[obs])
    y <- c(y, p$y[f][obs])
    X <- rbind(X, cbind(1, ifelse(p$sex[f][obs] == "M", 1, -1)))
  }
  D <- lapply(seq_along(classes), function(c) block_diagonal(lapply(parts, function(m) m[[c]])))
  list(y = y, X = X, D = D, fam_rows = slot_of(p)[rows])
}

null_fit <- function(S) {
  cov_of <- function(v) Reduce(`+`, Map(`*`, v, S$D))
  profile <- function(lv) {
    V <- cov_of(exp(lv))
    ch <- chol(V)
    Vi <- chol2inv(ch)
    b <- solve(t(S$X) %*% Vi %*% S$X, t(S$X) %*% Vi %*% S$y)
    r <- backsolve(ch, S$y - S$X %*% b, transpose = TRUE)
    list(value = -0.5 * (length(S$y) * log(2 * pi) + 2 * sum(log(diag(ch))) + sum(r^2)), b = b)
  }
  control <- list(fnscale = -1, reltol = 1e-14, maxit = 5000)
  f <- function(lv) profile(lv)$value
  best <- optim(rep(log(var(S$y) / length(S$D)), length(S$D)), f, method = "BFGS", control = control)
  repeat {
    again <- optim(best$par, f, method = "BFGS", control = control)
    if (again$value <= best$value + 1e-12) break
    best <- again
  }
  v <- exp(best$par)
  list(v = v, b = profile(best$par)$b, V = cov_of(v))
}

trace_product <- function(A, B) sum(A * t(B))
# P(sum_i lambda_i chi-square_1 > q) by inverting the characteristic function along the vertical
# line through the saddlepoint s0 (K'(s0) = q, K(s) = -1/2 sum log(1 - 2 s lambda)), where the
# integrand is of the size of the tail probability itself, so that it keeps its relative accuracy
# far into the tail: with s = s0 + i t,
#   P = (1/pi) int_0^Inf Re[exp(K(s) - s q) / s] dt            for q above the mean (s0 > 0),
#   P = 1 + (1/pi) int_0^Inf Re[exp(K(s) - s q) / s] dt        for q below it (s0 < 0).
exact_tail <- function(q, lambda) {
  above <- q > sum(lambda)
  range <- if (above) c(0, (1 - 1e-12) / (2 * max(lambda))) else c(-1e6 / min(lambda), 0)
  s0 <- uniroot(function(s) sum(lambda / (1 - 2 * s * lambda)) - q, range, tol = 1e-15)$root
  f <- function(t) sapply(t, function(t) {
    s <- complex(real = s0, imaginary = t)
    Re(exp(-0.5 * sum(log(1 - 2 * s * lambda)) - s * q) / s)
  })
  integral <- integrate(f, 0, Inf, subdivisions = 10000L, rel.tol = 1e-9)$value / pi
  if (above) integral else 1 + integral
}
# P(sum_i lambda_i chi-square_1 > q) by the saddlepoint approximation: s0 with K'(s0) = q,
# r = sign(s0) sqrt(2 (s0 q - K(s0))), v = s0 sqrt(K''(s0)), P = 1 - Phi(r) + phi(r) (1/v - 1/r).
saddle <- function(q, lambda) {
  range <- if (q > sum(lambda)) c(0, (1 - 1e-12) / (2 * max(lambda))) else c(-1e6 / min(lambda), 0)
  s <- uniroot(function(s) sum(lambda / (1 - 2 * s * lambda)) - q, range, tol = 1e-15)$root
  K <- -0.5 * sum(log(1 - 2 * s * lambda))
  r <- sign(s) * sqrt(2 * (s * q - K))
  v <- s * sqrt(sum(2 * lambda^2 / (1 - 2 * s * lambda)^2))
  pnorm(r, lower.tail = FALSE) + dnorm(r) * (1 / v - 1 / r)
}
lines <- "# Written by tests/peers/ped_gwas_kernel.R: case kernel group U I E p Q trPK p_exact; case kernel group tail (Q p_exact) x 3; case null b0 b_sex variances; case N elements."
for (case in list(list("AE", "ped.ped", c("A", "E")), list("AHE", "ped.ped", c("A", "H", "E")),
                  list("SINGLE", "singletons.ped", "E"))) {
  S <- study(case[[2]], case[[3]])
  weight <- snp_weights(case[[2]])
  fit <- null_fit(S)
  lines <- c(lines, paste(case[[1]], "null", paste(sprintf("%.12g", c(fit$b, fit$v)), collapse = " ")))
  Vi <- solve(fit$V)
  ViX <- Vi %*% S$X
  P <- Vi - ViX %*% solve(t(S$X) %*% ViX, t(ViX))
  r <- S$y - S$X %*% fit$b
  PD <- lapply(S$D, function(D) P %*% D)
  Ninv <- 0.5 * outer(seq_along(PD), seq_along(PD), Vectorize(function(a, b) trace_product(PD[[a]], PD[[b]])))
  lines <- c(lines, paste(case[[1]], "N", paste(sprintf("%.12g", solve(Ninv)), collapse = " ")))
  for (kernel in 1:4) for (g in groups) {
    G <- features(kernel, which(group_of == g), S$fam_rows, weight)
    PK <- P %*% G %*% t(G)
    U <- 0.5 * (as.numeric(t(r) %*% PK %*% P %*% r) - sum(diag(PK)))
    I <- 0.5 * trace_product(PK, PK)
    w <- sapply(PD, function(A) 0.5 * trace_product(PK, A))
    E <- I - as.numeric(t(w) %*% solve(Ninv, w))
    Q <- as.numeric(t(r) %*% PK %*% P %*% r)
    mu <- sum(diag(PK))
    lambda <- eigen(t(G) %*% P %*% G, symmetric = TRUE, only.values = TRUE)$values
    lambda <- lambda[lambda > 1e-10 * max(lambda)]
    p_of <- function(q) saddle(mu + (q - mu) * sqrt(I / E), lambda)
    p <- p_of(Q)
    lines <- c(lines, sprintf("%s %d %s %.12g %.12g %.12g %.12g %.12g %.12g %.12g", case[[1]], kernel, g, U, I, E, p,
                              Q, mu, exact_tail(Q, lambda)),
               sprintf("%s %d %s tail %s", case[[1]], kernel, g, paste(sapply(c(1e-2, 1e-4, 1e-6), function(target) {
                 q <- uniroot(function(q) log(p_of(q)) - log(target), c(mu * 1.01, 100 * mu), tol = 1e-12 * mu)$root
                 sprintf("%.12g %.12g", q, exact_tail(q, lambda))
               }), collapse = " ")))
  }
}
writeLines(lines, file.path(data, "kernel_reference.txt"))
