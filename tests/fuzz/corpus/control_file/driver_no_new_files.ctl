! Option 16 writes a new pedigree and a new definition file, but the names are missing.
OPTION        = 16
PEDIGREE_FILE = family.ped
OUTPUT_FILE   = stopped.out
VERBOSE       = NO
