! Genotype elimination and peeling of nuclear.ped.
OPTION        = 20
MODEL         = 2
VERBOSE       = NO
LOCUS_FILE    = marker3.def
PEDIGREE_FILE = nuclear.ped
OUTPUT_FILE   = nuclear.out
