! QTL association scan fixture: model2
OPTION = 20
VERBOSE          = NO
LOCUS_FILE       = qtl.def
PEDIGREE_FILE    = qtl.ped
ALLELE_COUNT_FILE = qtl.aef
MODEL = 2
OUTPUT_FILE = model2.out
SUMMARY_FILE = model2.sum
GROUP_FACTOR = HOUSE
SAMPLES = 200
TRAIT = Y1
