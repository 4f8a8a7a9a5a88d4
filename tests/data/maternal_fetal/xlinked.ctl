! The families read with an X-linked marker for the maternal-fetal likelihood.
OPTION                   = 26
MODEL                    = 1
VERBOSE                  = NO
LOCUS_FILE               = xlinked.def
PEDIGREE_FILE            = xlinked.ped
AFFECTED_LOCUS_OR_FACTOR = STATUS
AFFECTED_DESIGNATOR      = 2
OUTPUT_FILE              = xlinked.out
