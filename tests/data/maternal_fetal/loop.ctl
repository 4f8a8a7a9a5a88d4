! A marriage loop (first cousins) read with the biallelic marker for the maternal-fetal likelihood.
OPTION                   = 26
MODEL                    = 1
VERBOSE                  = NO
LOCUS_FILE               = biallelic.def
PEDIGREE_FILE            = loop.ped
AFFECTED_LOCUS_OR_FACTOR = STATUS
AFFECTED_DESIGNATOR      = 2
OUTPUT_FILE              = loop.out
