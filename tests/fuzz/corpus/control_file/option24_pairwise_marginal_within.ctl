! Pairwise interactions within the base set of the three best marginal predictors of Y.
OPTION              = 24
MODEL               = 1
LOCUS_FILE          = study.def
PEDIGREE_FILE       = study.ped
SNP_DEF_FILE        = study.snpdef
SNP_DATA_FILE       = study.bed
TRAIT               = Y, GRAND, SEX
PAIRWISE_ANALYSIS   = BASEBASE
BASE_SET            = MARGINAL, 3
OUTPUT_FILE         = marginal_within.out
PLOT_FILE           = marginal_within.csv
VERBOSE             = 0
