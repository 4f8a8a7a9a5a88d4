#!/usr/bin/env bash
# Times option 26 on large studies of case-parent trios and counts the searches that converge:
#
#     bench/maternal_fetal_trios.sh PARLIX_BINARY [TRIOS] [STUDIES]
#
# For models 1, 2 and 3, STUDIES (default 20) studies of TRIOS (default 5000) trios simulated by
# tests/tools/mfgi_trios.py at an allele-2 frequency of 0.3 with the effects of
# tests/tools/mfgi_calibration.py, 30% of the fathers untyped, the definition file without
# frequencies (estimated with the elements), in ${PARLIX_BENCH_DATA:-$HOME/.cache/parlix_bench}.
# Each study runs from MFG_PAR = 0, and the first also from far starting values (every element
# 6, then 10 for the first and -6 for the others), which must reach the same maximum. Prints, per
# model, the studies whose search converged, the most iterations any took, the median and the
# longest time of a run, and the far starts' maxima against the one from 0.
set -euo pipefail
parlix=$(readlink -f "$1")
trios=${2:-5000}
studies=${3:-20}
repo=$(cd "$(dirname "$0")/.." && pwd)
data=${PARLIX_BENCH_DATA:-$HOME/.cache/parlix_bench}/mfgi_trios_${trios}
mkdir -p "$data"

declare -A effects=([1]="-0.4,0.7" [2]="0.5,-0.3,0.4,0.8" [3]="0,0.3,-0.2,0.4,0.6,-0.3,0.5")
declare -A elements=([1]=2 [2]=4 [3]=7)

# run_study FOLDER MODEL START: runs option 26 and prints its wall time in seconds.
run_study() {
  printf 'OPTION = 26\nMODEL = %s\nVERBOSE = NO\nLOCUS_FILE = study.def\nPEDIGREE_FILE = study.ped\nAFFECTED_LOCUS_OR_FACTOR = STATUS\nAFFECTED_DESIGNATOR = CASE\nMFG_PAR = %s\nOUTPUT_FILE = run.out\nSUMMARY_FILE = run.sum\n' \
    "$2" "$3" > "$1/run.ctl"
  local start end
  start=$(date +%s.%N)
  (cd "$1" && "$parlix" run.ctl >/dev/null)
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f\n", e - s }'
}
# The maximised log-likelihood of the run in FOLDER, or what it printed instead.
maximum() {
  grep -h "MAXIMISED LOG-LIKELIHOOD" "$1/run.sum" | awk '{print $3}' | grep . ||
    echo "none: $(grep -h "LOG-LIKELIHOOD WHERE THE SEARCH STOPPED" "$1/run.sum" | tr -s ' ')"
}

for model in 1 2 3; do
  converged=0
  most=0
  times=()
  for study in $(seq 1 "$studies"); do
    folder=$data/m${model}_$study
    if [ ! -f "$folder/study.ped" ]; then
      /usr/bin/python3 "$repo/tests/tools/mfgi_trios.py" simulate "$folder" --trios "$trios" --model "$model" \
        --p 0.3 --elements="${effects[$model]}" --seed "$study"
      # 30% of the fathers untyped.
      /usr/bin/python3 - "$folder/study.ped" "$study" <<'PY'
import random, sys
rng = random.Random(1000 + int(sys.argv[2]))
lines = []
for line in open(sys.argv[1]):
    w = line.split()
    if w[1] == "fa" and rng.random() < 0.3:
        w[6] = "."
    lines.append(" ".join(w))
open(sys.argv[1], "w").write("\n".join(lines) + "\n")
PY
    fi
    times+=("$(run_study "$folder" "$model" 0)")
    if grep -q "ESTIMATES OF THE LOG RELATIVE RISKS AFTER" "$folder/run.sum"; then
      converged=$((converged + 1))
      n=$(grep -h "ESTIMATES OF THE LOG RELATIVE RISKS AFTER" "$folder/run.sum" | awk '{print $8}')
      [ "$n" -gt "$most" ] && most=$n
    fi
  done
  median=$(printf '%s\n' "${times[@]}" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
  longest=$(printf '%s\n' "${times[@]}" | sort -g | tail -1)
  echo "model $model, $studies studies of $trios trios: $converged converged, at most $most iterations," \
    "median ${median}s, longest ${longest}s"
  folder=$data/m${model}_1
  run_study "$folder" "$model" 0 >/dev/null
  from_0=$(maximum "$folder")
  sixes=$(printf '6%.0s,' $(seq 1 "${elements[$model]}"))
  far="10$(printf ',%.0s-6' $(seq 2 "${elements[$model]}"))"
  for start in "${sixes%,}" "$far"; do
    run_study "$folder" "$model" "$start" >/dev/null
    echo "  from $start: maximum $(maximum "$folder") (from 0: $from_0)"
  done
done
