! Windows of three model loci: only the first window is all autosomal.
OPTION                     = 18
LOCUS_FILE                 = study.def
PEDIGREE_FILE              = study.ped
NUMBER_OF_MARKERS_INCLUDED = 3
NEW_DEF_FILE               = windows3.def
NEW_PED_FILE               = windows3.ped
OUTPUT_FILE                = windows3.out
