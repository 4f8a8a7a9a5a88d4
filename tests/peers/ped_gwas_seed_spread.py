#!/usr/bin/python3
"""How much the results of option 29 (model 1) depend on the seeds when genotypes are missing.

    tests/peers/ped_gwas_seed_spread.py PARLIX [--nuclear 150] [--three-generation 150]
                                        [--snps 2000] [--missing 0.015] [--seeds 6] [--refits 10]

Simulates one study with tests/peers/ped_gwas_fixture.py (causal SNPs 17, 123 and 300), then runs
PARLIX (the parlix binary) on it with OPTION = 29, MODEL = 1 once per seed triple (SEED1 = 1000 + k,
SEED2 = 2000 + k, SEED3 = 3000 + k for k = 1..--seeds), refitting the best --refits SNPs. Each
run fills in the missing genotypes its own way, once per run. Prints, over all pairs of runs,
the smallest Spearman correlation of the SNPs' p-values (from the plot file), the largest factor
by which a SNP's p-value among the best 20 of either run differs between two runs, the ranks
each causal SNP takes, and per run the largest factor between a refitted SNP's likelihood-ratio p
and its score-stage p (from the debug rows of the summary file). Run by hand; it takes a few
minutes.
"""
import argparse
import itertools
import math
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURE = os.path.join(HERE, "ped_gwas_fixture.py")
CAUSAL = ["17:0.5", "123:-0.4", "300:0.3"]
CONTROL = """OPTION = 29
MODEL = 1
LOCUS_FILE = ped.def
PEDIGREE_FILE = ped.ped
SNP_DEF_FILE = ped.snpdef
SNP_DATA_FILE = ped.bed
SNPS_TYPED_FACTOR = TYPED
SNPS_TYPED_DESIGNATOR = YES
TRAIT = TRAIT, GRAND, SEX
DESIRED_PREDICTORS = {refits}, 10, 10, 20
DEBUG_MODE = TRUE
SEED1 = {s1}
SEED2 = {s2}
SEED3 = {s3}
OUTPUT_FILE = run{k}.out
SUMMARY_FILE = run{k}.sum
PLOT_FILE = run{k}.csv
VERBOSE = 0
"""


def ranks(values):
    order = sorted(range(len(values)), key=lambda i: values[i])
    r = [0] * len(values)
    for position, i in enumerate(order):
        r[i] = position + 1
    return r


def spearman(a, b):
    ra, rb = ranks(a), ranks(b)
    n = len(a)
    d2 = sum((x - y) ** 2 for x, y in zip(ra, rb))
    return 1.0 - 6.0 * d2 / (n * (n * n - 1.0))


def run(parlix, folder, k, refits):
    with open(os.path.join(folder, "run%d.ctl" % k), "w") as f:
        f.write(CONTROL.format(refits=refits, s1=1000 + k, s2=2000 + k, s3=3000 + k, k=k))
    subprocess.run([parlix, "run%d.ctl" % k], cwd=folder, check=True, stdout=subprocess.DEVNULL)
    pvalues = {}
    with open(os.path.join(folder, "run%d.csv" % k)) as f:
        for row in f.read().splitlines()[1:]:
            cells = [c.strip() for c in row.split(",")]
            # The QQ_Observ column, -log10 p to five decimals, keeps small p-values apart.
            pvalues[cells[0]] = 10.0 ** -float(cells[9])
    ratio = 1.0
    with open(os.path.join(folder, "run%d.sum" % k)) as f:
        lines = f.read().splitlines()
    heading = [i for i, line in enumerate(lines) if line.startswith("SNP NAME     P-VALUES:")]
    for line in lines[heading[0] + 1:heading[0] + 1 + refits] if heading else []:
        words = line.split()
        score, lrt = float(words[1]), float(words[2])
        ratio = max(ratio, score / lrt, lrt / score)
    return pvalues, ratio


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("parlix")
    ap.add_argument("--nuclear", type=int, default=150)
    ap.add_argument("--three-generation", type=int, default=150)
    ap.add_argument("--snps", type=int, default=2000)
    ap.add_argument("--missing", type=float, default=0.015)
    ap.add_argument("--seeds", type=int, default=6)
    ap.add_argument("--refits", type=int, default=10)
    a = ap.parse_args()
    parlix = os.path.abspath(a.parlix)
    folder = tempfile.mkdtemp(prefix="seed_spread_")
    try:
        subprocess.run([sys.executable, FIXTURE, folder, "--nuclear", str(a.nuclear), "--three-generation",
                        str(a.three_generation), "--snps", str(a.snps), "--missing", str(a.missing), "--causal"]
                       + CAUSAL, check=True, stdout=subprocess.DEVNULL)
        runs = [run(parlix, folder, k, a.refits) for k in range(1, a.seeds + 1)]
    finally:
        shutil.rmtree(folder)
    snps = sorted(runs[0][0])
    smallest = 1.0
    largest_factor = 1.0
    for (p, _), (q, _) in itertools.combinations(runs, 2):
        smallest = min(smallest, spearman([p[s] for s in snps], [q[s] for s in snps]))
        best = set(sorted(snps, key=p.get)[:20]) | set(sorted(snps, key=q.get)[:20])
        largest_factor = max(largest_factor, max(max(p[s] / q[s], q[s] / p[s]) for s in best))
    print("runs %d, SNPs %d, missing share %.3f" % (len(runs), len(snps), a.missing))
    print("smallest Spearman correlation of the p-values between two runs: %.6f" % smallest)
    print("largest factor between two runs' p-values of a SNP among the best 20: %.3f" % largest_factor)
    for c in CAUSAL:
        name = "SNP" + c.split(":")[0]
        r = sorted(ranks([p[s] for s in snps])[snps.index(name)] for p, _ in runs)
        print("ranks of %s: %s" % (name, " ".join(str(x) for x in r)))
    print("largest factor between a refit's p and its score-stage p, per run: %s"
          % " ".join("%.3f" % ratio for _, ratio in runs))


if __name__ == "__main__":
    main()
