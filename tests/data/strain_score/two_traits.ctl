! The strain families with two traits under the classes ADDITIVE and ENVIRONMENTAL.
OPTION            = 20
MODEL             = 3
VERBOSE           = NO
LOCUS_FILE        = two_traits.def
PEDIGREE_FILE     = two_traits.ped
OUTPUT_FILE       = two_traits.out
POPULATION_FACTOR = STRAIN
COVARIANCE_CLASS  = ADDITIVE
COVARIANCE_CLASS  = ENVIRONMENTAL
TRAIT             = Y1, GRAND, STRAIN
TRAIT             = Y2, GRAND, STRAIN
