#!/usr/bin/python3
"""The standard errors of the covariance rows of a fit of two traits, in the factorisation that
takes each row's traits first, by an independent maximiser.

The estimate summary gives the covariance c of traits r1 and r2 in a class (the entry of L L', L
the class's lower-triangular loadings) a first-order error SE1 = sqrt(g'Vg), g its gradient in the
loadings and V their covariance, and a second-order one SE2 = sqrt(SE1^2 + sum over l, i <= n of
[V(k+i, k+l) V(j+i, j+l) + V(j+i, k+l) V(k+i, j+l)]), k and j where the loadings of r1 and r2 start
and n the loadings they share. The loadings, and so SE2, depend on the order of the traits; the
summary takes the order that puts the row's traits first (for a covariance, either of its two
traits first, whichever gives the smaller term), so that the errors do not depend on the order of
the TRAIT lines. Here each order is fitted as it stands: the maximum of multitrait_maximum.py (the
classes ADDITIVE and ENVIRONMENTAL with two factors), its G and E factored in that order, V the
inverse of the negative Hessian of the profile log-likelihood in those loadings, and the formulas
above applied to the row at the head of the order.

    /usr/bin/python3 tests/peers/leading_trait_errors.py PEDIGREE_FILE COLUMN COLUMN [--grand]

with the 0-based columns of the traits (--grand: on GRAND alone, else on GRAND and SEX). Prints
"CLASS R1 R2 ESTIMATE SE1 SE2" (R1 >= R2 the traits' places in the command, CLASS G or E).
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import multitrait_maximum  # noqa: E402


def errors(study, g, e, row):
    """SE1 and SE2 of the row (1, 0) or (0, 0) of each class at the head of the study's order."""
    lower = np.tril_indices(2)
    theta = np.concatenate([np.linalg.cholesky(g)[lower], np.linalg.cholesky(e)[lower]])
    v = np.linalg.inv(-study.hessian(theta))
    out = {}
    for name, offset in (("G", 0), ("E", 3)):
        j = offset  # the first trait's loading
        k = offset + (1 if row == (1, 0) else 0)  # the row's other trait's first loading
        gradient = np.zeros(6)
        gradient[j] += theta[k]
        gradient[k] += theta[j]
        first = gradient @ v @ gradient
        second = v[k, k] * v[j, j] + v[j, k] * v[k, j]
        out[name] = (theta[j] * theta[k], np.sqrt(first), second)
    return out


def main():
    args = sys.argv[1:]
    sex = "--grand" not in args
    if not sex:
        args.remove("--grand")
    columns = [int(c) for c in args[1:3]]
    studies = []
    for order in (columns, columns[::-1]):
        families, twins = multitrait_maximum.read_pedigree(args[0], order)
        studies.append(multitrait_maximum.Study([rows for _, rows in families], 2, 0, twins, sex))
    _, theta = studies[0].maximise()
    lg, le = studies[0].factors(theta)
    swap = np.array([[0.0, 1.0], [1.0, 0.0]])
    matrices = [(lg @ lg.T, le @ le.T)]
    matrices.append((swap @ matrices[0][0] @ swap, swap @ matrices[0][1] @ swap))
    # Row (1, 1) leads with trait 1 (the first order), row (2, 2) with trait 2 (the second), row
    # (2, 1) with either.
    first = errors(studies[0], *matrices[0], (0, 0))
    last = errors(studies[1], *matrices[1], (0, 0))
    across = [errors(studies[o], *matrices[o], (1, 0)) for o in (0, 1)]
    for name in ("G", "E"):
        for r1, r2, rows in ((1, 1, [first]), (2, 1, across), (2, 2, [last])):
            estimate, se1, _ = rows[0][name]
            second = min(r[name][2] for r in rows)
            print(f"{name} {r1} {r2} {estimate:.6f} {se1:.6f} {np.sqrt(se1 ** 2 + second):.6f}")


if __name__ == "__main__":
    main()
