! The strain families with two correlated traits under the classes ADDITIVE and ENVIRONMENTAL
! (tests/peers/strain_score_two_traits.py): the score test of the strain effects of both.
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
