! R (see lasso.ctl) named as the base predictor: no pair with it is tested.
OPTION = 24
MODEL = 1
LOCUS_FILE = study.def
PEDIGREE_FILE = study.ped
SNP_DEF_FILE = study.snpdef
SNP_DATA_FILE = study.bed
TRAIT = Y, GRAND, R
TRANSFORM = STANDARDIZE, R
OUTPUT_FILE = pair.out
SUMMARY_FILE = pair.sum
PLOT_FILE = pair.csv
PAIRWISE_ANALYSIS = BASE-ALL
BASE_PREDICTOR = R
