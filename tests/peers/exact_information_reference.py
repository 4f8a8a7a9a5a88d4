#!/usr/bin/python3
"""The exact expected information of the scoring engine's conditional likelihood, by numpy.

On the persons and normal-model cases of tests/peers/fisher_likelihood_reference.py (read back from
tests/data/scoring/likelihood_persons.txt), for each pedigree: the expected information of the
values used less that of the proband block (a suppressed trait left out of it), each block's being

  I = dmu' Omega^-1 dmu + 1/2 tr(Omega^-1 dOmega_a Omega^-1 dOmega_b),

every element of Omega^-1 entering, so that I is the variance of the score of the likelihood of the
values conditional on the proband values. With --check, a check beside it: on pedigree G12 of the
two-trait case with probands, the covariance of the score over 200,000 draws from the model agrees
with I (printed, not written; 0.3 % of the largest element, the Monte Carlo error).

Writes tests/data/scoring/exact_information_expected.txt.
Run: /usr/bin/python3 tests/peers/exact_information_reference.py
"""
import os
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from fisher_likelihood_reference import CASES, DATA, moments  # noqa: E402


def read_persons():
    rows, values = {}, {}
    number = lambda text: None if text == "." else float(text)  # noqa: E731
    with open(os.path.join(DATA, "likelihood_persons.txt")) as f:
        for line in f:
            if line.startswith("#"):
                continue
            ped, person, father, mother, sex, twin, proband, cov, y1, y2 = line.split()
            rows.setdefault(ped, []).append((ped, person, father, mother, sex, twin))
            values[person] = (proband == "1", number(cov), (number(y1), number(y2)))
    return rows, values


def block_information(index, dmu, omega, domega):
    if not index:
        return np.zeros((dmu.shape[1], dmu.shape[1]))
    inv = np.linalg.inv(omega[np.ix_(index, index)])
    d = dmu[index]
    products = [inv @ domega[a][np.ix_(index, index)] for a in range(domega.shape[0])]
    P = dmu.shape[1]
    info = d.T @ inv @ d
    for a in range(P):
        for b in range(P):
            info[a, b] += 0.5 * np.trace(products[a] @ products[b])
    return info


def exact_information(case, prow, values):
    suppressed = case[7]
    used, y, mu, dmu, omega, domega = moments(case, prow, values)
    everything = list(range(len(used)))
    probands = [i for i, v in enumerate(used) if v[2] and v[1] + 1 != suppressed]
    return (block_information(everything, dmu, omega, domega)
            - block_information(probands, dmu, omega, domega)), (used, y, mu, dmu, omega, domega, probands)


def score(y, mu, dmu, omega, domega, index):
    if not index:
        return np.zeros(dmu.shape[1])
    sub = np.ix_(index, index)
    inv = np.linalg.inv(omega[sub])
    u = inv @ (y[index] - mu[index])
    s = dmu[index].T @ u
    for a in range(domega.shape[0]):
        d = domega[a][sub]
        s[a] += 0.5 * (u @ d @ u - np.sum(inv * d))
    return s


def monte_carlo_check(rows, values):
    case = [c for c in CASES if c[0] == "two_traits_probands"][0]
    info, (used, y, mu, dmu, omega, domega, probands) = exact_information(case, rows["G12"], values)
    rng = np.random.default_rng(7)
    everything = list(range(len(used)))
    draws = rng.multivariate_normal(mu, omega, size=200000)
    scores = np.array([score(d, mu, dmu, omega, domega, everything) - score(d, mu, dmu, omega, domega, probands)
                       for d in draws])
    empirical = np.cov(scores.T)
    print("largest |cov(score) - I| / max|I|:", np.abs(empirical - info).max() / np.abs(info).max())


def main():
    rows, values = read_persons()
    with open(os.path.join(DATA, "exact_information_expected.txt"), "w") as f:
        f.write("# result lines: result case pedigree information (row-major), the exact expected information\n")
        f.write("# (tests/peers/exact_information_reference.py)\n")
        for case in CASES:
            if case[6] is not None:
                continue  # the t model
            for ped, prow in rows.items():
                info, _ = exact_information(case, prow, values)
                f.write(f"result {case[0]} {ped} " + " ".join(repr(float(v)) for v in info.ravel()) + "\n")
    if "--check" in sys.argv:
        monte_carlo_check(rows, values)


if __name__ == "__main__":
    main()
