#!/usr/bin/python3
"""Standard errors of a trait's variances beside a copy of it in other units, by an independent fit.

Y2 = c Y1 up to the rounding of its values (a unit conversion, c known): the families' covariance
matrices of Y1 and Y2 are nearly singular, and an observed information taken in the factors of G
and E at such a point is lost in rounding. The likelihood of (Y1, Z) with Z = Y2 - c Y1 is the
same (the map has determinant 1 in every person, and the grand means of Y1 and Z span those of
Y1 and Y2), and its covariance matrices T G T', T E T' (T = [[1, 0], [-c, 1]]) leave G11 and E11 as
they are; Z is the rounding alone, uncorrelated with Y1, so its matrices are far from singular.
The maximum comes from multitrait_maximum.py (both traits on GRAND alone); the standard errors are
those of the observed information in the entries of the two covariance matrices of (Y1, Z) with
the mean profiled out: central differences of the gradient in the entries (each step 1e-4 of the
entry's size), inverted.

    /usr/bin/python3 tests/peers/copied_trait_errors.py PEDIGREE_FILE COLUMN COLUMN FACTOR

with the 0-based columns of Y1 and Y2 (both measured in every person) and c. Prints "loglik" (of
the floating-point maximiser) and, as "QUANTITY ESTIMATE STANDARD_ERROR", G11, E11 and their sum
V11 (Y1's total variance).
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import multitrait_maximum  # noqa: E402


def main():
    path, first, second, factor = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4])
    families, _ = multitrait_maximum.read_pedigree(path, [first, second])
    changed = [[(n, f, m, s, [v[0], v[1] - factor * v[0]]) for n, f, m, s, v in rows] for _, rows in families]
    study = multitrait_maximum.Study(changed, 2, sex=False)
    value, theta = study.maximise()
    entries = study.covariances(theta)  # G11 G21 G22 E11 E21 E22

    def factors(x):
        g = np.array([[x[0], x[1]], [x[1], x[2]]])
        e = np.array([[x[3], x[4]], [x[4], x[5]]])
        lower = np.tril_indices(2)
        return np.concatenate([np.linalg.cholesky(g)[lower], np.linalg.cholesky(e)[lower]])

    def gradient(x):
        """The gradient of the profile log-likelihood in the entries x: that in the factors
        through the Jacobian of the entries in the factors."""
        t = factors(x)
        carry = multitrait_maximum.jacobian(study.covariances, t, 1e-7)
        return np.linalg.solve(carry.T, study.profile(t)[1])

    columns = []
    for j in range(entries.size):
        step = 1e-4 * abs(entries[j])
        up = entries.copy()
        up[j] += step
        down = entries.copy()
        down[j] -= step
        columns.append((gradient(up) - gradient(down)) / (2 * step))
    hessian = np.column_stack(columns)
    covariance = np.linalg.inv(-0.5 * (hessian + hessian.T))
    print(f"loglik {value:.8f}")
    for name, weights in [("G11", [1, 0, 0, 0, 0, 0]), ("E11", [0, 0, 0, 1, 0, 0]), ("V11", [1, 0, 0, 1, 0, 0])]:
        w = np.array(weights, dtype=float)
        print(f"{name} {w @ entries:.6f} {np.sqrt(w @ covariance @ w):.6f}")


if __name__ == "__main__":
    main()
