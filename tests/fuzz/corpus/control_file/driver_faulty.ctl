! Every fault of this file is reported before the run stops.
VERBOSE = F
MODEL = 2
SEX_CODE = M
SAMPLES = 1O0
DESIRED_PREDICTORS(6) = 4
this line has no keyword
OUTPUT_FILE = keep.out
