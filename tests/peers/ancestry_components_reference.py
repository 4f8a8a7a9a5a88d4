#!/usr/bin/env python3
"""Scores on the leading principal components of a PLINK study, by numpy's SVD.

    ancestry_components_reference.py PREFIX COMPONENTS

Reads PREFIX.bed/.bim/.fam (SNP-major, no missing genotypes), counts the copies of allele 2 of
every person at every SNP, centres each column on its mean and divides it by
sqrt(2 * persons * p * (1 - p)) (a monomorphic column is left 0), takes the SVD x = U diag(w) V',
signs each column of V so that its first entry of largest magnitude is positive, and prints
"FAMILY PERSON score_1 .. score_K" per person with score_q = x V[:, q].
"""
import sys

import numpy as np


def main():
    prefix, k = sys.argv[1], int(sys.argv[2])
    fam = [line.split()[:2] for line in open(prefix + ".fam")]
    snps = sum(1 for _ in open(prefix + ".bim"))
    n = len(fam)
    raw = np.fromfile(prefix + ".bed", dtype=np.uint8)[3:].reshape(snps, (n + 3) // 4)
    fields = np.stack([(raw >> (2 * j)) & 3 for j in range(4)], axis=2).reshape(snps, -1)[:, :n]
    if np.any(fields == 1):
        sys.exit("missing genotypes are not handled here")
    copies = np.choose(fields, [0.0, np.nan, 1.0, 2.0]).T  # persons x SNPs
    mean = copies.mean(axis=0)
    p = 1.0 - mean / 2.0
    v = p * (1.0 - p)
    x = np.zeros_like(copies)
    keep = v > 0
    x[:, keep] = (copies[:, keep] - mean[keep]) / np.sqrt(2.0 * n * v[keep])
    _, _, vt = np.linalg.svd(x, full_matrices=False)
    scores = []
    for q in range(k):
        col = vt[q]
        col = col if col[np.argmax(np.abs(col))] > 0 else -col
        scores.append(x @ col)
    for i, (fid, iid) in enumerate(fam):
        print(fid, iid, " ".join("%.12f" % s[i] for s in scores))


if __name__ == "__main__":
    main()
