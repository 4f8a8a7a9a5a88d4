OPTION = 16
PEDIGREE_FILE = family.ped
OUTPUT_FILE = quiet.out
SUMMARY_FILE = quiet.tables
VERBOSE = NO
