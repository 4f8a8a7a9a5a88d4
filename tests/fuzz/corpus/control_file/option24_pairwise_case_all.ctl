! Pairwise interactions of two user-named base predictors against every predictor: CASE by
! logistic regression; score tests, and likelihood-ratio tests below ESTIMATION_THRESHOLD.
OPTION              = 24
MODEL               = 2
LOCUS_FILE          = study.def
PEDIGREE_FILE       = study.ped
SNP_DEF_FILE        = study.snpdef
SNP_DATA_FILE       = study.bed
TRAIT               = CASE, GRAND, SEX
PAIRWISE_ANALYSIS   = BASE-ALL
BASE_PREDICTOR      = SNP03, SNP07
ESTIMATION_THRESHOLD = 0.01
OUTPUT_FILE         = case_all.out
PLOT_FILE           = case_all.csv
VERBOSE             = 0
