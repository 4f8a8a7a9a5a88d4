! The families read with the triallelic marker for the maternal-fetal likelihood.
OPTION                   = 26
MODEL                    = 1
VERBOSE                  = NO
LOCUS_FILE               = triallelic.def
PEDIGREE_FILE            = families.ped
AFFECTED_LOCUS_OR_FACTOR = STATUS
AFFECTED_DESIGNATOR      = 2
OUTPUT_FILE              = triallelic.out
