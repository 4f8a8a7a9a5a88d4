! The strains as one-person pedigrees.
OPTION            = 20
MODEL             = 1
VERBOSE           = NO
LOCUS_FILE        = strains.def
PEDIGREE_FILE     = strains.ped
OUTPUT_FILE       = one_person.out
POPULATION_FACTOR = STRAIN
COVARIANCE_CLASS  = ENVIRONMENTAL
TRAIT             = Y, GRAND, STRAIN
