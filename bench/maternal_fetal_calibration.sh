#!/usr/bin/env bash
# Recovery and null calibration of option 26 on simulated case-parent trios, at the sizes that
# docs/maternal-fetal-incompatibility.md reports (the end-to-end tests run small studies only):
#
#     bench/maternal_fetal_calibration.sh PARLIX_BINARY [TRIOS] [REPLICATES]
#
# tests/tools/mfgi_calibration.py with TRIOS (default 1000) trios a study and REPLICATES (default
# 100) studies per model, models 1 to 3, the frequencies estimated with the elements (the
# definition file as the PLINK converter writes it), in ${PARLIX_BENCH_DATA:-$HOME/.cache/parlix_bench}.
# Prints its line per model and checks them: the 95% intervals of the elements cover the truth at
# least 90% of the time, every mean estimate lies within 3.5 pooled standard errors of the truth,
# the frequency's mean within 0.02 of 0.4, and the null statistics' sum inside the central 99.8%
# of its chi-square distribution; exit status 1 when a check fails.
set -euo pipefail
parlix=$(readlink -f "$1")
trios=${2:-1000}
replicates=${3:-100}
repo=$(cd "$(dirname "$0")/.." && pwd)
data=${PARLIX_BENCH_DATA:-$HOME/.cache/parlix_bench}/mfgi_calibration_${trios}
mkdir -p "$data"
/usr/bin/python3 "$repo/tests/tools/mfgi_calibration.py" "$parlix" "$data" --trios "$trios" --replicates "$replicates" |
  tee "$data/table.txt"
/usr/bin/python3 - "$data/table.txt" <<'PY'
import sys
from scipy.stats import chi2
failed = False
for line in open(sys.argv[1]):
    w = line.split()
    v = {w[k]: float(w[k + 1]) for k in range(0, len(w) - 1, 2)}
    r = v["REPLICATES"]
    tail = chi2.sf(r * v["NULL_MEAN"], r * v["NULL_DF"])
    checks = {"coverage": v["COVERAGE"] >= 0.9, "mean estimates": v["WORST_Z"] <= 3.5,
              "frequency": abs(v["P_MEAN"] - 0.4) <= 0.02, "null statistics": 0.001 < tail < 0.999}
    for name, ok in checks.items():
        if not ok:
            print(f"model {int(v['MODEL'])}: the {name} check fails")
            failed = True
sys.exit(1 if failed else 0)
PY
