#!/usr/bin/python3
"""An independent maximum of the polygenic likelihood (ADDITIVE and ENVIRONMENTAL, every trait on
GRAND, a sex effect and the covariates given), fitted in the data's own frame.

The values are read as the decimal text of the pedigree file and moved into the frame in exact
rational arithmetic: each covariate less its mean over the persons measured, in units of its
standard deviation; the traits less their means, decorrelated (each less its exact least-squares
fit on the traits before it) and each in units of the standard deviation of that residual. Only
then are they rounded to doubles and fitted by multitrait_maximum.Study (the mean profiled out by
generalised least squares, G and E by BFGS from several starts, polished by Newton steps). A trait
that copies another but for noise of 1e-6 of its spread, or a covariate written as X + 1E+8,
thus reaches the arithmetic as numbers of size about 1 with all their digits. The log-likelihood
is taken back to the values as written, less sum ln det T over the persons (T the frame's
triangular scale of the traits); G, E and the mean coefficients likewise.

  /usr/bin/python3 tests/peers/frame_maximum.py PEDIGREE_FILE --traits COLUMN [COLUMN ...]
      [--covariates COLUMN ...] [--grand]

with the 0-based columns of the pedigree file (pedigree, person, father, mother, sex first; "."
a missing value). Every person measured for one trait must be measured for all, and for every
covariate; --grand leaves out the sex effect. Prints the log-likelihood (without the term
-(n/2) ln 2 pi), the lower triangles of G and E, and per trait the intercept, the sex effect
(+1 male, -1 female) and the covariates' effects, all in the units as written.
"""
import argparse
import math
import os
import sys
from fractions import Fraction

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from multitrait_maximum import Study  # noqa: E402


def exact_sqrt(x):
    """The square root of a non-negative Fraction to about 30 digits, as a Fraction."""
    if x == 0:
        return Fraction(0)
    r = Fraction(math.sqrt(float(x)))
    for _ in range(4):
        r = (r + x / r) / 2
    return r


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("pedigree")
    parser.add_argument("--traits", type=int, nargs="+", required=True)
    parser.add_argument("--covariates", type=int, nargs="*", default=[])
    parser.add_argument("--grand", action="store_true")
    args = parser.parse_args()

    rows = []  # (pedigree, name, father, mother, sex, traits, covariates) of the measured persons
    families = {}
    for line in open(args.pedigree):
        w = line.split()
        if not w or w[0].startswith("!"):
            continue
        families.setdefault(w[0], [])
        y = [None if w[c] == "." else Fraction(w[c]) for c in args.traits]
        x = [None if w[c] == "." else Fraction(w[c]) for c in args.covariates]
        families[w[0]].append((w[1], w[2], w[3], w[4]))
        if all(v is None for v in y):
            continue
        if any(v is None for v in y + x):
            sys.exit("a person measured for one trait is measured for every trait and covariate here")
        rows.append((w[0], w[1], y, x))
    n = len(rows)
    m = len(args.traits)

    def mean(values):
        return sum(values, Fraction(0)) / len(values)

    def standard_deviation(values):
        mu = mean(values)
        return exact_sqrt(sum(((v - mu) ** 2 for v in values), Fraction(0)) / len(values))

    # The covariates: x' = (x - origin) / unit.
    x_origin = [mean([r[3][c] for r in rows]) for c in range(len(args.covariates))]
    x_unit = [standard_deviation([r[3][c] for r in rows]) for c in range(len(args.covariates))]
    # The traits: e = y - origin; y' = D e with D lower triangular: each trait less its exact fit
    # on the earlier ones, over the standard deviation of that residual.
    y_origin = [mean([r[2][t] for r in rows]) for t in range(m)]
    e = [[r[2][t] - y_origin[t] for t in range(m)] for r in rows]
    residuals = []  # per trait, its residual column and that column as a combination of the e_u
    for t in range(m):
        column = [row[t] for row in e]
        combination = [Fraction(0)] * m
        combination[t] = Fraction(1)
        for u, (earlier, its) in enumerate(residuals):
            c = sum((a * b for a, b in zip(column, earlier)), Fraction(0)) / sum((a * a for a in earlier), Fraction(0))
            column = [a - c * b for a, b in zip(column, earlier)]
            combination = [a - c * b for a, b in zip(combination, its)]
        residuals.append((column, combination))
    unit = [exact_sqrt(sum((a * a for a in col), Fraction(0)) / n) for col, _ in residuals]
    # The frame's values, rounded to doubles only now.
    framed = {}
    for i, (pedigree, name, _, covariates) in enumerate(rows):
        y = [float(residuals[t][0][i] / unit[t]) for t in range(m)]
        x = [float((covariates[c] - x_origin[c]) / x_unit[c]) for c in range(len(args.covariates))]
        framed[(pedigree, name)] = (y, x)
    study_families = []
    for pedigree, people in families.items():
        family = []
        for name, father, mother, sex in people:
            y, x = framed.get((pedigree, name), ([None] * m, None))
            family.append((name, father, mother, sex, y, x if args.covariates else None))
        study_families.append(family)
    study = Study(study_families, m, len(args.covariates), None, not args.grand)
    value, theta = study.maximise()
    lg, le = study.factors(theta)
    b = study.profile(theta)[2]

    # Back to the units as written: y - origin = T y', T = D^-1 (lower triangular).
    d = np.zeros((m, m))
    for t in range(m):
        for u in range(m):
            d[t, u] = float(residuals[t][1][u] / unit[t])
    scale = np.linalg.inv(d)
    log_det = sum(math.log(float(u)) for u in unit)
    value -= n * log_det
    g = scale @ (lg @ lg.T) @ scale.T
    e_cov = scale @ (le @ le.T) @ scale.T
    per = study.per_trait
    coefficients = np.array(b).reshape(m, per)
    back = scale @ coefficients  # per trait: intercept, sex, covariates in the frame's predictors
    for c in range(len(args.covariates)):
        column = per - len(args.covariates) + c
        back[:, column] /= float(x_unit[c])
        back[:, 0] -= back[:, column] * float(x_origin[c])
    back[:, 0] += np.array([float(o) for o in y_origin])
    lower = np.tril_indices(m)
    print(f"loglik {value:.8f}")
    print("G", " ".join(f"{v:.10g}" for v in g[lower]))
    print("E", " ".join(f"{v:.10g}" for v in e_cov[lower]))
    for t in range(m):
        print("b", " ".join(f"{v:.10g}" for v in back[t]))


if __name__ == "__main__":
    main()
