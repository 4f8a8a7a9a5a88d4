! QTL association scan fixture: model1
OPTION = 20
VERBOSE          = NO
LOCUS_FILE       = qtl.def
PEDIGREE_FILE    = qtl.ped
ALLELE_COUNT_FILE = qtl.aef
MODEL = 1
OUTPUT_FILE = model1.out
SUMMARY_FILE = model1.sum
NEW_PED_FILE = new.ped
NEW_DEF_FILE = new.def
TRAIT = Y1, GRAND, SEX
