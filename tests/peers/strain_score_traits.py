#!/usr/bin/python3
"""The efficient score statistic of the strain effects of several traits in pedigrees.

The null model is that of multitrait_maximum.py without sex effects: per trait a grand mean, and
additive and environmental covariance matrices of the traits (G (x) 2Phi + E (x) I within a
family), fitted by maximum likelihood (the log-likelihood without the term -(n/2) ln 2 pi). At the
null estimates, with V a family's covariance matrix, r its residuals, Z the grand means' design and
X the strain effects' design (per trait the indicators of strains 1 .. S-1 minus that of strain
S: effects summing to 0),
    s = X'V^-1 r - X'V^-1 Z (Z'V^-1 Z)^-1 Z'V^-1 r,
    I = X'V^-1 X - X'V^-1 Z (Z'V^-1 Z)^-1 Z'V^-1 X,      statistic s' I^-1 s,
summed over the families, on (S - 1) x traits degrees of freedom. With the exact expected
information the variances are orthogonal to the means, so this is the score statistic of the test
of the strain effects (option 20, model 3). Also prints the eigenvalues of I scaled to unit
diagonal.

    /usr/bin/python3 tests/peers/strain_score_traits.py PEDIGREE_FILE STRAIN_COLUMN TRAIT_COLUMN ...

with 0-based columns of the pedigree file (pedigree, person, father, mother, sex first; "." a
missing value; "!" a comment line). Prints "loglik", "statistic", "df", "p" and "condition".
"""
import os
import sys

import numpy as np
from scipy import stats

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import multitrait_maximum  # noqa: E402


class GrandMeanStudy(multitrait_maximum.Study):
    """The study with a grand mean per trait and no sex effect: the sex columns of every design are
    dropped, leaving the intercepts."""

    def __init__(self, families, traits):
        super().__init__(families, traits)
        for group in self.groups:
            group["x"] = group["x"][:, :, ::2]
        self.per_trait = 1
        self.columns = traits


def read(path, columns, extra=None):
    """Families in file order: (pedigree, rows (name, father, mother, sex, values, the text of the
    column `extra` or None))."""
    families = {}
    with open(path) as f:
        for line in f:
            w = line.split()
            if not w or w[0].startswith("!"):
                continue
            values = [None if w[c] == "." else float(w[c]) for c in columns]
            families.setdefault(w[0], []).append((w[1], w[2], w[3], w[4], values,
                                                  None if extra is None else w[extra]))
    return list(families.items())


def family_covariance(rows, traits, g, e):
    """The observed values (person, trait) of a family in person-major order and their covariance
    matrix G (x) 2Phi + E (x) I."""
    k = multitrait_maximum.twice_kinship([r[:3] for r in rows])
    cells = [(i, t) for i, r in enumerate(rows) for t in range(traits) if r[4][t] is not None]
    persons = np.array([i for i, _ in cells], dtype=int)
    trait = np.array([t for _, t in cells], dtype=int)
    v = g[np.ix_(trait, trait)] * k[np.ix_(persons, persons)] + e[np.ix_(trait, trait)] * (
        persons[:, None] == persons[None, :])
    return cells, v


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    strain_column = int(sys.argv[2])
    columns = [int(c) for c in sys.argv[3:]]
    families = [rows for _, rows in read(sys.argv[1], columns, strain_column)]
    traits = len(columns)
    study = GrandMeanStudy([[r[:5] for r in rows] for rows in families], traits)
    loglik, theta = study.maximise()
    lg, le = study.factors(theta)
    g, e = lg @ lg.T, le @ le.T
    mean = study.profile(theta)[2]

    strains = sorted({r[5] for rows in families for r in rows})
    effects = (len(strains) - 1) * traits
    xvx = np.zeros((effects, effects))
    xvz = np.zeros((effects, traits))
    zvz = np.zeros((traits, traits))
    xvr = np.zeros(effects)
    zvr = np.zeros(traits)
    for rows in families:
        cells, v = family_covariance(rows, traits, g, e)
        if not cells:
            continue
        x = np.zeros((len(cells), effects))
        z = np.zeros((len(cells), traits))
        y = np.zeros(len(cells))
        for c, (i, t) in enumerate(cells):
            indicator = np.array([1.0 if rows[i][5] == s else 0.0 for s in strains])
            x[c, (len(strains) - 1) * t:(len(strains) - 1) * (t + 1)] = indicator[:-1] - indicator[-1]
            z[c, t] = 1.0
            y[c] = rows[i][4][t]
        vi = np.linalg.inv(v)
        r = y - z @ mean
        xvx += x.T @ vi @ x
        xvz += x.T @ vi @ z
        zvz += z.T @ vi @ z
        xvr += x.T @ vi @ r
        zvr += z.T @ vi @ r
    score = xvr - xvz @ np.linalg.solve(zvz, zvr)
    information = xvx - xvz @ np.linalg.solve(zvz, xvz.T)
    statistic = float(score @ np.linalg.solve(information, score))
    unit = np.sqrt(np.diag(information))
    eigen = np.linalg.eigvalsh(information / np.outer(unit, unit))
    print(f"loglik {loglik:.8f}")
    print("G", " ".join(f"{x:.8g}" for x in g[np.tril_indices(traits)]))
    print("E", " ".join(f"{x:.8g}" for x in e[np.tril_indices(traits)]))
    print(f"statistic {statistic:.10g}")
    print(f"df {effects}")
    print(f"p {stats.chi2.sf(statistic, effects):.10g}")
    print(f"condition {eigen.min() / eigen.max():.3g}")


if __name__ == "__main__":
    main()
