# Reference of the option-24 marginal tests on the studies of tests/peers/option24_fixture.py.
# For every SNP and dominance coding (0: scores -1/0/+1, 1: -1/-1/+1, 2: -1/+1/+1 for 0, 1, 2
# copies of allele 2; persons with a missing genotype dropped):
#   qt: slope and standard error of lm(y ~ x) and the F-test p-value of anova(lm(y ~ 1), lm(y ~ x));
#   cc: the score statistic and p-value of anova(glm0, glm1, test = "Rao") and the likelihood-ratio
#       p-value (test = "LRT") of the logistic models, with the slope and standard error of glm1.
# NA where the coding leaves x constant. Writes tests/data/snp/option24/{qt,cc}_marginal.txt.
# Run: Rscript tests/peers/option24_marginal.R
args <- commandArgs(trailingOnly = FALSE)
script <- sub("--file=", "", args[grep("--file=", args)])
dir <- file.path(dirname(normalizePath(script)), "..", "data", "snp", "option24")

codings <- list(c(-1, 0, 1), c(-1, -1, 1), c(-1, 1, 1))

reference <- function(name, logistic) {
  ped <- read.table(file.path(dir, paste0(name, ".ped")), colClasses = "character")
  y <- as.numeric(ped[[7]])
  codes <- as.matrix(read.table(file.path(dir, paste0(name, ".codes")), na.strings = "NA"))
  rows <- list()
  for (s in seq_len(nrow(codes))) {
    for (m in 0:2) {
      g <- codes[s, ]
      keep <- !is.na(g)
      x <- codings[[m + 1]][g[keep] + 1]
      yy <- y[keep]
      out <- c(s, m, NA, NA, NA, NA, NA)
      if (length(unique(x)) > 1) {
        if (!logistic) {
          f0 <- lm(yy ~ 1)
          f1 <- lm(yy ~ x)
          co <- summary(f1)$coefficients
          out[3:5] <- c(co[2, 1], co[2, 2], anova(f0, f1)[["Pr(>F)"]][2])
        } else {
          g0 <- glm(yy ~ 1, family = binomial, control = glm.control(epsilon = 1e-14, maxit = 100))
          g1 <- glm(yy ~ x, family = binomial, control = glm.control(epsilon = 1e-14, maxit = 100))
          co <- summary(g1)$coefficients
          rao <- anova(g0, g1, test = "Rao")
          out[3:7] <- c(co[2, 1], co[2, 2], rao[["Pr(>Chi)"]][2], anova(g0, g1, test = "LRT")[["Pr(>Chi)"]][2],
                        rao[["Rao"]][2])
        }
      }
      rows[[length(rows) + 1]] <- out
    }
  }
  table <- do.call(rbind, rows)
  colnames(table) <- c("snp", "model", "slope", "se", if (logistic) "score_p" else "f_p", "lrt_p", "score")
  write.table(format(as.data.frame(table), digits = 17), file.path(dir, paste0(name, "_marginal.txt")),
              quote = FALSE, row.names = FALSE)
}

reference("qt", FALSE)
reference("cc", TRUE)
