#!/usr/bin/env python3
"""Fixture and reference of the inbred-strain score test with related persons.

Regenerate (from the repository root; needs python3 with numpy and scipy):
    python3 tests/peers/strain_score_families.py

36 nuclear families (two unrelated parents, two children), all members of a family in one of six
strains; one trait with strain effects, an additive polygenic and an environmental variance. The
script fits the null model (grand mean, additive and environmental variances) by maximum
likelihood, then builds at those estimates the score and the expected information of the model
with the six strain effects: the efficient score statistic s'Z (Z'IZ)^-1 Z's, s the score of the
strain effects, I the exact expected information of every parameter (X'V^-1 X over the means,
1/2 tr(V^-1 dV_a V^-1 dV_b) over the variances) and Z an orthonormal basis of the directions that
keep the strain effects summing to 0. The same statistic by generalised least squares,
r'V^-1 X (X'V^-1 X - X'V^-1 Z0 (Z0'V^-1 Z0)^-1 Z0'V^-1 X)^-1 X'V^-1 r (X the centred strain
indicators, Z0 the grand mean), checks it. Beside them, the statistic with the approximate
information from the diagonal w(i) of inv(Omega) alone,
    sum_i w(i) dmu(i) dmu(i)' + sum_(i<l) w(i) w(l) dOmega(i,l) dOmega(i,l)'
        + 1/2 sum_i w(i)^2 dOmega(i,i) dOmega(i,i)',
which misjudges the variance of the score between relatives (4.938 against 11.259 here). Writes tests/data/strain_score/families.def,
families.ped, families.ctl and families_reference.txt.
"""
import os

import numpy as np
from scipy.linalg import null_space
from scipy.optimize import minimize

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = os.path.join(ROOT, "tests", "data", "strain_score")
FAMILIES, STRAINS = 36, 6
K2 = np.array([[1.0, 0.0, 0.5, 0.5], [0.0, 1.0, 0.5, 0.5], [0.5, 0.5, 1.0, 0.5], [0.5, 0.5, 0.5, 1.0]])


def simulate():
    rng = np.random.default_rng(20261215)
    effect = np.array([0.6, -0.3, 0.2, 0.0, -0.5, 0.4])
    va, ve = 1.2, 0.9
    families = []
    for f in range(FAMILIES):
        strain = f % STRAINS
        parents = rng.normal(0.0, np.sqrt(va), 2)
        kids = parents.mean() + rng.normal(0.0, np.sqrt(va / 2), 2)
        a = np.concatenate([parents, kids])
        y = np.round(10.0 + effect[strain] + a + rng.normal(0.0, np.sqrt(ve), 4), 4)
        families.append((strain, y))
    return families


def write_fixture(families):
    with open(os.path.join(OUT, "families.def"), "w") as out:
        out.write("! Six inbred strains, one trait and an untyped marker (tests/peers/strain_score_families.py).\n")
        out.write("M1 1 2 0\n1 0.5\n2 0.5\n[FACTORS]\nSTRAIN %d\n" % STRAINS)
        out.write("".join("S%d\n" % (s + 1) for s in range(STRAINS)))
        out.write("[VARIABLES]\nY\n")
    with open(os.path.join(OUT, "families.ped"), "w") as out:
        out.write("! pedigree person father mother sex twin M1 STRAIN Y\n")
        for f, (strain, y) in enumerate(families):
            name = "F%03d" % (f + 1)
            rows = [("FA", ".", ".", "M"), ("MO", ".", ".", "F"), ("K1", "FA", "MO", "M"), ("K2", "FA", "MO", "F")]
            for (person, father, mother, sex), value in zip(rows, y):
                out.write("%s %s %s %s %s . . S%d %.4f\n" % (name, person, father, mother, sex, strain + 1, value))
    with open(os.path.join(OUT, "families.ctl"), "w") as out:
        out.write("! The strain families under the classes ADDITIVE and ENVIRONMENTAL.\n")
        for line in ["OPTION            = 20", "MODEL             = 1", "VERBOSE           = NO",
                     "LOCUS_FILE        = families.def", "PEDIGREE_FILE     = families.ped",
                     "OUTPUT_FILE       = families.out", "POPULATION_FACTOR = STRAIN",
                     "COVARIANCE_CLASS  = ADDITIVE", "COVARIANCE_CLASS  = ENVIRONMENTAL",
                     "TRAIT             = Y, GRAND, STRAIN"]:
            out.write(line + "\n")


def null_fit(families):
    def minus_loglik(x):
        mu, va, ve = x
        total = 0.0
        for _, y in families:
            omega = va * K2 + ve * np.eye(4)
            r = y - mu
            total += 0.5 * (np.linalg.slogdet(omega)[1] + r @ np.linalg.solve(omega, r))
        return total
    start = np.array([np.mean([y.mean() for _, y in families]), 1.0, 1.0])
    fit = minimize(minus_loglik, start, method="L-BFGS-B", bounds=[(None, None), (1e-8, None), (1e-8, None)],
                   options={"ftol": 1e-15, "gtol": 1e-11, "maxiter": 10000})
    mu, va, ve = fit.x
    return np.array([mu, va, ve]), -fit.fun


def score_and_information(families, null):
    mu, va, ve = null
    n = 1 + STRAINS + 2  # GRAND, the strains, ADDITIVE, ENVIRONMENTAL
    score = np.zeros(n)
    info = np.zeros((n, n))
    for strain, y in families:
        omega = va * K2 + ve * np.eye(4)
        inv = np.linalg.inv(omega)
        u = inv @ (y - mu)
        w = np.diag(inv)
        dmu = np.zeros(n)
        dmu[0] = 1.0
        dmu[1 + strain] = 1.0
        for i in range(4):
            score += dmu * u[i]
            info += w[i] * np.outer(dmu, dmu)
        for i in range(4):
            for l in range(4):
                d = np.zeros(n)
                d[n - 2] = K2[i, l]
                d[n - 1] = 1.0 if i == l else 0.0
                score += 0.5 * (u[i] * u[l] - inv[i, l]) * d
                if i < l:
                    info += w[i] * w[l] * np.outer(d, d)
                elif i == l:
                    info += 0.5 * w[i] ** 2 * np.outer(d, d)
    return score, info


def efficient_statistic(families, null):
    """The efficient score statistic of the strain effects with the exact expected information of
    every parameter: I = X'V^-1 X over the mean positions and 1/2 tr(V^-1 dV_a V^-1 dV_b) over the
    variances; s'Z (Z'IZ)^-1 Z's with the score of the strain effects alone."""
    mu, va, ve = null
    n = 1 + STRAINS + 2
    score = np.zeros(n)
    info = np.zeros((n, n))
    derivative = [K2, np.eye(4)]
    for strain, y in families:
        inv = np.linalg.inv(va * K2 + ve * np.eye(4))
        x = np.zeros((4, n))
        x[:, 0] = 1.0
        x[:, 1 + strain] = 1.0
        score += x.T @ inv @ (y - mu)
        info += x.T @ inv @ x
        for a in range(2):
            for b in range(2):
                info[n - 2 + a, n - 2 + b] += 0.5 * np.trace(inv @ derivative[a] @ inv @ derivative[b])
    score[0] = 0.0  # the grand mean's score at its estimate, exactly
    c = np.zeros((1, n))
    c[0, 1:1 + STRAINS] = 1.0
    z = null_space(c)
    zs = z.T @ score
    return float(zs @ np.linalg.solve(z.T @ info @ z, zs))


def exact_statistic(families, null):
    mu, va, ve = null
    x_rows, v_blocks, r = [], [], []
    for strain, y in families:
        for _ in range(4):
            x = np.zeros(STRAINS)
            x[strain] = 1.0
            x_rows.append(x)
        v_blocks.append(va * K2 + ve * np.eye(4))
        r.extend(y - mu)
    x = np.array(x_rows)
    x = x[:, :-1] - x[:, -1:]  # effects summing to 0: the last strain is minus the others' sum
    z0 = np.ones((len(r), 1))
    vinv = np.zeros((len(r), len(r)))
    for f, block in enumerate(v_blocks):
        vinv[4 * f:4 * f + 4, 4 * f:4 * f + 4] = np.linalg.inv(block)
    r = np.array(r)
    xvx = x.T @ vinv @ x - x.T @ vinv @ z0 @ np.linalg.inv(z0.T @ vinv @ z0) @ z0.T @ vinv @ x
    g = x.T @ vinv @ r
    return float(g @ np.linalg.solve(xvx, g))


def main():
    os.makedirs(OUT, exist_ok=True)
    families = simulate()
    write_fixture(families)
    null, loglik = null_fit(families)
    score, info = score_and_information(families, null)
    c = np.zeros((1, len(score)))
    c[0, 1:1 + STRAINS] = 1.0
    z = null_space(c)
    zs = z.T @ score
    statistic = float(zs @ np.linalg.solve(z.T @ info @ z, zs))
    with open(os.path.join(OUT, "families_reference.txt"), "w") as out:
        out.write("# the null estimates (grand mean, additive, environmental variance); the efficient score\n")
        out.write("# statistic with the exact information, the same by generalised least squares, and the one\n")
        out.write("# with the approximate information from the diagonal of inv(Omega) that a score test must not use\n")
        out.write("null %.17g %.17g %.17g\n" % tuple(null))
        out.write("loglikelihood %.17g\n" % loglik)
        out.write("statistic %.17g\n" % efficient_statistic(families, null))
        out.write("least_squares_statistic %.17g\n" % exact_statistic(families, null))
        out.write("diagonal_information_statistic %.17g\n" % statistic)
    print("wrote", OUT, "statistic", statistic)


if __name__ == "__main__":
    main()
