! The run of standard.ctl with the statistics of the quantitative variables also by sex.
OPTION               = 16
ECHO                 = 2
VERBOSE              = NO
STATS_BY_SEX         = YES
LOCUS_FILE           = standard.def
PEDIGREE_FILE        = standard.ped
READ_PEDIGREE_COPIES = YES
OUTPUT_FILE          = by_sex.out
NEW_PED_FILE         = by_sex_new.ped
NEW_DEF_FILE         = by_sex_new.def
