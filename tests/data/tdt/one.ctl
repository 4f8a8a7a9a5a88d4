! Option 11 on study.ped: FAM1 (two copies) with both parents typed, FAM2 with a child of the same
! heterozygous genotype as both parents, FAM3 with the father typed only, FAM4 with the mother
! typed only, FAM5 (three copies) with both children receiving the father's allele A.
OPTION                   = 11
LOCUS_FILE               = study.def
PEDIGREE_FILE            = study.ped
READ_PEDIGREE_COPIES     = TRUE
AFFECTED_LOCUS_OR_FACTOR = AFF
AFFECTED_DESIGNATOR      = A
SAMPLES                  = 500
SEED1                    = 11
SEED2                    = 222
SEED3                    = 3333
VERBOSE                  = NO
OUTPUT_FILE              = one.out
SUMMARY_FILE             = one.sum
GENDER_NEUTRAL           = YES
