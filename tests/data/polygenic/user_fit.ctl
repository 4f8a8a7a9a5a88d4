! Y1 with its grand mean under the class ADDITIVE, for option 31: the user's hooks of
! tests/unit/user_fit_test.cpp add a sex effect to the mean and an environmental variance.
OPTION           = 31
VERBOSE          = NO
LOCUS_FILE       = polygenic.def
PEDIGREE_FILE    = polygenic.ped
OUTPUT_FILE      = user_fit.out
TRAIT            = Y1, GRAND
COVARIANCE_CLASS = ADDITIVE
