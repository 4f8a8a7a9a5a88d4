! A family study read in full: the pedigree file is checked, ordered parents first, listed with its
! totals, phenotype tallies and variable statistics, and written again as a new pedigree file.
OPTION               = 16
ECHO                 = 2
LOCUS_FILE           = study.def
PEDIGREE_FILE        = study.ped
READ_PEDIGREE_COPIES = YES
OUTPUT_FILE          = listing.out
NEW_PED_FILE         = listing_new.ped
NEW_DEF_FILE         = listing_new.def
