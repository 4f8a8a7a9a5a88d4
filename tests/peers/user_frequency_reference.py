#!/usr/bin/env python3
"""The maximum and standard error of the frequency model of docs/user-hooks.md, exactly.

The pedigree of tests/data/peeling/affection.* with q = 1 / (1 + exp(-theta)) the frequency of
allele D of the locus DISEASE: its likelihood is a polynomial of degree 4 in q (two founders of
two alleles each), found here from the brute-force enumeration of tests/peers/peeling_brute_force.py
at five frequencies. The log-likelihood l(theta) = log P(q(theta)) is maximised with scipy and its
second derivative taken in closed form; the standard error is 1 / sqrt(-l''). With the model
written as q(theta / s) on C copies of the pedigree the estimate is s theta and the error
s / sqrt(-C l'').

Prints theta at the maximum, the log-likelihood there, the standard error and q.
"""
import math
import os
import sys

import numpy as np
from scipy import optimize

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import peeling_brute_force as brute  # noqa: E402


def main():
    os.chdir(brute.DATA)
    keys = brute.read_control("affection.ctl")
    loci = brute.read_definition(keys["LOCUS_FILE"])
    persons = [brute.Person(f, len(loci)) for f in brute.lines_of(keys["PEDIGREE_FILE"])]
    penetrances = brute.read_penetrances(keys.get("PENETRANCE_FILE"), loci)
    thetas = brute.recombination_fractions(keys, loci, False)
    disease = next(l for l in loci if l.name == "DISEASE")

    def likelihood(q):
        disease.frequency = [1.0 - q, q]
        loglik, _ = brute.pedigree_likelihood(persons, loci, penetrances, thetas)
        return math.exp(loglik)

    grid = np.linspace(0.1, 0.9, 5)
    p = np.poly1d(np.polyfit(grid, [likelihood(q) for q in grid], 4))
    assert abs(p(0.37) / likelihood(0.37) - 1.0) < 1e-12
    p1, p2 = p.deriv(), p.deriv(2)

    def q_of(theta):
        return 1.0 / (1.0 + math.exp(-theta))

    def score(theta):
        q = q_of(theta)
        return p1(q) * q * (1.0 - q) / p(q)

    def curvature(theta):
        q = q_of(theta)
        dq = q * (1.0 - q)
        ddq = dq * (1.0 - 2.0 * q)
        return (p2(q) * dq * dq + p1(q) * ddq) / p(q) - (p1(q) * dq / p(q)) ** 2

    theta = optimize.brentq(score, -3.0, 3.0, xtol=1e-15)
    print("theta %.12g" % theta)
    print("loglikelihood %.12g" % math.log(p(q_of(theta))))
    print("standard_error %.12g" % (1.0 / math.sqrt(-curvature(theta))))
    print("q %.12g" % q_of(theta))
    return 0


if __name__ == "__main__":
    sys.exit(main())
