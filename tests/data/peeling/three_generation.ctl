! Genotype elimination and peeling of three_generation.ped.
OPTION        = 20
MODEL         = 2
VERBOSE       = NO
LOCUS_FILE    = marker3.def
PEDIGREE_FILE = three_generation.ped
OUTPUT_FILE   = three_generation.out
