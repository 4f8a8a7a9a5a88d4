! Genotype elimination and peeling of mz_twins.ped.
OPTION        = 20
MODEL         = 2
VERBOSE       = NO
LOCUS_FILE    = marker3.def
PEDIGREE_FILE = mz_twins.ped
OUTPUT_FILE   = mz_twins.out
