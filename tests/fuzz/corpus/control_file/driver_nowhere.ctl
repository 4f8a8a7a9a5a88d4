OPTION = 16
PEDIGREE_FILE = family.ped
OUTPUT_FILE = no/such/folder/run.out
