#!/usr/bin/env bash
# Null behaviour of option 8 over 100 data sets (the end-to-end test runs 20 of them):
#
#     bench/npl_null_check.sh PARLIX_BINARY [DATA_SETS]
#
# In a scratch folder, for seeds 1 .. DATA_SETS (default 100): tests/tools/gene_drop.py --design
# sharing drops 8 affected sib pairs and 3 sibships with their parents at ten markers without a
# disease locus; parlix runs model 1 with SAMPLES = 2000 by the replicate pool (40 replicates per
# pedigree) and by the full enumeration. The replicate-pool p-values of the additive pairs statistic
# at M05 must pass a Kolmogorov-Smirnov test against Uniform(0, 1) at level 0.01. The script prints
# the statistic, its critical value and the mean p-value of both methods (under no linkage both
# means are near 1/2: the full enumeration is conservative in the upper tail only), and exits 1 when
# the test fails.
set -euo pipefail
parlix=$(readlink -f "$1")
sets=${2:-100}
repo=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

run() {  # stem run repetitions
  cat >"$2.ctl" <<CTL
OPTION                   = 8
MODEL                    = 1
LOCUS_FILE               = $1.def
PEDIGREE_FILE            = $1.ped
PEDIGREE_LINKAGE_FORMAT  = YES
MISSING_VALUE            = 0
MAP_FILE                 = $1.map
AFFECTED_LOCUS_OR_FACTOR = AFF
AFFECTED_DESIGNATOR      = 2
REPETITIONS              = $3
SAMPLES                  = 2000
SEED1                    = $((100 + ${1#null}))
VERBOSE                  = NO
OUTPUT_FILE              = $2.out
SUMMARY_FILE             = $2.sum
CTL
  "$parlix" "$2.ctl" >/dev/null
  awk '$1 == "M05" && NF == 7 { print $5 }' "$2.sum"
}

for seed in $(seq 1 "$sets"); do
  /usr/bin/python3 "$repo/tests/tools/gene_drop.py" "null$seed" --design sharing --asp 8 --sibships 3 \
    --three-generation 0 --seed "$seed" >/dev/null
  echo "$(run "null$seed" "pool$seed" 40) $(run "null$seed" "full$seed" 0)"
done >pvalues.txt

/usr/bin/python3 - <<'PY'
import sys
from scipy import stats

pool, full = [], []
for line in open("pvalues.txt"):
    p, f = map(float, line.split())
    pool.append(p)
    full.append(f)
d = stats.kstest(pool, "uniform").statistic
critical = stats.kstwo.ppf(0.99, len(pool))
print("data sets %d, KS statistic %.4f (critical %.4f), mean p replicate pool %.4f, full enumeration %.4f"
      % (len(pool), d, critical, sum(pool) / len(pool), sum(full) / len(full)))
sys.exit(0 if d < critical else 1)
PY
