! QTL association scan fixture: expected counts by peeling
OPTION = 20
MODEL = 1
VERBOSE = NO
LOCUS_FILE = qtl.def
PEDIGREE_FILE = qtl_masked.ped
OUTPUT_FILE = peeling.out
SUMMARY_FILE = peeling.sum
NEW_PED_FILE = new.ped
NEW_DEF_FILE = new.def
MODEL_LOCI = L04, L05, L28, L29, L30
TRAIT = Y1, GRAND, SEX
