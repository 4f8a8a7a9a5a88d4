#!/usr/bin/env Rscript
# Fixture and reference of the inbred-strain score test on one-person pedigrees.
#
# Regenerate (from the repository root; needs only base R):
#     Rscript tests/peers/strain_score_reference.R
#
# Five strains of 4 to 9 members, one trait with a strain effect and one environmental variance.
# With one person per pedigree the null fit is the sample mean with variance RSS0 / n, and the
# score statistic of the strain effects at it is n (RSS0 - RSS1) / RSS0, RSS0 and RSS1 from
# lm(y ~ 1) and lm(y ~ strain). Writes tests/data/strain_score/: strains.def, strains.ped,
# tripled.ped (the first person in three pedigrees of its own), one_person.ctl, tripled.ctl and
# reference.txt. Beside them covariates.def and covariates.ped hold the same persons with the
# covariates X (random), X2 = 2 X (collinear with X), C = 1 (constant, collinear with the grand
# mean) and W (one value per strain, inseparable from the strain effects); reference.txt gains the
# statistics with X in both models (lm(y ~ x), lm(y ~ x + strain)) and of the males alone.
set.seed(20261215)
out <- file.path("tests", "data", "strain_score")
dir.create(out, showWarnings = FALSE, recursive = TRUE)
sizes <- c(6, 4, 9, 5, 7)
strain <- factor(rep(paste0("S", 1:5), sizes), levels = paste0("S", 1:5))
effect <- c(0.8, -0.4, 0.1, 0.5, -1.0)
y <- round(10 + effect[as.integer(strain)] + rnorm(length(strain), sd = 1.3), 4)
n <- length(y)
names <- sprintf("P%03d", seq_len(n))
sex <- rep(c("M", "F"), length.out = n)

writeLines(c("! Five inbred strains, one trait and an untyped marker (tests/peers/strain_score_reference.R).",
             "M1 1 2 0", "1 0.5", "2 0.5", "[FACTORS]", "STRAIN 5", paste0("S", 1:5), "[VARIABLES]", "Y"),
           file.path(out, "strains.def"))
lines <- sprintf("%s %s . . %s . . %s %.4f", names, names, sex, as.character(strain), y)
writeLines(c("! pedigree person father mother sex twin M1 STRAIN Y", lines), file.path(out, "strains.ped"))
first <- sprintf("%s %s . . %s . . %s %.4f", c("P001B", "P001C"), names[1], sex[1], as.character(strain[1]), y[1])
writeLines(c("! strains.ped with its first person in two more pedigrees of their own", lines, first),
           file.path(out, "tripled.ped"))
control <- function(ped, output) {
  c("OPTION            = 20", "MODEL             = 1", "VERBOSE           = NO",
    "LOCUS_FILE        = strains.def", paste0("PEDIGREE_FILE     = ", ped), paste0("OUTPUT_FILE       = ", output),
    "POPULATION_FACTOR = STRAIN", "COVARIANCE_CLASS  = ENVIRONMENTAL", "TRAIT             = Y, GRAND, STRAIN")
}
writeLines(c("! The strains as one-person pedigrees.", control("strains.ped", "one_person.out")),
           file.path(out, "one_person.ctl"))
writeLines(c("! The first person three times.", control("tripled.ped", "tripled.out")),
           file.path(out, "tripled.ctl"))

rss0 <- sum(residuals(lm(y ~ 1))^2)
rss1 <- sum(residuals(lm(y ~ strain))^2)
writeLines(c("# n, mean, null variance RSS0 / n, RSS0, RSS1, statistic n (RSS0 - RSS1) / RSS0",
             sprintf("n %d", n), sprintf("mean %.17g", mean(y)), sprintf("variance %.17g", rss0 / n),
             sprintf("rss0 %.17g", rss0), sprintf("rss1 %.17g", rss1),
             sprintf("statistic %.17g", n * (rss0 - rss1) / rss0)),
           file.path(out, "reference.txt"))

# The covariates, drawn after everything above so that the files above stay as they were.
x <- round(rnorm(n), 3)
w <- c(0.3, 1.1, -0.4, 0.8, 2.0)[as.integer(strain)]
writeLines(c("! The strains of strains.def with covariates (tests/peers/strain_score_reference.R).",
             "M1 1 2 0", "1 0.5", "2 0.5", "[FACTORS]", "STRAIN 5", paste0("S", 1:5), "[VARIABLES]",
             "X", "X2", "C", "W", "Y"),
           file.path(out, "covariates.def"))
writeLines(c("! pedigree person father mother sex twin M1 STRAIN X X2 C W Y",
             sprintf("%s %s . . %s . . %s %.3f %.3f 1 %.1f %.4f", names, names, sex, as.character(strain), x, 2 * x,
                     w, y)),
           file.path(out, "covariates.ped"))
statistic <- function(null, full, values) values * (sum(residuals(null)^2) - sum(residuals(full)^2)) /
  sum(residuals(null)^2)
males <- sex == "M"
write(c(sprintf("statistic_x %.17g", statistic(lm(y ~ x), lm(y ~ x + strain), n)),
        sprintf("statistic_males %.17g",
                statistic(lm(y[males] ~ 1), lm(y[males] ~ strain[males]), sum(males)))),
      file.path(out, "reference.txt"), append = TRUE)
