! The new pedigree file of standard.ctl read back with the same definitions.
OPTION               = 16
ECHO                 = 2
VERBOSE              = NO
LOCUS_FILE           = standard.def
PEDIGREE_FILE        = standard_new.ped
READ_PEDIGREE_COPIES = YES
OUTPUT_FILE          = again.out
NEW_PED_FILE         = again_new.ped
NEW_DEF_FILE         = again_new.def
