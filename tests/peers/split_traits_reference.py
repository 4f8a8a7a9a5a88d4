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

Writes tests/data/polygenic/split_traits_reference.txt: "split loglik VALUE" and
"split QUANTITY ESTIMATE STANDARD_ERROR" for G21, G22 and E22.
Run: /usr/bin/python3 tests/peers/split_traits_reference.py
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


def main():
    study = multitrait_maximum.Study(split_families(), 2)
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
    with open(os.path.join(DATA, "split_traits_reference.txt"), "w") as out:
        out.write("# Written by tests/peers/split_traits_reference.py: quantity estimate standard_error.\n")
        out.write(f"split loglik {value:.8f}\n")
        for k, name in [(1, "G21"), (2, "G22"), (3, "E22")]:
            out.write(f"split {name} {phi[k]:.6f} {se[k]:.6f}\n")


if __name__ == "__main__":
    main()
