! A nuclear family read with the tested marker and a marker 10 cM away for the maternal-fetal likelihood.
OPTION                   = 26
MODEL                    = 1
VERBOSE                  = NO
LOCUS_FILE               = linked.def
PEDIGREE_FILE            = linked.ped
MAP_FILE                 = linked.map
AFFECTED_LOCUS_OR_FACTOR = STATUS
AFFECTED_DESIGNATOR      = 2
OUTPUT_FILE              = linked.out
