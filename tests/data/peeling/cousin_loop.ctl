! Genotype elimination and peeling of cousin_loop.ped.
OPTION        = 20
MODEL         = 2
VERBOSE       = NO
LOCUS_FILE    = marker3.def
PEDIGREE_FILE = cousin_loop.ped
OUTPUT_FILE   = cousin_loop.out
