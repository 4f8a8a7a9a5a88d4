! Y1 under the classes ADDITIVE and ENVIRONMENTAL.
OPTION           = 20
MODEL            = 1
VERBOSE          = NO
LOCUS_FILE       = polygenic.def
PEDIGREE_FILE    = polygenic.ped
OUTPUT_FILE      = one_trait.out
TRAIT            = Y1, GRAND, SEX
