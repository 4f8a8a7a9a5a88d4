! Pairwise interactions within the base set of the grand mean and the three best lasso predictors of Y.
OPTION              = 24
MODEL               = 1
LOCUS_FILE          = study.def
PEDIGREE_FILE       = study.ped
SNP_DEF_FILE        = study.snpdef
SNP_DATA_FILE       = study.bed
TRAIT               = Y, GRAND, SEX
PAIRWISE_ANALYSIS   = BASEBASE
BASE_SET            = LASSO, 4
OUTPUT_FILE         = lasso_within.out
PLOT_FILE           = lasso_within.csv
VERBOSE             = 0
