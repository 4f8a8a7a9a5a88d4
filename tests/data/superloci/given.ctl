! Superloci named in the control file, an X-linked pair among them; column-formatted definition file.
OPTION                  = 18
LOCUS_FILE              = study.def
PEDIGREE_FILE           = study.ped
SUPERLOCUS              = XPAIR : XA, XB
SUPERLOCUS              = BACK : M3, M1
LIST_DIRECTED_READ(1)   = F
EQUILIBRIUM_FREQUENCIES = YES
NEW_DEF_FILE            = given.def
NEW_PED_FILE            = given.ped
OUTPUT_FILE             = given.out
