#!/usr/bin/python3
"""How often the two-trait polygenic fit reaches its maximum: a sweep over simulated null studies.

Simulates --studies two-trait null studies of --families nuclear families
(tests/peers/two_trait_null_studies.py, with their independent maximum log-likelihoods), runs the
parlix binary on each under option 31 (the user model with the supplied hooks) and option 20
model 3 (the null model of the strain score test), and compares every printed log-likelihood with
the independent maximum. Prints one line per run that falls short by more than 1e-4 or warns that
the search did not converge, then a summary: runs, shortfalls (with the median and largest), the
warnings, and the median and largest time of a run.
Run: /usr/bin/python3 bench/two_trait_fit_sweep.py --parlix build/release/bin/parlix
     [--studies 100] [--families 36] [--seed 2026121601]
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PEERS = os.path.join(HERE, "..", "tests", "peers")

STUDY = """VERBOSE = NO
LOCUS_FILE = studies.def
PEDIGREE_FILE = {ped}
OUTPUT_FILE = {run}.out
SUMMARY_FILE = {run}.sum
"""
RUNS = {
    "option31": ("OPTION = 31\nTRAIT = Y1, GRAND, SEX\nTRAIT = Y2, GRAND, SEX\n",
                 " LOG-LIKELIHOOD OF THE USER MODEL:"),
    "option20": ("OPTION = 20\nMODEL = 3\nPOPULATION_FACTOR = STRAIN\n"
                 "TRAIT = Y1, GRAND, SEX, STRAIN\nTRAIT = Y2, GRAND, SEX, STRAIN\n",
                 " LOG-LIKELIHOOD OF THE NULL MODEL WITHOUT STRAIN EFFECTS:"),
}


def printed_loglikelihood(text, marker):
    at = text.find(marker)
    if at < 0:
        return None
    line = text[at + len(marker):].splitlines()[0]
    return float(line.split()[0])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--parlix", required=True)
    parser.add_argument("--studies", type=int, default=100)
    parser.add_argument("--families", type=int, default=36)
    parser.add_argument("--seed", type=int, default=2026121601)
    args = parser.parse_args()
    parlix = os.path.abspath(args.parlix)
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([sys.executable, os.path.join(PEERS, "two_trait_null_studies.py"), "--studies",
                        str(args.studies), "--families", str(args.families), "--seed", str(args.seed),
                        "--out", folder], check=True)
        reference = {}
        with open(os.path.join(folder, "reference.txt")) as f:
            for line in f:
                name, _, value = line.split()
                reference[name] = float(value)
        shortfalls, warnings, times, runs = [], 0, [], 0
        for name, best in sorted(reference.items()):
            for kind, (lines, marker) in RUNS.items():
                run = f"{name}_{kind}"
                with open(os.path.join(folder, run + ".ctl"), "w") as f:
                    f.write(STUDY.format(ped=name + ".ped", run=run) + lines)
                start = time.perf_counter()
                status = subprocess.run([parlix, run + ".ctl"], cwd=folder, capture_output=True).returncode
                times.append(time.perf_counter() - start)
                runs += 1
                with open(os.path.join(folder, run + ".out")) as f:
                    text = f.read()
                value = printed_loglikelihood(text, marker)
                warned = "DID NOT CONVERGE" in text or "DID NOT REACH" in text
                warnings += warned
                short = best - value if value is not None else float("inf")
                if short > 1e-4:
                    shortfalls.append(short)
                if short > 1e-4 or warned or status != 0:
                    print(f"{run}: exit {status}, printed {value}, maximum {best:.6f}, short {short:.3g}"
                          f"{', warned' if warned else ''}")
        print(f"{runs} runs of {args.studies} studies of {args.families} families: {len(shortfalls)} short of the "
              f"maximum by more than 1e-4" + (f" (median {statistics.median(shortfalls):.3g}, largest "
                                               f"{max(shortfalls):.3g})" if shortfalls else "")
              + f"; {warnings} warned; time per run median {statistics.median(times):.3f} s, "
              f"largest {max(times):.3f} s")


if __name__ == "__main__":
    main()
