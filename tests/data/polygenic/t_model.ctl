! Y4 under the multivariate t model.
OPTION           = 20
MODEL            = 1
VERBOSE          = NO
LOCUS_FILE       = polygenic.def
PEDIGREE_FILE    = polygenic.ped
OUTPUT_FILE      = t_model.out
TRAIT            = Y4, GRAND, SEX
MULTIVARIATE_NORMAL = NO
