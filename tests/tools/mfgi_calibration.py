#!/usr/bin/env python3
"""Recovery and null calibration of option 26 under models 1-3 on simulated case-parent trios.

    mfgi_calibration.py PARLIX_BINARY WORK_DIR [--trios N] [--replicates R] [--models 1,2,3] [--seed S]

For each model, R studies of N trios (default 1,000 and 100) are simulated by mfgi_trios.py at
allele-2 frequency 0.4 with the elements below, written as the PLINK converter writes them (no
frequencies in the definition file), and run through option 26; R more studies with every element
0 test the null. One line per model:

    MODEL m TRIOS n REPLICATES r COVERAGE c WORST_Z z P_MEAN p P_COVERAGE pc NULL_MEAN s NULL_DF d NULL_BELOW_05 b

COVERAGE is the share of the 95% intervals (estimate +- 1.96 SE) of the estimated elements that
hold the truth, over every element and study; WORST_Z the largest |mean estimate - truth| /
(root mean square SE / sqrt(r)) over the elements; P_MEAN the mean estimate of the allele-2
frequency and P_COVERAGE the share of its intervals that hold 0.4; NULL_MEAN the mean
likelihood-ratio statistic of the null studies on NULL_DF degrees of freedom; NULL_BELOW_05 the
share of their p-values below 0.05. The study, its control file and its summary are left in
WORK_DIR/m<model>/<alt|null><k>/.
"""
import argparse
import math
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
P = 0.4
TRUTH = {1: [-0.4, 0.7], 2: [0.5, -0.3, 0.4, 0.8], 3: [0.0, 0.3, -0.2, 0.4, 0.6, -0.3, 0.5]}


def run(parlix, folder, model):
    with open(os.path.join(folder, "run.ctl"), "w") as ctl:
        ctl.write(f"OPTION = 26\nMODEL = {model}\nVERBOSE = NO\nLOCUS_FILE = study.def\nPEDIGREE_FILE = study.ped\n"
                  "AFFECTED_LOCUS_OR_FACTOR = STATUS\nAFFECTED_DESIGNATOR = CASE\n"
                  "OUTPUT_FILE = run.out\nSUMMARY_FILE = run.sum\n")
    subprocess.run([parlix, "run.ctl"], cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    fit = {"elements": {}, "p": None, "statistic": None, "df": None, "pvalue": None}
    for line in open(os.path.join(folder, "run.sum")):
        w = line.split()
        if len(w) == 6 and w[0].startswith("MFG_PAR("):
            fit["elements"][int(w[0][8:-1])] = (float(w[1]), float(w[2]))
        if len(w) == 3 and w[0] == "G":
            fit["p"] = (float(w[1]), float(w[2]))
        if w[:2] == ["CHI-SQUARE", "="]:
            fit["statistic"], fit["df"], fit["pvalue"] = float(w[2]), int(w[7]), float(w[10])
    return fit


def study(folder, trios, model, elements, seed):
    os.makedirs(folder, exist_ok=True)
    subprocess.run([sys.executable, os.path.join(HERE, "mfgi_trios.py"), "simulate", folder, "--trios", str(trios),
                    "--model", str(model), "--p", str(P), "--elements=" + ",".join(map(str, elements)),
                    "--seed", str(seed)], check=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("parlix")
    parser.add_argument("work_dir")
    parser.add_argument("--trios", type=int, default=1000)
    parser.add_argument("--replicates", type=int, default=100)
    parser.add_argument("--models", default="1,2,3")
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    parlix = os.path.abspath(args.parlix)
    for model in map(int, args.models.split(",")):
        truth = TRUTH[model]
        covered = intervals = 0
        sums, squares, counts = {}, {}, {}
        p_sum = p_covered = 0.0
        null_sum = null_below = 0.0
        null_df = 0
        r = args.replicates
        for k in range(r):
            folder = os.path.join(args.work_dir, f"m{model}", f"alt{k + 1}")
            study(folder, args.trios, model, truth, args.seed + 1000 * model + k)
            fit = run(parlix, folder, model)
            for e, (estimate, se) in fit["elements"].items():
                intervals += 1
                covered += abs(estimate - truth[e - 1]) <= 1.959964 * se
                sums[e] = sums.get(e, 0.0) + estimate
                squares[e] = squares.get(e, 0.0) + se * se
                counts[e] = counts.get(e, 0) + 1
            if fit["p"] is None:  # frequencies not estimated (given, or counted by an older build)
                p_sum = p_covered = math.nan
            else:
                p_sum += fit["p"][0]
                p_covered += abs(fit["p"][0] - P) <= 1.959964 * fit["p"][1]
            folder = os.path.join(args.work_dir, f"m{model}", f"null{k + 1}")
            study(folder, args.trios, model, [0.0] * len(truth), args.seed + 1000 * model + 500 + k)
            fit = run(parlix, folder, model)
            null_sum += fit["statistic"]
            null_df = max(null_df, fit["df"])
            null_below += fit["pvalue"] < 0.05
        worst = max(abs(sums[e] / counts[e] - truth[e - 1]) / (math.sqrt(squares[e] / counts[e]) / math.sqrt(counts[e]))
                    for e in sums)
        print(f"MODEL {model} TRIOS {args.trios} REPLICATES {r} COVERAGE {covered / intervals:.3f} WORST_Z {worst:.2f} "
              f"P_MEAN {p_sum / r:.4f} P_COVERAGE {p_covered / r:.3f} NULL_MEAN {null_sum / r:.3f} NULL_DF {null_df} "
              f"NULL_BELOW_05 {null_below / r:.3f}", flush=True)


if __name__ == "__main__":
    sys.exit(main())
