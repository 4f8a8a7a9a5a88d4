#!/usr/bin/python3
"""Null calibration of the SNP-set kernel score test of the pedigree GWAS (option 29, model 2).

    tests/peers/ped_gwas_kernel_calibration.py PARLIX [--replicates 500] [--kernels 1 2 3 4]
                                               [--workers 2] [--seed 1]

Each replicate simulates, with tests/peers/ped_gwas_fixture.py and its own seed, 20 nuclear and
20 three-generation families (300 persons) with 30 SNPs in the groups GENE3 (SNPs 1-3), GENE4
(4-7), GENE10 (8-17) and GENE5 (18-22) and a trait without any SNP effect, then runs PARLIX (the
parlix binary) with OPTION = 29, MODEL = 2 under each kernel and reads the p-values of the three
tested groups from the plot file. Prints per kernel the number of p-values, the share below 0.05
(0.05 for a calibrated test) and the share at exactly 0.5 (about one half). Run by hand; it takes
a few seconds per replicate.
"""
import argparse
import concurrent.futures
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
    print("kernel  p-values  share p < 0.05  share p = 0.5")
    for kernel in a.kernels:
        values = collected[kernel]
        below = sum(p < 0.05 for p in values) / len(values)
        # The plot file shows -log10 0.5 with five decimals.
        half = sum(abs(p - 0.5) < 1e-5 for p in values) / len(values)
        print("%6d  %8d  %14.4f  %13.4f" % (kernel, len(values), below, half))


if __name__ == "__main__":
    main()
