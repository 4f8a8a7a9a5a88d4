! The strain families under the classes ADDITIVE and ENVIRONMENTAL.
OPTION            = 20
MODEL             = 1
VERBOSE           = NO
LOCUS_FILE        = families.def
PEDIGREE_FILE     = families.ped
OUTPUT_FILE       = families.out
POPULATION_FACTOR = STRAIN
COVARIANCE_CLASS  = ADDITIVE
COVARIANCE_CLASS  = ENVIRONMENTAL
TRAIT             = Y, GRAND, STRAIN
