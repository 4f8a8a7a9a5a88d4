! Option 24 on the golden study: CASE by logistic regression on sex, age, diet and every SNP, each
! SNP under the best of the three dominance models; effects are estimated below p = 0.001 only.
OPTION              = 24
MODEL               = 2
LOCUS_FILE          = study.def
PEDIGREE_FILE       = study.ped
SNP_DEF_FILE        = study.snpdef
SNP_DATA_FILE       = study.bed
TRAIT               = CASE, GRAND, SEX, AGE, DIET
TRANSFORM           = STANDARDIZE, AGE
SNP_DOMINANCE_MODEL = 3
OUTPUT_FILE         = case_control.out
PLOT_FILE           = case_control.csv
VERBOSE             = 0
