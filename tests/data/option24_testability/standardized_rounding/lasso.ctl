! The covariate R reads 0.3, or 0.30000000000001 in the persons whose Y is above its median:
! STANDARDIZE would turn the rounding into -1 and +1. The data cannot test R; the lasso offers
! it no place.
OPTION = 24
MODEL = 1
LOCUS_FILE = study.def
PEDIGREE_FILE = study.ped
SNP_DEF_FILE = study.snpdef
SNP_DATA_FILE = study.bed
TRAIT = Y, GRAND, R
TRANSFORM = STANDARDIZE, R
OUTPUT_FILE = lasso.out
SUMMARY_FILE = lasso.sum
PLOT_FILE = lasso.csv
DO_LASSO_ANALYSIS = 1
DESIRED_PREDICTORS = 10, 1
