! Lasso selection of the SNP association option on the simulated study of
! tests/peers/option24_lasso_fixture.py: complete genotypes, so no genotype is drawn at random.
OPTION              = 24
MODEL               = 1
LOCUS_FILE          = study.def
SNP_DEF_FILE        = study.snpdef
SNP_DATA_FILE       = study.bed
PEDIGREE_FILE       = study.ped
OUTPUT_FILE         = lasso.out
PLOT_FILE           = lasso.csv
QUANTITATIVE_TRAIT  = TRAIT
DO_LASSO_ANALYSIS   = 1
DESIRED_PREDICTORS(2) = 5
UNIFORM_WEIGHT      = 1
SNP_DOMINANCE_MODEL = 0
VERBOSE             = 0
