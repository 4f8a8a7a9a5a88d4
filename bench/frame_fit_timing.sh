#!/usr/bin/env bash
# Times the polygenic fit of two traits on a family study where one trait is missing in a third of
# the persons, as whole runs of the binary:
#
#     bench/frame_fit_timing.sh PARLIX [PARLIX_BEFORE]
#
# The study is made once in ${PARLIX_BENCH_DATA:-$HOME/.cache/parlix_bench}/frame_fit from
# tests/peers/ped_gwas_fixture.py --nuclear 400 --three-generation 0 --snps 20 --second-trait:
# 400 nuclear families of five (2,000 persons), TRAIT and TRAIT2 (genetic correlation 0.65,
# residual 0.52), TRAIT2 left out in a third of the persons (a fixed draw; 680 of 2,000), and 20
# SNPs. Two runs, both with TRAIT and TRAIT2 on GRAND and SEX under ADDITIVE and ENVIRONMENTAL:
#   option 31       the fit of the user's model (two fits, as the option makes them);
#   option 29       MODEL = 1 with no refit (DESIRED_PREDICTORS = 0): its null fits and the score
#                   tests of the 20 SNPs, which cost a small share of the run.
# Each run is on one thread (PARLIX_THREADS=1) and timed by its CPU time (user and system, the mean
# of four runs in a row), five times, alternating with PARLIX_BEFORE when it is given (another build,
# say the one before a change); the median is printed, and the ratio of the two. With PARLIX_BENCH_CALLGRIND=1 each
# binary also runs once under valgrind --tool=callgrind, and the instructions are printed.
set -euo pipefail
parlix=$(readlink -f "$1")
before=${2:+$(readlink -f "$2")}
repo=$(cd "$(dirname "$0")/.." && pwd)
data=${PARLIX_BENCH_DATA:-$HOME/.cache/parlix_bench}/frame_fit
if [ ! -f "$data/study.ped" ]; then
  echo "making the study in $data"
  mkdir -p "$data"
  /usr/bin/python3 "$repo/tests/peers/ped_gwas_fixture.py" "$data/base" --nuclear 400 --three-generation 0 \
    --snps 20 --second-trait 1:0.0 >/dev/null
  /usr/bin/python3 - "$data" <<'PY'
import random
import sys
folder = sys.argv[1]
draw = random.Random(2000)
with open(folder + "/study.ped", "w") as out:
    for line in open(folder + "/base/ped2.ped"):
        w = line.split()
        if draw.random() < 1 / 3:
            w[-1] = "."
        out.write(" ".join(w[:6] + ["."] + w[6:]) + "\n")
open(folder + "/study.def", "w").write("! TRAIT2 left out in a third of the persons\nM1 1 2 0\n1 0.5\n2 0.5\n"
                                       "[VARIABLES]\nTRAIT\nTRAIT2\n")
PY
  cp "$data/base/ped.snpdef" "$data/study.snpdef"
  cp "$data/base/ped.bed" "$data/study.bed"
fi
cd "$data"
model="COVARIANCE_CLASS = ADDITIVE
COVARIANCE_CLASS = ENVIRONMENTAL
TRAIT = TRAIT, GRAND, SEX
TRAIT = TRAIT2, GRAND, SEX
VERBOSE = NO
LOCUS_FILE = study.def
PEDIGREE_FILE = study.ped"
printf 'OPTION = 31\nOUTPUT_FILE = o31.out\nSUMMARY_FILE = o31.sum\n%s\n' "$model" >o31.ctl
printf 'OPTION = 29\nMODEL = 1\nDESIRED_PREDICTORS = 0, 10, 10, 12\nSNP_DEF_FILE = study.snpdef\nSNP_DATA_FILE = study.bed
OUTPUT_FILE = o29.out\nSUMMARY_FILE = o29.sum\nPLOT_FILE = o29.csv\n%s\n' "$model" >o29.ctl

export PARLIX_THREADS=1
/usr/bin/python3 - "$parlix" "$before" <<'PY'
import os
import statistics
import subprocess
import sys

binaries = [b for b in sys.argv[1:] if b]


def cpu_seconds(binary, control, runs=4):
    """The CPU time of one run, from `runs` in a row (the clock counts hundredths of a second)."""
    start = os.times()
    for _ in range(runs):
        subprocess.run([binary, control], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    end = os.times()
    return ((end.children_user - start.children_user) + (end.children_system - start.children_system)) / runs


for control, what in (("o31.ctl", "option 31, two traits"), ("o29.ctl", "option 29, null fits and 20 SNPs")):
    times = {b: [] for b in binaries}
    for _ in range(5):
        for b in binaries:
            times[b].append(cpu_seconds(b, control))
    medians = [statistics.median(times[b]) for b in binaries]
    line = f"{what:34s}" + "".join(f"  {m:7.3f} s" for m in medians)
    if len(medians) == 2:
        line += f"  (after/before {medians[0] / medians[1]:.3f})"
    print(line)
    if os.environ.get("PARLIX_BENCH_CALLGRIND") == "1":
        counts = []
        for b in binaries:
            log = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", b, control],
                                 capture_output=True, text=True).stderr
            counts.append(int(next(l for l in log.splitlines() if "Collected" in l).split()[-1]))
        line = f"{'  instructions':34s}" + "".join(f"  {c:>13,d}" for c in counts)
        if len(counts) == 2:
            line += f"  (after/before {counts[0] / counts[1]:.3f})"
        print(line)
PY
