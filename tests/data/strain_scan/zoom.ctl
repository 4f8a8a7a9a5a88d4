! The window around SNP 39, clipped at the last SNP.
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
ZOOM_SNP                  = 39
OUTPUT_FILE               = zoom.out
SUMMARY_FILE              = zoom.sum
