#!/usr/bin/python3
"""The joint score statistic of every SNP on two traits of the pedigree GWAS fixture.

On the complete copy of tests/data/ped_gwas (ped_complete.bed: no genotype blanked) with the traits
TRAIT and TRAIT2 of ped2.ped, under the null model of each trait on an intercept and sex (+1 male,
-1 female) with additive and environmental covariance matrices of the two traits (the maximum-
likelihood fit of multitrait_maximum.py, numpy and scipy): per family, with V = G (x) 2Phi + E (x) I
over the observed values, r = y - X b the residuals and, for each trait t, G_t the SNP's genotype
scores (copies of .bim allele 2 minus one) in the rows of trait t's values and 0 elsewhere,
    U_t = sum G_t' V^-1 r,   Q_tl = sum G_t' V^-1 G_l,   W_t = sum X' V^-1 G_t,   N = sum X' V^-1 X,
    X2  = U' (Q - W' N^-1 W)^-1 U,  p = upper tail of chi-square with 2 degrees of freedom.
The statistic does not depend on the units of either trait.

Writes tests/data/ped_gwas/score2_reference.txt, lines "snp X2 p".
Run: /usr/bin/python3 tests/peers/ped_gwas_score_traits.py
"""
import os
import sys

import numpy as np
from scipy import stats

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import multitrait_maximum  # noqa: E402
import strain_score_traits  # noqa: E402

DATA = os.path.join(HERE, "..", "data", "ped_gwas")
COLUMNS = [7, 8]


def genotype_scores(path, people, snps):
    """people x snps: -1, 0, 1 copies of allele 2 minus one, NaN missing."""
    width = (people + 3) // 4
    raw = np.fromfile(path, dtype=np.uint8)[3:3 + width * snps].reshape(snps, width)
    codes = np.stack([(raw >> shift) & 3 for shift in (0, 2, 4, 6)], axis=2).reshape(snps, 4 * width)[:, :people]
    return np.array([-1.0, np.nan, 0.0, 1.0])[codes].T


def main():
    families = strain_score_traits.read(os.path.join(DATA, "ped2.ped"), COLUMNS)
    study = multitrait_maximum.Study([[r[:5] for r in rows] for _, rows in families], len(COLUMNS))
    loglik, theta = study.maximise()
    lg, le = study.factors(theta)
    g, e = lg @ lg.T, le @ le.T
    b = study.profile(theta)[2]

    with open(os.path.join(DATA, "ped.fam")) as f:
        fam = {(w[0], w[1]): i for i, w in enumerate(line.split() for line in f)}
    with open(os.path.join(DATA, "ped.bim")) as f:
        names = [line.split()[1] for line in f]
    scores = genotype_scores(os.path.join(DATA, "ped_complete.bed"), len(fam), len(names))

    traits = len(COLUMNS)
    snps = len(names)
    p = study.columns
    u = np.zeros((traits, snps))
    q = np.zeros((traits, traits, snps))
    w = np.zeros((p, traits, snps))
    n = np.zeros((p, p))
    for pedigree, rows in families:
        cells, v = strain_score_traits.family_covariance(rows, traits, g, e)
        if not cells:
            continue
        persons = np.array([i for i, _ in cells])
        trait = np.array([t for _, t in cells])
        x = np.zeros((len(cells), p))
        for c, (i, t) in enumerate(cells):
            x[c, study.per_trait * t] = 1.0
            x[c, study.per_trait * t + 1] = 1.0 if rows[i][3] == "M" else -1.0
        y = np.array([rows[i][4][t] for i, t in cells])
        vi = np.linalg.inv(v)
        vir = vi @ (y - x @ b)
        n += x.T @ vi @ x
        genotype = scores[[fam[(pedigree, rows[i][0])] for i in persons], :]
        by_trait = [genotype * (trait == t)[:, None] for t in range(traits)]
        for t in range(traits):
            u[t] += by_trait[t].T @ vir
            w[:, t, :] += x.T @ vi @ by_trait[t]
            for s in range(traits):
                q[t, s] += np.einsum("cj,cj->j", by_trait[t], vi @ by_trait[s])
    n_inverse = np.linalg.inv(n)
    lines = ["# Written by tests/peers/ped_gwas_score_traits.py: snp X2 p (complete copy, TRAIT and TRAIT2,"
             " ML null fit, loglik %.8f)." % loglik]
    for j in range(snps):
        efficient = q[:, :, j] - w[:, :, j].T @ n_inverse @ w[:, :, j]
        x2 = u[:, j] @ np.linalg.solve(efficient, u[:, j])
        lines.append("%s %.12g %.12g" % (names[j], x2, stats.chi2.sf(x2, traits)))
    with open(os.path.join(DATA, "score2_reference.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
