! Y on the covariate X (in units of 1; the tests append an exponent to its values) and two SNPs,
! s2 untyped in 17 of the 80 persons.
OPTION = 24
MODEL = 1
LOCUS_FILE = study.def
PEDIGREE_FILE = study.ped
SNP_DEF_FILE = study.snpdef
SNP_DATA_FILE = study.bed
TRAIT = Y, GRAND, X
OUTPUT_FILE = covariate.out
SUMMARY_FILE = covariate.sum
PLOT_FILE = covariate.csv
