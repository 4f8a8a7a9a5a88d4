! Option 11 on mend.ped: FAM1's child cannot have its genotype at M1 from its parents, so FAM1 is
! left out at M1 and analysed at M2; mend_untyped.ped is the same study with FAM1 untyped at M1.
OPTION                   = 11
LOCUS_FILE               = mend.def
PEDIGREE_FILE            = mend.ped
READ_PEDIGREE_COPIES     = TRUE
AFFECTED_LOCUS_OR_FACTOR = AFF
AFFECTED_DESIGNATOR      = A
SAMPLES                  = 200
SEED1                    = 11
SEED2                    = 222
SEED3                    = 3333
VERBOSE                  = NO
OUTPUT_FILE              = mend.out
SUMMARY_FILE             = mend.sum
