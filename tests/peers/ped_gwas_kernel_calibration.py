#!/usr/bin/python3
"""Null calibration of the SNP-set kernel score test of the pedigree GWAS (option 29, model 2).

    tests/peers/ped_gwas_kernel_calibration.py PARLIX [--replicates 500] [--kernels 1 2 3 4]
                                               [--workers 2] [--seed 1]

Each replicate simulates, with tests/peers/ped_gwas_fixture.py and its own seed, 20 nuclear and
20 three-generation families (300 persons) with 30 SNPs in the groups GENE3 (SNPs 1-3), GENE4
(4-7), GENE10 (8-17) and GENE5 (18-22) and a trait without any SNP effect, then runs PARLIX (the
parlix binary) with OPTION = 29, MODEL = 2 under each kernel and reads the p-values of the three
tested groups from the plot file. Prints per kernel the number of p-values, the shares below 0.05
and 0.01 (0.05 and 0.01 for a calibrated test) with their binomial standard errors. (Kernels 1, 2
and 4 give the same p-values under a grand mean.) Run by hand; it takes a few seconds per
replicate.
"""
import argparse
import concurrent.futures
import math
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURE = os.path.join(HERE, "ped_gwas_fixture.py")
CONTROL = """OPTION = 29
MODEL = 2
IBS_KERNEL = {kernel}
LOCUS_FILE = ped.def
PEDIGREE_FILE = ped.ped
SNP_DEF_FILE = ped.snpdef
SNP_DATA_FILE = ped.bed
SNPS_TYPED_FACTOR = TYPED
SNPS_TYPED_DESIGNATOR = YES
TRAIT = TRAIT, GRAND, SEX
OUTPUT_FILE = run.out
SUMMARY_FILE = run.sum
PLOT_FILE = run.csv
VERBOSE = 0
"""


def replicate(parlix, seed, kernels):
    """The p-values of the tested groups per kernel for one simulated data set."""
    folder = tempfile.mkdtemp(prefix="kernel_calibration_")
    try:
        subprocess.run([sys.executable, FIXTURE, folder, "--nuclear", "20", "--three-generation", "20",
                        "--snps", "30", "--seed", str(seed), "--groups", "GENE3:1-3", "GENE4:4-7",
                        "GENE10:8-17", "GENE5:18-22"], check=True, stdout=subprocess.DEVNULL)
        pvalues = {}
        for kernel in kernels:
            with open(os.path.join(folder, "run.ctl"), "w") as f:
                f.write(CONTROL.format(kernel=kernel))
            done = subprocess.run([parlix, "run.ctl"], cwd=folder, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
            if done.returncode != 0:
                raise RuntimeError("parlix failed on seed %d, kernel %d" % (seed, kernel))
            with open(os.path.join(folder, "run.csv")) as f:
                rows = f.read().splitlines()[1:]
            pvalues[kernel] = [10.0 ** -float(row.split(",")[1]) for row in rows]
        return pvalues
    finally:
        shutil.rmtree(folder)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("parlix")
    ap.add_argument("--replicates", type=int, default=500)
    ap.add_argument("--kernels", type=int, nargs="*", default=[1, 2, 3, 4])
    ap.add_argument("--workers", type=int, default=2)
    ap.add_argument("--seed", type=int, default=1)
    a = ap.parse_args()
    parlix = os.path.abspath(a.parlix)
    collected = {k: [] for k in a.kernels}
    with concurrent.futures.ThreadPoolExecutor(a.workers) as pool:
        jobs = [pool.submit(replicate, parlix, a.seed + r, a.kernels) for r in range(a.replicates)]
        for job in jobs:
            for kernel, values in job.result().items():
                collected[kernel].extend(values)
    print("kernel  p-values  share p < 0.05 (s.e.)  share p < 0.01 (s.e.)")
    for kernel in a.kernels:
        values = collected[kernel]
        n = len(values)
        shares = [sum(p < level for p in values) / n for level in (0.05, 0.01)]
        print("%6d  %8d  %8.4f (%.4f)  %14.4f (%.4f)" % (kernel, n, shares[0], math.sqrt(shares[0] * (1 - shares[0]) / n),
                                                      shares[1], math.sqrt(shares[1] * (1 - shares[1]) / n)))


if __name__ == "__main__":
    main()
