#!/usr/bin/env python3
"""Case-parent trios under the maternal-fetal incompatibility models 1-3, and an independent fit
of the option's documented likelihood for them.

    mfgi_trios.py simulate OUT_DIR --trios N --model M --p P --elements E1,E2,... [--seed S]
    mfgi_trios.py fit PEDIGREE_FILE --model M [--p P]

simulate writes OUT_DIR/study.def and OUT_DIR/study.ped as the PLINK converter writes them for a
study of one SNP (alleles A and G, G the allele 2; the definition file without frequencies; the
factor STATUS, parents CONTROL and children CASE). Each trio is drawn with probability
proportional to its probability under Hardy-Weinberg parents of allele-2 frequency P, random
transmission and a child of either sex with probability 1/2, times the weight exp(E_k) of the
cell of model M that the mother's and the child's genotypes fall in (rejection sampling, Python's
random.Random(S)).

fit reads such a pedigree file and maximises, with scipy, the likelihood of the genotypes given
affection of docs/maternal-fetal-incompatibility.md, for each trio
    P(m) P(f) T(c | m, f) w(m, c) / sum over m', f', c' of P(m') P(f') T(c' | m', f') w(m', c'),
the sum for a child of the trio's sex, over the elements of model M that the trios' cells reach
(under model 3 element 1 is the reference, held at 0) and, without --p, the allele-2 frequency
(on the logit scale). It prints one line per estimate, "NAME ESTIMATE STANDARD_ERROR" (names
MFG_PAR(k) and P; standard errors from the inverse of a central-difference Hessian, the
frequency's by the delta method), then "LOGLIKELIHOOD value" and "NULL value" (the maximum with
every estimated element at 0).
"""
import argparse
import math
import os
import random
import sys

import numpy as np
from scipy.optimize import minimize

ELEMENTS = {1: 2, 2: 4, 3: 7}


def element(model, m, c, male):
    """The element (1-based) weighting a mother of m and a child of c copies of allele 2; 0: weight 1."""
    if model == 1:
        return (1 if male else 2) if m == 0 and c > 0 else 0
    if model == 2:
        if m > 0 and c == 0:
            return 1 if male else 2
        if m > 0:
            return 3 if c == 1 else 4
        return 3 if c > 0 else 0
    if m == 0:
        return 1 if c == 0 else 2
    if m == 1:
        return 3 + c
    return 7 if c == 2 else 6


def hwe(p):
    return [(1 - p) ** 2, 2 * p * (1 - p), p * p]


def transmit(copies):
    """Probability that a parent of `copies` transmits allele 2."""
    return copies / 2.0


def child_given(m, f):
    """T(c | m, f) for c = 0, 1, 2."""
    a, b = transmit(m), transmit(f)
    return [(1 - a) * (1 - b), a * (1 - b) + (1 - a) * b, a * b]


def simulate(args):
    rng = random.Random(args.seed)
    elements = [float(x) for x in args.elements.split(",")]
    weight = lambda k: 1.0 if k == 0 else math.exp(elements[k - 1])
    largest = max([1.0] + [math.exp(e) for e in elements])
    q = args.p
    trios = []
    while len(trios) < args.trios:
        m = (rng.random() < q) + (rng.random() < q)
        f = (rng.random() < q) + (rng.random() < q)
        c = (rng.random() < transmit(m)) + (rng.random() < transmit(f))
        male = rng.random() < 0.5
        if rng.random() < weight(element(args.model, m, c, male)) / largest:
            trios.append((m, f, c, male))
    os.makedirs(args.out_dir, exist_ok=True)
    with open(os.path.join(args.out_dir, "study.def"), "w") as out:
        out.write("M1 1 2 0\nA\nG\n[FACTORS]\nSTATUS 2\nCONTROL\nCASE\n")
    genotype = ["A/A", "A/G", "G/G"]
    with open(os.path.join(args.out_dir, "study.ped"), "w") as out:
        for i, (m, f, c, male) in enumerate(trios, 1):
            out.write(f"T{i} fa . . M . {genotype[f]} CONTROL\n")
            out.write(f"T{i} mo . . F . {genotype[m]} CONTROL\n")
            out.write(f"T{i} ch fa mo {'M' if male else 'F'} . {genotype[c]} CASE\n")


def read_trios(path):
    copies = {"A/A": 0, "A/G": 1, "G/A": 1, "G/G": 2}
    families = {}
    for line in open(path):
        w = line.split()
        if not w or w[0].startswith("!"):
            continue
        families.setdefault(w[0], {})[w[1]] = (copies[w[6]], w[4] == "M")
    return [(f["mo"][0], f["fa"][0], f["ch"][0], f["ch"][1]) for f in families.values()]


def loglikelihood(model, trios, weights, p):
    """The summed log-likelihood of the trios at log weights `weights` (1-based by element) and p."""
    prior = hwe(p)
    w = lambda k: 1.0 if k == 0 else math.exp(weights[k])
    divisor = {}
    for male in (False, True):
        divisor[male] = sum(prior[m] * prior[f] * child_given(m, f)[c] * w(element(model, m, c, male))
                            for m in range(3) for f in range(3) for c in range(3))
    total = 0.0
    for m, f, c, male in trios:
        v = prior[m] * prior[f] * child_given(m, f)[c] * w(element(model, m, c, male))
        total += math.log(v) - math.log(divisor[male])
    return total


def hessian(fun, x, h=1e-4):
    n = len(x)
    hm = np.zeros((n, n))
    for i in range(n):
        for j in range(i, n):
            def at(di, dj):
                y = np.array(x, dtype=float)
                y[i] += di
                y[j] += dj
                return fun(y)
            v = (at(h, h) - at(h, -h) - at(-h, h) + at(-h, -h)) / (4 * h * h)
            hm[i, j] = hm[j, i] = v
    return hm


def fit(args):
    trios = read_trios(args.pedigree)
    model = args.model
    reached = set()
    for m, f, c, male in trios:
        k = element(model, m, c, male)
        if k:
            reached.add(k)
    free = sorted(k for k in reached if not (model == 3 and k == 1))
    joint = args.p is None

    def unpack(x, with_elements=True):
        weights = [0.0] * (ELEMENTS[model] + 1)
        if with_elements:
            for i, k in enumerate(free):
                weights[k] = x[i]
        p = 1 / (1 + math.exp(-x[-1])) if joint else args.p
        return weights, p

    def negative(x):
        weights, p = unpack(x)
        return -loglikelihood(model, trios, weights, p)

    start_p = sum(m + f for m, f, _, _ in trios) / (4.0 * len(trios))
    x0 = [0.0] * len(free) + ([math.log(start_p / (1 - start_p))] if joint else [])
    best = minimize(negative, x0, method="BFGS", options={"gtol": 1e-9, "maxiter": 1000})
    best = minimize(negative, best.x, method="Nelder-Mead",
                    options={"xatol": 1e-10, "fatol": 1e-12, "maxiter": 20000, "maxfev": 40000})
    covariance = np.linalg.inv(hessian(negative, best.x))
    for i, k in enumerate(free):
        print(f"MFG_PAR({k}) {best.x[i]:.8f} {math.sqrt(covariance[i, i]):.8f}")
    if joint:
        p = 1 / (1 + math.exp(-best.x[-1]))
        print(f"P {p:.8f} {p * (1 - p) * math.sqrt(covariance[-1, -1]):.8f}")
    print(f"LOGLIKELIHOOD {-best.fun:.8f}")
    if joint:
        null = minimize(lambda y: -loglikelihood(model, trios, [0.0] * (ELEMENTS[model] + 1),
                                                 1 / (1 + math.exp(-y[0]))), [x0[-1]], method="Nelder-Mead",
                        options={"xatol": 1e-10, "fatol": 1e-12})
        print(f"NULL {-null.fun:.8f}")
    else:
        print(f"NULL {loglikelihood(model, trios, [0.0] * (ELEMENTS[model] + 1), args.p):.8f}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    s = sub.add_parser("simulate")
    s.add_argument("out_dir")
    s.add_argument("--trios", type=int, required=True)
    s.add_argument("--model", type=int, choices=(1, 2, 3), required=True)
    s.add_argument("--p", type=float, required=True)
    s.add_argument("--elements", required=True)
    s.add_argument("--seed", type=int, default=1)
    f = sub.add_parser("fit")
    f.add_argument("pedigree")
    f.add_argument("--model", type=int, choices=(1, 2, 3), required=True)
    f.add_argument("--p", type=float)
    args = parser.parse_args()
    simulate(args) if args.command == "simulate" else fit(args)


if __name__ == "__main__":
    sys.exit(main())
