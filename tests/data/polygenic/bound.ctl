! Y3, whose additive variance is estimated at its bound 0.
OPTION           = 20
MODEL            = 1
VERBOSE          = NO
LOCUS_FILE       = polygenic.def
PEDIGREE_FILE    = polygenic.ped
OUTPUT_FILE      = bound.out
TRAIT            = Y3, GRAND, SEX
