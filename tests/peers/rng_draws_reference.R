# Reference draws of R's Wichmann-Hill generator for the rng_draws unit test.
#
# Regenerate (from the repository root; needs the Debian r-base-core package):
#     Rscript tests/peers/rng_draws_reference.R
#
# For each seed triple it writes tests/data/rng_draws/wichmann_hill_<s1>_<s2>_<s3>.txt: the first
# 1000 uniforms from those seeds, one per line as "%.17g", then a line "seeds a b c" with the
# seeds after the last draw. For one triple this is the same as
#     Rscript -e 'RNGkind("Wichmann-Hill"); s <- .Random.seed; s[2:4] <- c(1L, 2L, 3L);
#                 .Random.seed <<- s; cat(sprintf("%.17g", runif(1000)), sep = "\n");
#                 print(.Random.seed[2:4])'
args <- commandArgs(trailingOnly = TRUE)
dir <- if (length(args) >= 1) args[1] else "tests/data/rng_draws"

triples <- list(c(1L, 2L, 3L), c(12345L, 23456L, 30000L), c(30268L, 30306L, 30322L),
                c(177L, 176L, 178L), c(4711L, 1L, 29999L))
RNGkind("Wichmann-Hill")
for (t in triples) {
  s <- .Random.seed
  s[2:4] <- t
  .Random.seed <<- s
  u <- runif(1000)
  after <- .Random.seed[2:4]
  path <- file.path(dir, sprintf("wichmann_hill_%d_%d_%d.txt", t[1], t[2], t[3]))
  writeLines(c(sprintf("%.17g", u), sprintf("seeds %d %d %d", after[1], after[2], after[3])), path)
  cat(sprintf("wrote %s\n", path))
}
