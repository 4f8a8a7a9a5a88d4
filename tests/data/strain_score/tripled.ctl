! The first person three times.
OPTION            = 20
MODEL             = 1
VERBOSE           = NO
LOCUS_FILE        = strains.def
PEDIGREE_FILE     = tripled.ped
OUTPUT_FILE       = tripled.out
POPULATION_FACTOR = STRAIN
COVARIANCE_CLASS  = ENVIRONMENTAL
TRAIT             = Y, GRAND, STRAIN
