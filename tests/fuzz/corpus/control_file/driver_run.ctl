! A run that reads its control file, creates the new files of option 16 and stops at the missing
! pedigree file.
OPTION          = 16
PEDIGREE_FILE   = 'family data.ped'     ! quotes keep the blank
OUTPUT_FILE     = run.out
MODEL           = 1
MODEL           = 2                     ! given twice: warning, the last value is used
NEW_DEF_FILE    = new.def
NEW_PED_FILE    = new.ped               ! option 16 writes both
