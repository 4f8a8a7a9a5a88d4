#!/usr/bin/env python3
"""Reference admixture proportions by pedigree maximum likelihood for the nuclear-family study of
tests/tools/admixture_sim.py (--families 6 --loci 200, default seed).

For each family the likelihood is enumerated by brute force: at every (unlinked) locus, the sum
over the ordered genotypes of father and mother that agree with their phenotypes of the founder
priors times, for each child, the probability that the parents transmit alleles giving the
child's phenotype. A founder whose population column is blank has, for each allele copy, the
probability sum_e q_e f(a, e); a founder of given population has that population's frequencies.
The proportions of the blank founders are maximised over the simplex (scipy SLSQP from several
starts on the first two proportions, the third 1 minus their sum; the best kept), and their
standard errors come from the delta method: the inverse of a central-difference Hessian of minus
the log-likelihood in the free coordinates, mapped to all three proportions.

Output: "PED PERSON q_EUR q_AFR q_ASN se_EUR se_AFR se_ASN" per founder of blank population.

    python3 tests/tools/admixture_sim.py /tmp/fam --families 6 --loci 200
    python3 tests/peers/admixture_ml_reference.py /tmp/fam > tests/data/ancestry/ml_reference.txt
"""
import itertools
import sys

import numpy as np
from scipy.optimize import minimize

from admixture_em_reference import read_frequencies

POPULATIONS = ["EUR", "AFR", "ASN"]


def read_study(prefix):
    freq = read_frequencies(prefix)
    families = {}
    for line in open(prefix + ".ped"):
        cells = line.split()
        if cells:
            families.setdefault(cells[0], []).append(cells)
    return freq, families


def phenotype(text):
    """The unordered allele pair, or None when missing."""
    return None if text == "." else tuple(sorted(int(a) for a in text.split("/")))


ORDERED = [(a, b) for a in (1, 2) for b in (1, 2)]


def loglikelihood(freq, members, q_of):
    dad, mom, kids = members[0], members[1], members[2:]
    qd, qm = q_of["DAD"], q_of["MOM"]
    total = 0.0
    for l, f in enumerate(freq):
        pd = f @ qd  # allele probabilities of the father's copies
        pm = f @ qm
        gd, gm = phenotype(dad[6 + l]), phenotype(mom[6 + l])
        kid_pheno = [phenotype(k[6 + l]) for k in kids]
        s = 0.0
        for (d1, d2), (m1, m2) in itertools.product(ORDERED, ORDERED):
            if gd is not None and tuple(sorted((d1, d2))) != gd:
                continue
            if gm is not None and tuple(sorted((m1, m2))) != gm:
                continue
            w = pd[d1 - 1] * pd[d2 - 1] * pm[m1 - 1] * pm[m2 - 1]
            for g in kid_pheno:
                if g is None:
                    continue
                w *= sum(0.25 for a in (m1, m2) for b in (d1, d2) if tuple(sorted((a, b))) == g)
            s += w
        total += np.log(s)
    return total


def main():
    freq, families = read_study(sys.argv[1])
    for ped, members in families.items():
        free = [m[1] for m in members[:2] if m[-1] == "."]
        fixed = {m[1]: np.array([1.0 if e == m[-1] else 0.0 for e in POPULATIONS]) for m in members[:2] if m[-1] != "."}

        def full(y):
            q = dict(fixed)
            for j, who in enumerate(free):
                a, b = y[2 * j], y[2 * j + 1]
                q[who] = np.array([a, b, 1.0 - a - b])
            return q

        def objective(y):
            return -loglikelihood(freq, members, full(y))

        n = 2 * len(free)
        constraints = [{"type": "ineq", "fun": (lambda y, j=j: 1.0 - y[2 * j] - y[2 * j + 1])} for j in range(len(free))]
        best = None
        for start in ([1 / 3, 1 / 3], [0.6, 0.2], [0.2, 0.6], [0.2, 0.2]):
            r = minimize(objective, np.array(start * len(free)), method="SLSQP", bounds=[(0.0, 1.0)] * n,
                         constraints=constraints, options={"ftol": 1e-15, "maxiter": 1000})
            if best is None or r.fun < best.fun:
                best = r
        y = best.x
        h = 1e-4
        hess = np.zeros((n, n))
        for i in range(n):
            for j in range(n):
                def at(si, sj):
                    z = y.copy()
                    z[i] += si * h
                    z[j] += sj * h
                    return objective(z)
                hess[i, j] = (at(1, 1) - at(1, -1) - at(-1, 1) + at(-1, -1)) / (4 * h * h)
        cov = np.linalg.inv(hess)
        jac = np.zeros((3 * len(free), n))
        for j in range(len(free)):
            jac[3 * j:3 * j + 3, 2 * j:2 * j + 2] = [[1, 0], [0, 1], [-1, -1]]
        se = np.sqrt(np.diag(jac @ cov @ jac.T))
        q = full(y)
        for j, who in enumerate(free):
            print(ped, who, " ".join("%.10f" % x for x in q[who]), " ".join("%.10f" % x for x in se[3 * j:3 * j + 3]))


if __name__ == "__main__":
    main()
