! Option 16 with the free-format penetrance file main.pen on the pedigrees of family.ped.
OPTION          = 16
ECHO            = 2
VERBOSE         = NO
LOCUS_FILE      = family.def
PEDIGREE_FILE   = family.ped
PENETRANCE_FILE = main.pen
OUTPUT_FILE     = free.out
NEW_PED_FILE    = free_new.ped
NEW_DEF_FILE    = free_new.def
