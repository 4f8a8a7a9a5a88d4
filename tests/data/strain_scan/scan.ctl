! Every third SNP of the panel as focal SNP.
OPTION                    = 20
MODEL                     = 1
VERBOSE                   = NO
LOCUS_FILE                = strains.def
PEDIGREE_FILE             = strains.ped
SNP_DEF_FILE              = strains.snpdef
SNP_DATA_FILE             = strains.bed
INBRED_STRAIN_ASSOCIATION = YES
POPULATION_FACTOR         = STRAIN
COVARIANCE_CLASS          = ENVIRONMENTAL
TRAIT                     = Y, GRAND
FLANKING_SNPS             = 2
SNP_SAMPLING_INCREMENT    = 3
OUTPUT_FILE               = scan.out
SUMMARY_FILE              = scan.sum
