! Option 16 with the column-formatted penetrance file main.col on the pedigrees of family.ped.
OPTION                = 16
ECHO                  = 2
VERBOSE               = NO
LOCUS_FILE            = family.def
PEDIGREE_FILE         = family.ped
PENETRANCE_FILE       = main.col
LIST_DIRECTED_READ(4) = NO
OUTPUT_FILE           = column.out
NEW_PED_FILE          = column_new.ped
NEW_DEF_FILE          = column_new.def
