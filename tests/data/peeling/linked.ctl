! Genotype elimination and peeling of linked.ped at two linked markers.
OPTION        = 20
MODEL         = 2
VERBOSE       = NO
LOCUS_FILE    = linked.def
MAP_FILE      = linked.map
PEDIGREE_FILE = linked.ped
OUTPUT_FILE   = linked.out
