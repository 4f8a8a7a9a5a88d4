! Option 16 on the standard pedigree file: the whole reader with its listing, and a new pedigree
! file written as it reads.
OPTION               = 16
ECHO                 = 2
VERBOSE              = NO
LOCUS_FILE           = standard.def
PEDIGREE_FILE        = standard.ped
READ_PEDIGREE_COPIES = YES
OUTPUT_FILE          = run.out
NEW_PED_FILE         = standard_new.ped
NEW_DEF_FILE         = standard_new.def
