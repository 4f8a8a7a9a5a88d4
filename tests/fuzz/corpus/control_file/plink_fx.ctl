! The PLINK fixture fx.ped read in LINKAGE style: the affection status first (1 unaffected,
! 2 affected), then the allele pairs of the five SNPs; 0 is the missing value.
OPTION                   = 16
ECHO                     = 2
VERBOSE                  = NO
LOCUS_FILE               = fx.def
PEDIGREE_FILE            = fx.ped
PEDIGREE_LINKAGE_FORMAT  = YES
MISSING_VALUE            = 0
AFFECTED_LOCUS_OR_FACTOR = AFF
AFFECTED_DESIGNATOR      = 2
OUTPUT_FILE              = fx.out
NEW_PED_FILE             = fx_new.ped
NEW_DEF_FILE             = fx_new.def
