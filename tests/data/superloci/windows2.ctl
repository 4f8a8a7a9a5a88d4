! Windows of two model loci, comma-separated definition file with frequency products.
OPTION                     = 18
LOCUS_FILE                 = study.def
PEDIGREE_FILE              = study.ped
NUMBER_OF_MARKERS_INCLUDED = 2
EQUILIBRIUM_FREQUENCIES    = YES
NEW_DEF_FILE               = windows2.def
NEW_PED_FILE               = windows2.ped
OUTPUT_FILE                = windows2.out
