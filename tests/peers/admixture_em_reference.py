#!/usr/bin/env python3
"""Reference admixture proportions for the study of tests/tools/admixture_sim.py (default seed).

For every person whose population column is blank, the proportions q maximise

    sum over the person's allele copies a of log(sum_e q_e f(a, e)) + sum_e alpha_e log q_e

over the simplex (scipy: BFGS on the softmax coordinates of q, then SLSQP on the simplex from
there and from fixed starts, the best kept), f(a, e) the frequency of allele a in
population e from the definition file and alpha_e the prior pseudo-count of population e: its
share among the persons whose population is given. Persons of given population are listed with
proportion 1 for it. Output: "PED PERSON q_EUR q_AFR q_ASN" per person, in file order.

    python3 tests/tools/admixture_sim.py /tmp/adm
    python3 tests/peers/admixture_em_reference.py /tmp/adm > tests/data/ancestry/em_reference.txt
"""
import sys

import numpy as np
from scipy.optimize import minimize

POPULATIONS = ["EUR", "AFR", "ASN"]


def main():
    prefix = sys.argv[1]
    freq = []  # per locus: rows allele 1, allele 2; columns populations
    with open(prefix + ".def") as f:
        lines = [line.split() for line in f if line.strip()]
    k = 0
    while lines[k][0] != "[FACTORS]":
        freq.append(np.array([[float(x) for x in lines[k + 1][1:]], [float(x) for x in lines[k + 2][1:]]]))
        k += 3
    persons = [line.split() for line in open(prefix + ".ped") if line.strip()]
    known = [p[-1] for p in persons if p[-1] != "."]
    alpha = np.array([known.count(e) for e in POPULATIONS], dtype=float) / max(len(known), 1)

    for p in persons:
        ped, person, pop, genotypes = p[0], p[1], p[-1], p[6:-1]
        if pop != ".":
            q = np.array([1.0 if e == pop else 0.0 for e in POPULATIONS])
        else:
            rows = []
            for l, g in enumerate(genotypes):
                if g == ".":
                    continue
                for a in g.split("/"):
                    rows.append(freq[l][int(a) - 1])
            rows = np.array(rows)

            def negobj(q):
                s = rows @ q
                return -(np.sum(np.log(s)) + np.sum(alpha * np.log(q)))

            def neggrad(q):
                s = rows @ q
                return -((rows / s[:, None]).sum(axis=0) + alpha / q)

            def softmax(z):
                w = np.exp(z - z.max())
                return w / w.sum()

            z = minimize(lambda z: negobj(softmax(z)), np.zeros(3), method="BFGS", options={"gtol": 1e-10}).x
            best = None
            for start in (softmax(z), np.full(3, 1 / 3), np.array([0.8, 0.1, 0.1]), np.array([0.1, 0.1, 0.8])):
                r = minimize(negobj, start, jac=neggrad, method="SLSQP", bounds=[(1e-9, 1.0)] * 3,
                             constraints=[{"type": "eq", "fun": lambda q: q.sum() - 1.0, "jac": lambda q: np.ones(3)}],
                             options={"ftol": 1e-14, "maxiter": 500})
                if best is None or r.fun < best.fun:
                    best = r
            q = best.x
        print("%s %s %s" % (ped, person, " ".join("%.6f" % x for x in q)))


if __name__ == "__main__":
    main()
