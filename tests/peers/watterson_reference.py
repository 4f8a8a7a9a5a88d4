#!/usr/bin/env python3
"""Reference for the Watterson homozygosity test.

Regenerate (from the repository root; needs python3-numpy):
    /usr/bin/python3 tests/peers/watterson_reference.py

Writes tests/data/watterson/reference.txt with two kinds of cases.

chain: an independent transcription of the test, drawing from the Wichmann-Hill generator of
tests/peers/fill_in_reference.py: the sample's alleles (the first person of each pedigree, once
per copy; a male at an X-linked locus carries one allele), the configuration m(k), 1,000 burn-in
steps and `samples` = 500 sampled steps of the chain (donor draws random_integer(n) = int(n u) + 1
until the donor type has two copies or more, one recipient draw, a uniform draw only when donor
and recipient are of the same class), the two p-values and the three seeds afterwards. Line:
  chain chromosome_type seed1 seed2 seed3 samples | copies sex a1 a2 ; ... | p1 p2 s1 s2 s3

stationary: for small configurations (n <= 12 copies, at most 4 types) every configuration with
the same n and number of types is enumerated, the transition matrix of one step is built from the
rules of the chain (probabilities, not draws), and its stationary distribution gives the exact tail
probabilities P(F <= F0) and P(F >= F0). Their Monte Carlo standard error for `samples` sampled
steps includes the autocorrelation of the chain: sigma^2 (1 + 2 sum_k rho_k) / samples with rho_k
the autocorrelations of the indicator under the stationary chain. Line:
  stationary n samples seed1 seed2 seed3 | m(1) .. m(n) | p1 p2 se1 se2
"""
import os
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from fill_in_reference import WichmannHill  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(HERE))
OUT = os.path.join(ROOT, "tests", "data", "watterson", "reference.txt")
BURNIN = 1000


def random_integer(rng, n):
    return int(n * rng.uniform()) + 1


def class_of(c, m):
    k = 1
    while c > k * m[k]:
        c -= k * m[k]
        k += 1
    return k


def step(rng, state, n):
    """One chain step on state = [F, m] with m indexed 1..n (m[0] unused)."""
    m = state[1]
    if m[1] == n or m[n] == 1:
        return
    a = 1
    while a == 1:
        a = class_of(random_integer(rng, n), m)
    b = class_of(random_integer(rng, n), m)
    if b == a - 1:
        return
    if b == a and rng.uniform() <= 1.0 / m[a]:
        return
    F = state[0]
    F -= (a / n) ** 2
    F -= (b / n) ** 2
    if b == a - 2:
        F += 2 * ((a - 1) / n) ** 2
    else:
        F += ((a - 1) / n) ** 2
        F += ((b + 1) / n) ** 2
    state[0] = F
    m[a] -= 1
    m[a - 1] += 1
    m[b] -= 1
    m[b + 1] += 1


def chain(m, n, samples, rng):
    F = sum(m[k] * (k / n) ** 2 for k in range(1, n + 1))
    F0 = F
    state = [F, m]
    for _ in range(BURNIN):
        step(rng, state, n)
    c1 = c2 = 0
    for _ in range(samples):
        step(rng, state, n)
        if state[0] <= 1.0000000001 * F0:
            c1 += 1
        if state[0] >= 0.9999999999 * F0:
            c2 += 1
    return c1 / samples, c2 / samples


def configuration(persons, chromosome_type):
    alleles = []
    for copies, sex, a1, a2 in persons:
        if a1 == 0:
            continue
        for _ in range(copies):
            alleles.append(a1)
            if not (chromosome_type == "X" and sex != "F"):
                alleles.append(abs(a2))
    n = len(alleles)
    m = [0] * (n + 2)
    for v in set(alleles):
        m[alleles.count(v)] += 1
    return m, n


def partitions(n, parts, largest=None):
    """Partitions of n into exactly `parts` positive parts, non-increasing."""
    largest = n if largest is None else largest
    if parts == 0:
        if n == 0:
            yield []
        return
    for first in range(min(n - parts + 1, largest), 0, -1):
        for rest in partitions(n - first, parts - 1, first):
            yield [first] + rest


def stationary(m0, n, samples):
    types = sum(m0[1:n + 1])
    states = []
    for p in partitions(n, types):
        m = [0] * (n + 2)
        for k in p:
            m[k] += 1
        states.append(tuple(m))
    index = {s: i for i, s in enumerate(states)}
    P = np.zeros((len(states), len(states)))
    for i, s in enumerate(states):
        m = list(s)
        if m[1] == n or m[n] == 1:
            P[i, i] = 1.0
            continue
        donors = n - m[1]
        for a in range(2, n + 1):
            pa = a * m[a] / donors
            if pa == 0:
                continue
            for b in range(1, n + 1):
                pb = b * m[b] / n
                if pb == 0:
                    continue
                prob = pa * pb
                if b == a - 1:
                    P[i, i] += prob
                    continue
                stay = 1.0 / m[a] if b == a else 0.0
                P[i, i] += prob * stay
                if stay >= 1.0:
                    continue
                t = m[:]
                t[a] -= 1
                t[a - 1] += 1
                t[b] -= 1
                t[b + 1] += 1
                P[i, index[tuple(t)]] += prob * (1 - stay)
    w, v = np.linalg.eig(P.T)
    pi = np.real(v[:, np.argmin(np.abs(w - 1))])
    pi = pi / pi.sum()
    F = np.array([sum(s[k] * (k / n) ** 2 for k in range(1, n + 1)) for s in states])
    F0 = sum(m0[k] * (k / n) ** 2 for k in range(1, n + 1))
    result = []
    for f in ((F <= 1.0000000001 * F0).astype(float), (F >= 0.9999999999 * F0).astype(float)):
        mu = float(pi @ f)
        var = mu * (1 - mu)
        tau = 1.0
        g = f.copy()
        for _ in range(5000):
            g = P @ g
            cov = float(pi @ (f * g)) - mu * mu
            if var > 0:
                tau += 2 * cov / var
            if abs(cov) < 1e-14:
                break
        result.append((mu, (max(var * tau, 0.0) / samples) ** 0.5))
    return result


def main():
    chains = [
        ("A", (1234, 5678, 9012), [(1, "F", 1, 2), (2, "M", 2, 2), (1, "F", 3, -1), (1, "M", 4, 4), (3, "F", 1, 1)]),
        ("A", (11, 22, 33), [(1, "F", k % 5 + 1, (3 * k) % 7 + 1) for k in range(12)]),
        ("X", (30000, 20000, 10000), [(1, "M", 1, 1), (1, "F", 1, 2), (2, "M", 3, 3), (1, "F", 2, 4), (1, "M", 2, 2),
                                      (1, "F", 0, 0)]),
        ("A", (777, 888, 999), [(4, "F", 1, 2), (1, "F", 1, 3), (1, "M", 1, 1)]),
        ("A", (23456, 7890, 12345), [(1, "F", 1, 1), (1, "M", 1, 2), (1, "F", 2, 3), (1, "F", 3, 4), (1, "M", 5, 1),
                                     (2, "F", 6, 6)]),
    ]
    lines = ["# Written by tests/peers/watterson_reference.py; see its header."]
    for ctype, seeds, persons in chains:
        m, n = configuration(persons, ctype)
        rng = WichmannHill(*seeds)
        p1, p2 = chain(m, n, 500, rng)
        people = " ; ".join(f"{c} {s} {a1} {a2}" for c, s, a1, a2 in persons)
        lines.append(f"chain {ctype} {seeds[0]} {seeds[1]} {seeds[2]} 500 | {people} | {p1!r} {p2!r} "
                     f"{rng.s[0]} {rng.s[1]} {rng.s[2]}")
    samples = 20000
    for n, counts, seeds in [(4, [3, 1], (101, 202, 303)), (8, [5, 2, 1], (404, 505, 606)),
                             (10, [4, 3, 2, 1], (707, 808, 909)), (12, [6, 6], (1111, 2222, 3333)),
                             (12, [9, 1, 1, 1], (4444, 5555, 6666)), (9, [3, 3, 3], (7777, 8888, 9999))]:
        m = [0] * (n + 2)
        for k in counts:
            m[k] += 1
        (p1, se1), (p2, se2) = stationary(m, n, samples)
        lines.append(f"stationary {n} {samples} {seeds[0]} {seeds[1]} {seeds[2]} | "
                     f"{' '.join(str(m[k]) for k in range(1, n + 1))} | {p1!r} {p2!r} {se1!r} {se2!r}")
    with open(OUT, "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
