# Routines shared by the R peers of the pedigree fits (sourced).

# 2 x the kinship matrix of the persons `rows` of the data frame `ped` (columns id, fa, mo; one
# pedigree, parents first), by the recursion over the pedigree.
twice_kinship <- function(ped, rows) {
  ids <- ped$id[rows]
  n <- length(rows)
  phi <- matrix(0, n, n)
  for (j in seq_len(n)) {
    f <- match(ped$fa[rows[j]], ids)
    m <- match(ped$mo[rows[j]], ids)
    if (is.na(f)) {
      phi[j, j] <- 0.5
    } else {
      phi[j, j] <- 0.5 * (1 + phi[f, m])
      if (j > 1) for (i in 1:(j - 1)) phi[i, j] <- phi[j, i] <- 0.5 * (phi[i, f] + phi[i, m])
    }
  }
  2 * phi
}

# The genotype scores (copies of .bim allele 2 minus one; NA missing) of a PLINK SNP-major .bed
# with `people` persons and `snps` SNPs: a people x snps matrix.
bed_scores <- function(path, people, snps) {
  width <- ceiling(people / 4)
  bits <- as.integer(readBin(path, "raw", 3 + width * snps)[-(1:3)])
  # PLINK pairs: 0 allele-1 homozygote, 2 heterozygote, 3 allele-2 homozygote, 1 missing.
  score_of <- c(-1, NA, 0, 1)
  sapply(seq_len(snps), function(s) {
    bytes <- bits[(s - 1) * width + seq_len(width)]
    codes <- as.vector(rbind(bytes %% 4, (bytes %/% 4) %% 4, (bytes %/% 16) %% 4, bytes %/% 64))[1:people]
    score_of[codes + 1]
  })
}
