! Genotype elimination and peeling of affection.ped with the penetrance file affection.pen
! (no comment lines there: a comment-only line ends its data); k1 has different penetrances
! for the two orders of N/D.
OPTION          = 20
MODEL           = 2
VERBOSE         = NO
LOCUS_FILE      = affection.def
PEDIGREE_FILE   = affection.ped
PENETRANCE_FILE = affection.pen
OUTPUT_FILE     = affection.out
