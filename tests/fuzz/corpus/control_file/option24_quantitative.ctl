! Option 24 on the golden study: BMI by ordinary regression on sex, age, diet and every SNP,
! each SNP tested codominant; the plot file lists every predictor.
OPTION              = 24
MODEL               = 1
LOCUS_FILE          = study.def
PEDIGREE_FILE       = study.ped
SNP_DEF_FILE        = study.snpdef
SNP_DATA_FILE       = study.bed
TRAIT               = BMI, GRAND, SEX, AGE, DIET
TRANSFORM           = STANDARDIZE, AGE
SNP_DOMINANCE_MODEL = 0
DESIRED_PREDICTORS  = 8
OUTPUT_FILE         = quantitative.out
PLOT_FILE           = quantitative.csv
VERBOSE             = 0
