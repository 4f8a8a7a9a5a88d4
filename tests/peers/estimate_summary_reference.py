#!/usr/bin/python3
"""The standard errors of the estimate summary, by a numpy transcription of the delta method.

Two cases with a hand-made parameter vector and covariance matrix V of the estimates (asy_cov holds
the standard errors on its diagonal and the covariances above it):
- one trait BMI (GRAND, FEMALE, MALE, AGE), classes ADDITIVE and ENVIRONMENTAL with the variances
  A = 2 and E = 6: the heritability h = A/(A + E) and its error sqrt(g' W g), W the covariance of
  (A, E) and g = (E, -A)/(A + E)^2;
- two traits BMI and LDL (GRAND each), classes ADDITIVE and ENVIRONMENTAL with one factor: the
  loadings (l1, l2) of each class give the covariances c(r1, r2) = l_r1 l_r2, with the first-order
  error SE1 = sqrt(grad' V grad) and the second-order SE2 = sqrt(SE1^2 + V(r1,r1)V(r2,r2) + V(r1,r2)^2)
  over the loading positions (the sum over one factor of V(k+i,k+l)V(j+i,j+l) + V(j+i,k+l)V(k+i,j+l)).

Writes tests/data/estimates/summary_reference.txt: "par case values", "asy_cov case i values" (the
matrix as the report reads it, row by row), "heritability case h se", "covariance case r1 r2 class
c se1 se2".
Run: /usr/bin/python3 tests/peers/estimate_summary_reference.py
"""
import os

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "data", "estimates", "summary_reference.txt")


def covariance(n, seed, scale):
    rng = np.random.default_rng(seed)
    a = rng.normal(size=(n, n)) * 0.3
    return (a @ a.T + np.eye(n)) * scale


def asy_cov(v):
    out = v.copy()
    np.fill_diagonal(out, np.sqrt(np.diag(v)))
    return out


def main():
    lines = ["# Written by tests/peers/estimate_summary_reference.py."]

    def matrix(case, m):
        for i, row in enumerate(m, 1):
            lines.append(f"asy_cov {case} {i} " + " ".join(f"{x:.17g}" for x in row))

    # One trait: GRAND FEMALE MALE AGE, then A and E.
    par = np.array([24.5, -0.3, 0.3, 0.05, 2.0, 6.0])
    v = covariance(6, 11, 0.04)
    lines.append("par one_trait " + " ".join(f"{x:.17g}" for x in par))
    matrix("one_trait", asy_cov(v))
    a, e = par[4], par[5]
    g = np.array([e, -a]) / (a + e) ** 2
    w = v[np.ix_([4, 5], [4, 5])]
    lines.append(f"heritability one_trait {a / (a + e):.17g} {np.sqrt(g @ w @ g):.17g}")

    # Two traits: GRAND of each, then the loadings of ADDITIVE (3, 4) and ENVIRONMENTAL (5, 6).
    par = np.array([24.5, 3.1, 1.2, 0.4, 2.1, 0.7])
    v = covariance(6, 12, 0.02)
    lines.append("par two_traits " + " ".join(f"{x:.17g}" for x in par))
    matrix("two_traits", asy_cov(v))
    for name, start in (("ADDITIVE", 2), ("ENVIRONMENTAL", 4)):
        for r1 in range(2):
            for r2 in range(r1 + 1):
                k, j = start + r1, start + r2  # 0-based positions of the loadings of r1 and r2
                c = par[k] * par[j]
                grad = np.zeros(6)
                grad[k] += par[j]
                grad[j] += par[k]
                se1 = np.sqrt(grad @ v @ grad)
                second = v[k, k] * v[j, j] + v[j, k] * v[k, j]
                lines.append(f"covariance two_traits {r1 + 1} {r2 + 1} {name} {c:.17g} {se1:.17g} "
                             f"{np.sqrt(se1 ** 2 + second):.17g}")
    with open(OUT, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
