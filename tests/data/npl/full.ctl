! Model 1 by the full enumeration, with the Kong and Cox lines; the three-generation pedigree
! (8 adjusted meioses) is left out and listed in the skip report.
OPTION                   = 8
MODEL                    = 1
REPETITIONS              = 0
KONG_AND_COX             = YES
MAXIMUM_ADJUSTED_MEIOSES = 7
LOCUS_FILE               = study.def
PEDIGREE_FILE            = study.ped
PEDIGREE_LINKAGE_FORMAT  = YES
MISSING_VALUE            = 0
MAP_FILE                 = study.map
POINTS_PER_INTERVAL      = 1
AFFECTED_LOCUS_OR_FACTOR = AFF
AFFECTED_DESIGNATOR      = 2
SAMPLES                  = 1000
SEED1                    = 101
SEED2                    = 2002
SEED3                    = 30003
VERBOSE                  = NO
OUTPUT_FILE              = full.out
SUMMARY_FILE             = full.sum
