! SNP association (option 24), pairwise interactions: the five best SNPs of the marginal tests of
! BMI form the base set, and every pair of them is tested for a two-way interaction by ordinary
! regression (the F test of the product term); the pairs are listed by p-value in the summary file.
OPTION              = 24
MODEL               = 1
LOCUS_FILE          = study.def
PEDIGREE_FILE       = study.ped
SNP_DEF_FILE        = study.snpdef
SNP_DATA_FILE       = study.bed
TRAIT               = BMI, GRAND
PAIRWISE_ANALYSIS   = BASEBASE
BASE_SET            = MARGINAL, 5
OUTPUT_FILE         = run24_pairwise.out
PLOT_FILE           = run24_pairwise.csv
VERBOSE             = 0
