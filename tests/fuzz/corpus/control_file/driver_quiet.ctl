OPTION = 16
PEDIGREE_FILE = family.ped
OUTPUT_FILE = quiet.out
SUMMARY_FILE = quiet.tables
VERBOSE = NO
NEW_DEF_FILE = new.def
NEW_PED_FILE = new.ped
