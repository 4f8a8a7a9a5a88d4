! Option 29 on the gene-dropping fixture (tests/peers/ped_gwas_fixture.py): TRAIT on sex under the
! default classes ADDITIVE and ENVIRONMENTAL.
OPTION                = 29
MODEL                 = 1
LOCUS_FILE            = ped.def
PEDIGREE_FILE         = ped.ped
SNP_DEF_FILE          = ped.snpdef
SNP_DATA_FILE         = ped.bed
SNPS_TYPED_FACTOR     = TYPED
SNPS_TYPED_DESIGNATOR = YES
TRAIT                 = TRAIT, GRAND, SEX
OUTPUT_FILE           = null.out
SUMMARY_FILE          = null.sum
PLOT_FILE             = null.csv
VERBOSE               = 0
