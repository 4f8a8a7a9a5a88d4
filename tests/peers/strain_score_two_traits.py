#!/usr/bin/env python3
"""Fixture and reference of the inbred-strain score test with two traits in related persons.

Regenerate (from the repository root; needs python3 with numpy and scipy):
    python3 tests/peers/strain_score_two_traits.py

The 36 nuclear families of six strains of tests/data/strain_score/families.ped keep their trait as
Y1; Y2 is drawn beside it, correlated with it through both its polygenic and its environmental
part and with strain effects of its own:
    Y2 = 5 + effect2(strain) + 0.6 (Y1 - 10) + a + e,
a with twice the kinship times 0.5 as its covariance, e independent with variance 0.4, rounded to
four decimals. The null model of the test has per trait a grand mean, and the classes ADDITIVE and
ENVIRONMENTAL with two factors each: within a family of four the eight values (person by person,
Y1 then Y2) are normal with covariance kron(K, G) + kron(I, E), K twice the kinship. The script
maximises that likelihood over the means and the lower-triangular factors of G and E (scipy's
L-BFGS from several starts, then Newton steps on a difference Hessian), then gives the efficient
score statistic of the strain effects, five free ones per trait (they sum to 0), by generalised
least squares at the null estimates:
    r'V^-1 X (X'V^-1 X - X'V^-1 Z (Z'V^-1 Z)^-1 Z'V^-1 X)^-1 X'V^-1 r,
X the centred strain indicators of each trait, Z the two grand means, r the residuals; with the
exact expected information the variances are orthogonal to the means, so that this is the score
statistic of the option's test, on 10 degrees of freedom. Writes two_traits.ped and
two_traits_reference.txt in tests/data/strain_score.
"""
import os

import numpy as np
from scipy.optimize import minimize

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = os.path.join(ROOT, "tests", "data", "strain_score")
STRAINS = 6
K2 = np.array([[1.0, 0.0, 0.5, 0.5], [0.0, 1.0, 0.5, 0.5], [0.5, 0.5, 1.0, 0.5], [0.5, 0.5, 0.5, 1.0]])


def read_families():
    """(name, rows, strain, y1) of every family of families.ped, rows its person lines' fields."""
    families = {}
    with open(os.path.join(OUT, "families.ped")) as lines:
        for line in lines:
            if line.startswith("!"):
                continue
            f = line.split()
            family = families.setdefault(f[0], {"rows": [], "y": []})
            family["rows"].append(f[:8])
            family["y"].append(float(f[8]))
            family["strain"] = int(f[7][1:]) - 1
    return [(name, v["rows"], v["strain"], np.array(v["y"])) for name, v in families.items()]


def draw_second_trait(families):
    rng = np.random.default_rng(20261217)
    effect = np.array([-0.4, 0.3, 0.0, 0.5, -0.2, -0.2])
    out = []
    for name, rows, strain, y1 in families:
        parents = rng.normal(0.0, np.sqrt(0.5), 2)
        kids = parents.mean() + rng.normal(0.0, np.sqrt(0.25), 2)
        a = np.concatenate([parents, kids])
        y2 = np.round(5.0 + effect[strain] + 0.6 * (y1 - 10.0) + a + rng.normal(0.0, np.sqrt(0.4), 4), 4)
        out.append((name, rows, strain, np.column_stack([y1, y2])))
    return out


def covariance(g, e):
    return np.kron(K2, g) + np.kron(np.eye(4), e)


def unpack(x):
    lg = np.array([[x[2], 0.0], [x[3], x[4]]])
    le = np.array([[x[5], 0.0], [x[6], x[7]]])
    return x[:2], lg @ lg.T, le @ le.T


def minus_loglik(x, families):
    mu, g, e = unpack(x)
    omega = covariance(g, e)
    sign, logdet = np.linalg.slogdet(omega)
    if sign <= 0:
        return np.inf
    inv = np.linalg.inv(omega)
    total = 0.0
    for _, _, _, y in families:
        r = (y - mu).reshape(-1)
        total += 0.5 * (logdet + r @ inv @ r)
    return total


def null_fit(families):
    y = np.vstack([v for _, _, _, v in families])
    s = np.cov(y.T)
    best = None
    for share in (0.2, 0.5, 0.8):
        lg = np.linalg.cholesky(share * s)
        le = np.linalg.cholesky((1.0 - share) * s)
        start = np.array([*y.mean(axis=0), lg[0, 0], lg[1, 0], lg[1, 1], le[0, 0], le[1, 0], le[1, 1]])
        fit = minimize(minus_loglik, start, args=(families,), method="L-BFGS-B",
                       options={"ftol": 1e-15, "gtol": 1e-10, "maxiter": 20000})
        if best is None or fit.fun < best.fun:
            best = fit
    x = best.x
    # Newton steps on a central-difference Hessian polish the maximum.
    h = 1e-5
    for _ in range(5):
        n = len(x)
        grad = np.zeros(n)
        hess = np.zeros((n, n))
        f0 = minus_loglik(x, families)
        for i in range(n):
            d = np.zeros(n)
            d[i] = h
            grad[i] = (minus_loglik(x + d, families) - minus_loglik(x - d, families)) / (2 * h)
            for j in range(i, n):
                d2 = np.zeros(n)
                d2[j] = h
                hess[i, j] = hess[j, i] = (minus_loglik(x + d + d2, families) - minus_loglik(x + d - d2, families)
                                           - minus_loglik(x - d + d2, families)
                                           + minus_loglik(x - d - d2, families)) / (4 * h * h)
        step = np.linalg.solve(hess, grad)
        if minus_loglik(x - step, families) <= f0:
            x = x - step
    return x, -minus_loglik(x, families)


def score_statistic(families, x):
    mu, g, e = unpack(x)
    inv = np.linalg.inv(covariance(g, e))
    xvx = np.zeros((10, 10))
    xvz = np.zeros((10, 2))
    zvz = np.zeros((2, 2))
    xvr = np.zeros(10)
    zvr = np.zeros(2)
    for _, _, strain, y in families:
        indicator = np.zeros(STRAINS)
        indicator[strain] = 1.0
        centred = indicator[:-1] - indicator[-1]  # effects summing to 0: the last is minus the others' sum
        xm = np.zeros((8, 10))
        zm = np.zeros((8, 2))
        for person in range(4):
            for trait in range(2):
                xm[2 * person + trait, 5 * trait:5 * trait + 5] = centred
                zm[2 * person + trait, trait] = 1.0
        r = (y - mu).reshape(-1)
        xvx += xm.T @ inv @ xm
        xvz += xm.T @ inv @ zm
        zvz += zm.T @ inv @ zm
        xvr += xm.T @ inv @ r
        zvr += zm.T @ inv @ r
    # The score of the strain effects with the grand means at their estimates (zvr is 0 there).
    s = xvr - xvz @ np.linalg.solve(zvz, zvr)
    information = xvx - xvz @ np.linalg.solve(zvz, xvz.T)
    return float(s @ np.linalg.solve(information, s))


def write_fixture(families):
    with open(os.path.join(OUT, "two_traits.ped"), "w") as out:
        out.write("! pedigree person father mother sex twin M1 STRAIN Y1 Y2 "
                  "(families.ped and a second trait; tests/peers/strain_score_two_traits.py)\n")
        for _, rows, _, y in families:
            for fields, (v1, v2) in zip(rows, y):
                out.write("%s %.4f %.4f\n" % (" ".join(fields), v1, v2))


def main():
    families = draw_second_trait(read_families())
    write_fixture(families)
    x, loglik = null_fit(families)
    mu, g, e = unpack(x)
    statistic = score_statistic(families, x)
    with open(os.path.join(OUT, "two_traits_reference.txt"), "w") as out:
        out.write("# tests/peers/strain_score_two_traits.py: the null fit of two_traits.ped (grand means; the\n")
        out.write("# additive and environmental covariances G11 G21 G22, E11 E21 E22; the log-likelihood without\n")
        out.write("# the term -(n/2) ln 2 pi) and the efficient score statistic of the strain effects, 10 df\n")
        out.write("means %.17g %.17g\n" % tuple(mu))
        out.write("additive %.17g %.17g %.17g\n" % (g[0, 0], g[1, 0], g[1, 1]))
        out.write("environmental %.17g %.17g %.17g\n" % (e[0, 0], e[1, 0], e[1, 1]))
        out.write("loglikelihood %.17g\n" % loglik)
        out.write("statistic %.17g\n" % statistic)
    print("statistic", statistic, "loglikelihood", loglik)


if __name__ == "__main__":
    main()
