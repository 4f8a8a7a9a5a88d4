! A run whose definition file has a fault: the run stops after reporting it.
OPTION        = 16
LOCUS_FILE    = faulty.def
PEDIGREE_FILE = family.ped
OUTPUT_FILE   = run.out
VERBOSE       = 0
