! A cycle of descent in the first pedigree.
OPTION        = 16
VERBOSE       = YES
LOCUS_FILE    = ../standard.def
PEDIGREE_FILE = cycle.ped
OUTPUT_FILE   = cycle.out
NEW_PED_FILE  = cycle_new.ped
NEW_DEF_FILE  = cycle_new.def
