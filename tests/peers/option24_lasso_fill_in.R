# Reference of the SNP association option's lasso selection on SNPs with missing genotypes: the
# selected set of glmnet at a given tuning constant on the genotypes with their missing entries
# filled in once, as the option fills them.
#
# Regenerate from the repository root with
#     Rscript tests/peers/option24_lasso_fill_in.R tests/data/option24/lasso_fill_in_reference.tsv
# (needs the glmnet package, Debian r-cran-glmnet; the tests read only the checked-in file).
#
# The option draws each missing genotype once, at the first fetch of its SNP: the search for the
# tuning constant fetches the SNPs in order, so the draws go SNP by SNP and person by person, two
# uniforms of the run's Wichmann-Hill stream per genotype (R's "Wichmann-Hill" generator is the
# same stream), from the allele-1 frequency, here 0.5 for every SNP: copies of allele 2 are 0
# when both uniforms are at most 0.5, 2 when both are above, else 1. The tuning constants relate
# as tests/peers/lasso_margin.R says.
#
# Lines (tab-separated, numbers as %.17g, '#' starts a comment):
#     design    n  p                          the fixture's size
#     seeds     s1  s2  s3                    the run's seeds
#     row       y_linear  y_case  c1 .. cp    one person: codes 0, 1, 2 (copies of allele 2), 3 missing
#     lambda    FAMILY  value                 the option's tuning constant (n times glmnet's)
#     selected  FAMILY  s1 .. sk              SNPs with a non-zero lasso estimate
source("tests/peers/lasso_margin.R")
args <- commandArgs(trailingOnly = TRUE)
path <- if (length(args) >= 1) args[1] else "tests/data/option24/lasso_fill_in_reference.tsv"
start_lines("tests/peers/option24_lasso_fill_in.R")

set.seed(3224)
n <- 250
p <- 60
maf <- runif(p, 0.1, 0.5)
codes <- sapply(maf, function(q) sample(0:2, n, replace = TRUE, prob = c((1 - q)^2, 2 * q * (1 - q), q^2)))
beta <- numeric(p)
beta[c(2, 7, 19, 33, 41, 52)] <- c(0.5, -0.45, 0.4, 0.35, -0.3, 0.3)
y_linear <- drop(1 + (codes - 1) %*% beta + rnorm(n))
y_case <- rbinom(n, 1, plogis(drop(-0.3 + 2 * (codes - 1) %*% beta)))
missing <- matrix(runif(n * p) < 0.012, n, p)
codes[missing] <- 3L

seeds <- c(1723L, 20881L, 3017L)
RNGkind("Wichmann-Hill")
s <- .Random.seed
s[2:4] <- seeds
.Random.seed <<- s
x <- codes - 1
for (j in seq_len(p)) {
  for (i in seq_len(n)) {
    if (codes[i, j] != 3L) next
    u1 <- runif(1)
    u2 <- runif(1)
    x[i, j] <- (if (u1 <= 0.5 && u2 <= 0.5) 0 else if (u1 > 0.5 && u2 > 0.5) 2 else 1) - 1
  }
}

emit("design", n, p)
emit("seeds", seeds)
for (i in seq_len(n)) emit("row", y_linear[i], y_case[i], codes[i, ])

family_of <- c(linear = "gaussian", logistic = "binomial")
response <- list(linear = y_linear, logistic = y_case)
for (f in names(family_of)) {
  y <- response[[f]]
  # A tuning constant whose selected set stands clear of its edges.
  clear <- clearest_lambda(x, y, family_of[[f]], seq(0.05, 0.50, by = 0.01), 8)
  cat(f, "margin", clear$margin, "selected", clear$selected, "\n")
  emit("lambda", f, clear$lambda)
  emit("selected", f, clear$selected)
}
writeLines(lines, path)
cat("wrote", path, "\n")
