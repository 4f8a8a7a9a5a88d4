! Duplicate pedigree and person names, after an error of the checks.
OPTION        = 16
VERBOSE       = YES
ECHO          = 2
LOCUS_FILE    = ../standard.def
PEDIGREE_FILE = duplicates.ped
OUTPUT_FILE   = duplicates.out
NEW_PED_FILE  = duplicates_new.ped
NEW_DEF_FILE  = duplicates_new.def
