! The X-linked trios for the maternal-fetal likelihood.
OPTION                   = 26
MODEL                    = 1
VERBOSE                  = NO
LOCUS_FILE               = xtrios.def
PEDIGREE_FILE            = xtrios.ped
AFFECTED_LOCUS_OR_FACTOR = STATUS
AFFECTED_DESIGNATOR      = 2
OUTPUT_FILE              = xtrios.out
