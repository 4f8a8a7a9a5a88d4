! A run that reads the study's definition, SNP definition and map files and lists them.
OPTION          = 24
LOCUS_FILE      = study.def
SNP_DEF_FILE    = study.snpdef
SNP_DATA_FILE   = study.bed
MAP_FILE        = study.map
MODEL_LOCI      = ABO
PEDIGREE_FILE   = family.ped
OUTPUT_FILE     = run.out
ECHO            = 2
VERBOSE         = 0
