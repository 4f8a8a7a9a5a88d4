! SNP association (option 24): BMI of 1,000 unrelated persons against 2,000 SNPs by ordinary
! regression, each SNP under the best of three dominance models (codominant, first allele
! dominant, first allele recessive). The best predictors go to the summary file, every predictor
! to the comma-separated plot file.
OPTION              = 24
MODEL               = 1
SNP_DOMINANCE_MODEL = 3
LOCUS_FILE          = study.def
PEDIGREE_FILE       = study.ped
SNP_DEF_FILE        = study.snpdef
SNP_DATA_FILE       = study.bed
TRAIT               = BMI, GRAND
OUTPUT_FILE         = run24.out
PLOT_FILE           = run24.csv
VERBOSE             = 0
