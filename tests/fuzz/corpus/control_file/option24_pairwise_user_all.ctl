! Pairwise interactions of two user-named base predictors against every predictor: Y by ordinary
! regression on sex and the twelve SNPs, codominant.
OPTION              = 24
MODEL               = 1
LOCUS_FILE          = study.def
PEDIGREE_FILE       = study.ped
SNP_DEF_FILE        = study.snpdef
SNP_DATA_FILE       = study.bed
TRAIT               = Y, GRAND, SEX
PAIRWISE_ANALYSIS   = BASE-ALL
BASE_PREDICTOR      = snp03, SNP07
OUTPUT_FILE         = user_all.out
PLOT_FILE           = user_all.csv
VERBOSE             = 0
