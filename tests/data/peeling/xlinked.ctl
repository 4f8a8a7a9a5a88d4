! Genotype elimination and peeling of xlinked.ped.
OPTION        = 20
MODEL         = 2
VERBOSE       = NO
LOCUS_FILE    = xlinked.def
PEDIGREE_FILE = xlinked.ped
OUTPUT_FILE   = xlinked.out
