! Y1 and Y2, each class with two factors.
OPTION           = 20
MODEL            = 1
VERBOSE          = NO
LOCUS_FILE       = polygenic.def
PEDIGREE_FILE    = polygenic.ped
OUTPUT_FILE      = two_traits.out
TRAIT            = Y1, GRAND, SEX
TRAIT            = Y2, GRAND, SEX
