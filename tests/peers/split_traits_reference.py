#!/usr/bin/python3
"""Two traits measured in different persons, by an independent maximiser.

The study of tests/data/polygenic with Y1 kept in the founders alone and Y2 in the others alone.
No person has both traits, and the founders are unrelated: the likelihood depends on the
covariances G (additive) and E (environmental) only through V1 = G11 + E11 (the founders' Y1
variance), G21 (between a founder's Y1 and a descendant's Y2), G22 and E22; G11 and E11 apart,
and E21, are not determined. The maximum comes from multitrait_maximum.py (both traits on GRAND
and SEX, the classes ADDITIVE and ENVIRONMENTAL with two factors each). The standard errors of
the determined quantities are those of the model in (V1, G21, G22, E22) with the mean profiled
out: the inverse of minus the Hessian of the profile log-likelihood (central differences), which
is the corresponding block of the inverse information of the whole model.

The second-order error of each is that of the factorisation of its class's covariance matrix that
takes its traits first, from the first-order covariances of the determined quantities: for a
variance v with variance s2, the leading loading a = sqrt(v) has Var(a) = s2 / (4 v) and the term
is 2 Var(a)^2; for the covariance G21, led by Y2 (whose variance G22 is determined), a = sqrt(G22)
and b = G21 / a, and the term is Var(a) Var(b) + Cov(a, b)^2.

Writes tests/data/polygenic/split_traits_reference.txt: "split loglik VALUE" and
"split QUANTITY ESTIMATE STANDARD_ERROR SECOND_ORDER_ERROR" for G21, G22 and E22.
Run: /usr/bin/python3 tests/peers/split_traits_reference.py
The same for another study whose two traits no person has both of, both on GRAND alone when
--grand is given, written to OUT:
     /usr/bin/python3 tests/peers/split_traits_reference.py PEDIGREE_FILE COLUMN COLUMN [--grand] OUT
(the 0-based columns of the traits in the pedigree file; the founders unrelated).
"""
import os
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import multitrait_maximum  # noqa: E402

DATA = os.path.join(HERE, "..", "data", "polygenic")


def split_families():
    """The families of polygenic.ped with Y1 (column 7) in founders, Y2 (column 8) in the others."""
    families = {}
    with open(os.path.join(DATA, "polygenic.ped")) as f:
        for line in f:
            w = line.split()
            if not w or w[0].startswith("!"):
                continue
            founder = w[2] == "."
            y1, y2 = (None if x == "." else float(x) for x in w[7:9])
            values = [y1 if founder else None, None if founder else y2]
            families.setdefault(w[0], []).append((w[1], w[2], w[3], w[4], values))
    return list(families.values())


def loadings(phi, share):
    """The factors of G and E for the determined quantities phi = (V1, G21, G22, E22), with G11 =
    share * V1 and E21 = 0 (any split that keeps both matrices positive definite gives the same
    likelihood)."""
    v1, g21, g22, e22 = phi
    g = np.array([[share * v1, g21], [g21, g22]])
    e = np.array([[(1.0 - share) * v1, 0.0], [0.0, e22]])
    lg = np.linalg.cholesky(g)
    le = np.linalg.cholesky(e)
    return np.concatenate([lg[np.tril_indices(2)], le[np.tril_indices(2)]])


def second_order(phi, covariance):
    """The second-order terms of G21, G22 and E22 (phi and its covariance in V1, G21, G22, E22)."""
    def variance_term(k):
        var_a = covariance[k, k] / (4.0 * phi[k])
        return 2.0 * var_a ** 2
    # G21 led by Y2: a = sqrt(G22), b = G21 / a.
    g21, g22 = phi[1], phi[2]
    gradient_a = np.array([0.0, 0.0, 0.5 / np.sqrt(g22), 0.0])
    gradient_b = np.array([0.0, 1.0 / np.sqrt(g22), -0.5 * g21 / g22 ** 1.5, 0.0])
    var_a = gradient_a @ covariance @ gradient_a
    var_b = gradient_b @ covariance @ gradient_b
    cov_ab = gradient_a @ covariance @ gradient_b
    return {1: var_a * var_b + cov_ab ** 2, 2: variance_term(2), 3: variance_term(3)}


def main(families, sex, out_path):
    study = multitrait_maximum.Study(families, 2, sex=sex)
    value, theta = study.maximise()
    lg, le = study.factors(theta)
    g = lg @ lg.T
    e = le @ le.T
    phi = np.array([g[0, 0] + e[0, 0], g[1, 0], g[1, 1], e[1, 1]])
    # A split of V1 half way between the least G11 that keeps G positive definite and V1.
    share = 0.5 * (1.0 + phi[1] ** 2 / (phi[2] * phi[0]))
    profile = lambda p: study.profile(loadings(p, share), gradient=False)  # noqa: E731
    assert abs(profile(phi) - value) < 1e-8
    n = phi.size
    hessian = np.zeros((n, n))
    for i in range(n):
        for j in range(n):
            hi = 1e-4 * max(1.0, abs(phi[i]))
            hj = 1e-4 * max(1.0, abs(phi[j]))
            def at(si, sj):
                p = phi.copy()
                p[i] += si * hi
                p[j] += sj * hj
                return profile(p)
            hessian[i, j] = (at(1, 1) - at(1, -1) - at(-1, 1) + at(-1, -1)) / (4 * hi * hj)
    covariance = np.linalg.inv(-0.5 * (hessian + hessian.T))
    se = np.sqrt(np.diag(covariance))
    second = second_order(phi, covariance)
    with open(out_path, "w") as out:
        out.write("# Written by tests/peers/split_traits_reference.py: quantity estimate standard_error"
                  " second_order_error.\n")
        out.write(f"split loglik {value:.8f}\n")
        for k, name in [(1, "G21"), (2, "G22"), (3, "E22")]:
            out.write(f"split {name} {phi[k]:.6f} {se[k]:.6f} {np.sqrt(se[k] ** 2 + second[k]):.6f}\n")


if __name__ == "__main__":
    if len(sys.argv) > 1:
        args = sys.argv[1:]
        grand = "--grand" in args
        if grand:
            args.remove("--grand")
        pedigree, first, second_column, out_path = args
        read, _ = multitrait_maximum.read_pedigree(pedigree, [int(first), int(second_column)])
        main([rows for _, rows in read], not grand, out_path)
    else:
        main(split_families(), True, os.path.join(DATA, "split_traits_reference.txt"))
