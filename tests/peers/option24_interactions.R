# Reference values from R for the pairwise interaction tests of the SNP association option.
#
# Regenerate from the repository root with
#     Rscript tests/peers/option24_interactions.R tests/data/marker_scan/pairwise_reference.tsv \
#         tests/data/option24_pairwise
#
# Part 1 (the unit tests) writes the first file; part 2 (the end-to-end runs) writes a study of
# the program's files into the folder named second, with its reference.tsv (see part 2).
#
# A study of unrelated persons with a sex predictor and four SNPs (scores -1, 0, +1, no missing
# genotype), a quantitative trait and a case-control trait, both with a SNP1 x SNP2 interaction.
# Fields are separated by tabs (numbers as %.17g); lines starting with '#' are comments:
#     person  female  snp1 .. snp4  y_linear  y_case       one person, in order (female 1 or 0)
#     pair    FAMILY  B  S  p_f_or_rao  p_lrt  c1 c2 c3 c4  base B (1 sex, 2.. SNPs), partner S
# For FAMILY linear: p = the F test of anova(lm(y ~ b + s), lm(y ~ b * s)) (p_lrt repeats it);
# for logistic: the Rao score and the likelihood-ratio p-values of glm(y ~ b + s) against
# glm(y ~ b * s). c1..c4 = coef of the full model: intercept, b, s, b:s.
args <- commandArgs(trailingOnly = TRUE)
path <- if (length(args) >= 1) args[1] else "tests/data/marker_scan/pairwise_reference.tsv"
study_folder <- if (length(args) >= 2) args[2] else "tests/data/option24_pairwise"

set.seed(20261214)
n <- 80
female <- rbinom(n, 1, 0.5)
snp <- function(q) sample(c(-1, 0, 1), n, replace = TRUE, prob = c((1 - q)^2, 2 * q * (1 - q), q^2))
g <- cbind(snp(0.4), snp(0.35), snp(0.3), snp(0.45))
sex <- ifelse(female == 1, 1, -1)
predictors <- cbind(sex, g)
y_linear <- 0.4 * g[, 1] + 0.3 * g[, 2] + 0.9 * g[, 1] * g[, 2] + 0.2 * sex + rnorm(n)
y_case <- rbinom(n, 1, plogis(-0.1 + 0.5 * g[, 1] + 0.3 * g[, 2] + 1.2 * g[, 1] * g[, 2]))

lines <- c(sprintf("# Computed by tests/peers/option24_interactions.R with %s.", R.version.string))
emit <- function(fields) lines <<- c(lines, paste(fields, collapse = "\t"))
num <- function(v) {
  stopifnot(all(is.finite(v)))
  sprintf("%.17g", v)
}
for (i in seq_len(n)) emit(c("person", num(c(female[i], g[i, ], y_linear[i], y_case[i]))))

tight <- glm.control(epsilon = 1e-14, maxit = 100)
for (bi in 1:5) {
  for (si in 1:5) {
    if (bi == si) next
    b <- predictors[, bi]
    s <- predictors[, si]
    reduced <- lm(y_linear ~ b + s)
    full <- lm(y_linear ~ b * s)
    p <- anova(reduced, full)[2, "Pr(>F)"]
    emit(c("pair", "linear", bi, si, num(c(p, p, coef(full)))))
    reduced <- glm(y_case ~ b + s, family = binomial, control = tight)
    full <- glm(y_case ~ b * s, family = binomial, control = tight)
    rao <- anova(reduced, full, test = "Rao")[2, "Pr(>Chi)"]
    lrt <- anova(reduced, full, test = "LRT")[2, "Pr(>Chi)"]
    emit(c("pair", "logistic", bi, si, num(c(rao, lrt, coef(full)))))
  }
}
dir.create(dirname(path), showWarnings = FALSE, recursive = TRUE)
writeLines(lines, path)

# ---- Part 2: the study of the end-to-end runs ----------------------------------------------
#
# 120 unrelated persons, 12 autosomal SNPs without missing genotypes (SNP03 and SNP07 interact on
# both traits), a quantitative trait Y (written with two decimals) and a case-control trait CASE.
# Files: study.ped (pedigree, person, no parents, sex, no twin, Y, CASE), study.def, study.snpdef,
# study.bed (PLINK's SNP-major layout, the program's unphased layout), and reference.tsv with
#     pair  FAMILY  BASE  PARTNER  p_f_or_rao  p_lrt  c1 c2 c3 c4
# for every ordered pair of the predictors Sex, SNP01 .. SNP12, as in part 1 (Y for linear, CASE
# for logistic).
set.seed(24106)
n <- 120
snps <- 12
snp_names <- sprintf("SNP%02d", seq_len(snps))
male <- rbinom(n, 1, 0.5) == 1
q <- runif(snps, 0.2, 0.5)
codes <- sapply(q, function(f) rbinom(n, 2, f))  # copies of allele 2, persons by SNPs
score <- codes - 1
sex <- ifelse(male, -1, 1)
y <- round(0.4 * score[, 3] + 0.3 * score[, 7] + 0.8 * score[, 3] * score[, 7] + 0.3 * sex + rnorm(n), 2)
case <- rbinom(n, 1, plogis(-0.2 + 0.6 * score[, 3] + 0.4 * score[, 7] + 1.5 * score[, 3] * score[, 7]))

dir.create(study_folder, showWarnings = FALSE, recursive = TRUE)
file_in <- function(name) file.path(study_folder, name)
ids <- sprintf("Q%03d", seq_len(n))
writeLines(sprintf("%-8s %-8s . . %s . %6.2f %d", ids, ids, ifelse(male, "M", "F"), y, case), file_in("study.ped"))
writeLines(c("! The pairwise interaction study: two traits, no factor.", "[VARIABLES]", "Y", "CASE, 0, 1"),
           file_in("study.def"))
writeLines(c(sprintf("%8.2f  = FILE FORMAT VERSION NUMBER.", 2.4), sprintf("%8d  = NUMBER OF SNPS LISTED HERE.", snps),
             sprintf("%-16s %-8s %10d %-4s %-4s", snp_names, "1", 1000 * seq_len(snps), "A", "G")),
         file_in("study.snpdef"))
field <- c(0L, 2L, 3L)  # two-bit field of code 0, 1, 2 (PLINK: 00 hom. allele 1, 10 het., 11 hom. allele 2)
bed <- as.raw(c(0x6C, 0x1B, 0x01))
for (k in seq_len(snps)) {
  bytes <- integer(ceiling(n / 4))
  for (i in seq_len(n)) {
    b <- (i - 1) %/% 4 + 1
    bytes[b] <- bitwOr(bytes[b], bitwShiftL(field[codes[i, k] + 1], 2 * ((i - 1) %% 4)))
  }
  bed <- c(bed, as.raw(bytes))
}
writeBin(bed, file_in("study.bed"))

lines <- c(sprintf("# Computed by tests/peers/option24_interactions.R with %s.", R.version.string))
predictors <- cbind(sex, score)
names <- c("Sex", snp_names)
for (bi in seq_along(names)) {
  for (si in seq_along(names)) {
    if (bi == si) next
    b <- predictors[, bi]
    s <- predictors[, si]
    full <- lm(y ~ b * s)
    p <- anova(lm(y ~ b + s), full)[2, "Pr(>F)"]
    emit(c("pair", "linear", names[bi], names[si], num(c(p, p, coef(full)))))
    reduced <- glm(case ~ b + s, family = binomial, control = tight)
    full <- glm(case ~ b * s, family = binomial, control = tight)
    rao <- anova(reduced, full, test = "Rao")[2, "Pr(>Chi)"]
    lrt <- anova(reduced, full, test = "LRT")[2, "Pr(>Chi)"]
    emit(c("pair", "logistic", names[bi], names[si], num(c(rao, lrt, coef(full)))))
  }
}
writeLines(lines, file_in("reference.tsv"))
