#!/usr/bin/python3
"""GEMMA's null linear mixed model on the simulated families, a second opinion on the polygenic fit.

GEMMA fits y = W a + u + e with u ~ N(0, lambda/tau K) and e ~ N(0, 1/tau I): the trait with the
intercept and sex (+1 male, -1 female) as covariates (the mean model GRAND and SEX), K = 2 x kinship
of the non-inbred families (the recursion over the pedigree, parents first). Its -lmm run needs
SNPs: a few dummy ones from plink1.9 --dummy with the study's .fam put in place of plink's. GEMMA
leaves out the persons whose trait is missing.

GEMMA centres the relatedness matrix it reads (C K C with C = I - 11'/N over all N persons of the
.fam) before it keeps the persons with a trait value, so its null model is not ours: its maximum
log-likelihood is that of the centred matrix. The script checks this with numpy (maximum
likelihood over lambda with the mean profiled out, by the eigen-decomposition of the analysed
block) and records both maxima.

Writes tests/data/polygenic/gemma_reference.txt (one_trait: Y1): "mle_loglik" (GEMMA's maximised ML
log-likelihood of the null model, 2 pi term included, as its log prints it), "pve" (GEMMA's REML
proportion of variance explained by K), "persons", "centred_mle_loglik" (numpy, GEMMA's model) and
"mle_loglik_uncentred" (numpy, the model of the pedigree kinship: ours).
With --families/--seed/--out it instead simulates a study of that size (simulate_pedigree_traits.py)
into --out and writes the GEMMA inputs there (study.bed/.bim/.fam, K.txt, covar.txt), without
running GEMMA: bench/polygenic_fit_vs_gemma.sh times both programs on them.
Run: /usr/bin/python3 tests/peers/polygenic_gemma.py   (needs gemma and plink1.9)
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "data", "polygenic")
sys.path.insert(0, HERE)
import simulate_pedigree_traits  # noqa: E402


def read_pedigree(path):
    rows = []
    with open(path) as f:
        for line in f:
            if line.startswith("!") or not line.strip():
                continue
            fields = line.split()
            rows.append(fields)
    return rows


def write_inputs(rows, trait_column, folder):
    """bed/bim/fam, K.txt and covar.txt in folder; returns the prefix of the binary files."""
    n = len(rows)
    prefix = os.path.join(folder, "study")
    subprocess.run(["plink1.9", "--dummy", str(n), "20", "--make-bed", "--out", prefix, "--seed", "3"],
                   check=True, stdout=subprocess.DEVNULL)
    with open(prefix + ".fam", "w") as fam, open(os.path.join(folder, "covar.txt"), "w") as covar:
        for r in rows:
            father = "0" if r[2] == "." else r[2]
            mother = "0" if r[3] == "." else r[3]
            value = r[trait_column]
            fam.write(f"{r[0]} {r[1]} {father} {mother} {1 if r[4] == 'M' else 2} {'-9' if value == '.' else value}\n")
            covar.write(f"1 {1 if r[4] == 'M' else -1}\n")
    np.savetxt(os.path.join(folder, "K.txt"), relatedness(rows), fmt="%.6g", delimiter="\t")
    return prefix


def relatedness(rows):
    """2 x kinship over the persons of the pedigree rows, block-diagonal by family."""
    n = len(rows)
    k = np.zeros((n, n))
    start = 0
    while start < n:
        end = start
        while end < n and rows[end][0] == rows[start][0]:
            end += 1
        family = [(r[1], r[2], r[3], r[4]) for r in rows[start:end]]
        k[start:end, start:end] = simulate_pedigree_traits.twice_kinship(family)
        start = end
    return k


def run_gemma(folder, prefix):
    """The log of gemma -lmm 1."""
    subprocess.run(["gemma", "-bfile", prefix, "-k", os.path.join(folder, "K.txt"), "-c",
                    os.path.join(folder, "covar.txt"), "-lmm", "1", "-outdir", folder, "-o", "null"],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=folder)
    with open(os.path.join(folder, "null.log.txt")) as f:
        return f.read()


def profile_maximum(k, y, w):
    """The maximum over lambda of the normal log-likelihood of y ~ N(w b, s2 (lambda k + I))."""
    n = len(y)
    lam, u = np.linalg.eigh(k)
    uy = u.T @ y
    uw = u.T @ w

    def loglik(log_lambda):
        d = np.exp(log_lambda) * lam + 1.0
        wd = uw / d[:, None]
        b = np.linalg.solve(uw.T @ wd, wd.T @ uy)
        r = uy - uw @ b
        return -0.5 * (n * np.log(2 * np.pi) + np.sum(np.log(d)) + n * np.log(np.sum(r * r / d) / n) + n)

    lo, hi = -12.0, 12.0  # golden-section search on log lambda
    g = (np.sqrt(5.0) - 1.0) / 2.0
    a, b = hi - g * (hi - lo), lo + g * (hi - lo)
    fa, fb = loglik(a), loglik(b)
    while hi - lo > 1e-12:
        if fa > fb:
            hi, b, fb = b, a, fa
            a = hi - g * (hi - lo)
            fa = loglik(a)
        else:
            lo, a, fa = a, b, fb
            b = lo + g * (hi - lo)
            fb = loglik(b)
    return max(fa, fb)


def numpy_maxima(folder):
    """The maximum log-likelihoods with GEMMA's inputs: K as given, and K centred as GEMMA does."""
    k = np.loadtxt(os.path.join(folder, "K.txt"))
    w = np.loadtxt(os.path.join(folder, "covar.txt"))
    y = np.array([float(line.split()[5]) for line in open(os.path.join(folder, "study.fam"))])
    keep = y != -9
    n = len(y)
    c = np.eye(n) - np.ones((n, n)) / n
    out = []
    for matrix in (k, c @ k @ c):
        out.append(profile_maximum(matrix[np.ix_(keep, keep)], y[keep], w[keep]))
    return out


def value(log, label):
    for line in log.splitlines():
        if line.startswith("## " + label):
            return float(line.split("=")[1])
    raise ValueError(label)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--families", type=int)
    parser.add_argument("--seed", type=int, default=20250301)
    parser.add_argument("--out")
    args = parser.parse_args()
    if args.families:
        simulate_pedigree_traits.write(args.out, args.families, args.seed)
        write_inputs(read_pedigree(os.path.join(args.out, "polygenic.ped")), 7, args.out)
        return
    folder = tempfile.mkdtemp()
    prefix = write_inputs(read_pedigree(os.path.join(DATA, "polygenic.ped")), 7, folder)
    log = run_gemma(folder, prefix)
    uncentred, centred = numpy_maxima(folder)
    gemma = value(log, "MLE log-likelihood in the null model")
    if abs(gemma - centred) > 0.01:
        sys.exit(f"GEMMA's maximum {gemma} is not that of the centred matrix, {centred}")
    with open(os.path.join(DATA, "gemma_reference.txt"), "w") as f:
        f.write("# Written by tests/peers/polygenic_gemma.py from GEMMA's log of the one_trait study (Y1).\n")
        f.write(f"mle_loglik {gemma:.10g}\n")
        f.write(f"pve {value(log, 'pve estimate in the null model'):.10g}\n")
        f.write(f"persons {value(log, 'number of analyzed individuals'):.0f}\n")
        f.write(f"centred_mle_loglik {centred:.12g}\n")
        f.write(f"mle_loglik_uncentred {uncentred:.12g}\n")
    shutil.rmtree(folder)


if __name__ == "__main__":
    main()
