#!/usr/bin/python3
"""Likelihood-ratio statistics of the QTL scan fixture (tests/data/qtl_scan, trait Y1), by numpy.

The model of the scan: Y1 = b0 + b1 sex + sum over alleles of effect(a) x count(a) + u + e, the
effects summing to 0, u ~ N(0, s2a 2 Phi) over each family, e ~ N(0, s2e I). As every person
carries two alleles, the effects with their constraint span the same columns as the counts of
alleles 2..L beside the intercept, so the alternative model adds those L - 1 columns. Both models
are maximised over the variance ratio with the mean profiled out (polygenic_gemma.profile_maximum);
the statistic is twice the difference of the maxima, with (L - 1) degrees of freedom.

With --gemma it also runs GEMMA (-lmm 4) on the biallelic loci as a second opinion and prints its
statistics beside ours. GEMMA centres the relatedness matrix it reads, so its null model is not
the pedigree model (see polygenic_gemma.py); its statistics agree only roughly and are not kept.

Writes tests/data/qtl_scan/lrt_reference.txt: one line per locus, "name statistic df".
Run: /usr/bin/python3 tests/peers/qtl_scan_reference.py [--gemma]
"""
import argparse
import os
import subprocess
import sys
import tempfile

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import polygenic_gemma  # noqa: E402

DATA = os.path.join(HERE, "..", "data", "qtl_scan")
LOCI = 32


def read_study():
    rows = polygenic_gemma.read_pedigree(os.path.join(DATA, "qtl.ped"))
    names = []
    alleles = []
    with open(os.path.join(DATA, "qtl.key")) as f:
        for line in f:
            w = line.split()
            names.append(w[0])
            alleles.append(w[3:3 + int(w[2])])
    return rows, names, alleles


def counts(rows, m, alleles):
    """Person x allele counts at locus m (column 6 + m of the pedigree file)."""
    c = np.zeros((len(rows), len(alleles)))
    for i, r in enumerate(rows):
        for a in r[6 + m].split("/"):
            c[i, alleles.index(a)] += 1
    return c


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--gemma", action="store_true")
    args = parser.parse_args()
    rows, names, alleles = read_study()
    y = np.array([np.nan if r[6 + LOCI + 1] == "." else float(r[6 + LOCI + 1]) for r in rows])
    keep = ~np.isnan(y)
    k = polygenic_gemma.relatedness(rows)[np.ix_(keep, keep)]
    w = np.column_stack([np.ones(len(rows)), [1.0 if r[4] == "M" else -1.0 for r in rows]])[keep]
    null = polygenic_gemma.profile_maximum(k, y[keep], w)
    out = []
    for m, (name, names_m) in enumerate(zip(names, alleles)):
        c = counts(rows, m, names_m)[keep]
        alt = polygenic_gemma.profile_maximum(k, y[keep], np.column_stack([w, c[:, 1:]]))
        out.append((name, 2.0 * (alt - null), len(names_m) - 1))
    with open(os.path.join(DATA, "lrt_reference.txt"), "w") as f:
        f.write("# Written by tests/peers/qtl_scan_reference.py: locus, likelihood-ratio statistic, df (trait Y1).\n")
        for name, stat, df in out:
            f.write(f"{name} {stat:.10g} {df}\n")
    if args.gemma:
        gemma_statistics(rows, names, alleles, out)


def gemma_statistics(rows, names, alleles, ours):
    """GEMMA's -lmm 4 likelihood-ratio statistics of the biallelic loci beside ours."""
    from scipy.stats import chi2

    folder = tempfile.mkdtemp()
    prefix = os.path.join(folder, "qtl")
    biallelic = [m for m, a in enumerate(alleles) if len(a) == 2]
    with open(prefix + ".ped", "w") as ped, open(os.path.join(folder, "covar.txt"), "w") as covar:
        for r in rows:
            fa = "0" if r[2] == "." else r[2]
            mo = "0" if r[3] == "." else r[3]
            y = r[6 + LOCI + 1]
            gen = " ".join(r[6 + m].replace("/", " ") for m in biallelic)
            ped.write(f"{r[0]} {r[1]} {fa} {mo} {1 if r[4] == 'M' else 2} {'-9' if y == '.' else y} {gen}\n")
            covar.write(f"1 {1 if r[4] == 'M' else -1}\n")
    with open(prefix + ".map", "w") as f:
        for m in biallelic:
            f.write(f"1 {names[m]} 0 {1000 * (m + 1)}\n")
    subprocess.run(["plink1.9", "--file", prefix, "--make-bed", "--out", prefix, "--allow-no-sex"], check=True,
                   stdout=subprocess.DEVNULL)
    np.savetxt(os.path.join(folder, "kin.txt"), polygenic_gemma.relatedness(rows), fmt="%.6g", delimiter="\t")
    subprocess.run(["gemma", "-bfile", prefix, "-k", os.path.join(folder, "kin.txt"), "-c",
                    os.path.join(folder, "covar.txt"), "-lmm", "4", "-outdir", folder, "-o", "scan"],
                   check=True, stdout=subprocess.DEVNULL, cwd=folder)
    ours_by_name = {n: s for n, s, _ in ours}
    with open(os.path.join(folder, "scan.assoc.txt")) as f:
        header = f.readline().split()
        for line in f:
            v = dict(zip(header, line.split()))
            print(v["rs"], ours_by_name[v["rs"]], chi2.isf(float(v["p_lrt"]), 1))


if __name__ == "__main__":
    main()
