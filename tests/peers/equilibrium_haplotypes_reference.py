#!/usr/bin/python3
"""The phased fixture tests/data/equilibrium/phased.def and phased.ped, and reference values of the
haplotype tests on it (phased.ref).

Sixty unrelated persons (one per pedigree) with ordered genotypes a|b, allele frequencies given:
  S1, S2   two SNPs in linkage disequilibrium (S2 copies S1's allele on 80% of haplotypes)
  S3       an independent SNP
  T3       three alleles, mildly tied to S1
  E        a SNP nobody is typed at
  Q1 .. Q8 eight alleles each, copied at each locus with probability 0.4 from one of a few founder
           haplotypes (fewer distinct haplotypes than independence gives); Q1 .. Q5 allow 32,768 haplotypes, Q1 .. Q8 16,777,216
  U1, U2   one allele each
A few genotypes are missing. Reference values:
  pair A B chi2 dprime  for every pair of S1, S2, S3, T3 with a complete haplotype: the chi-square of
                        independence of the two loci's haplotype counts divided by their number (r^2
                        for two SNPs) and D' (2 x 2 tables only, otherwise "-")
  w1 FIRST LAST p       the W_1 p-value of the window: the probability of at most d distinct
                        haplotypes among the m complete ones when each is drawn independently with
                        the product of its allele frequencies, evaluated by a recursion over the
                        possible haplotypes with the number of haplotypes and of distinct ones as
                        state (Q1 .. Q2, Q1 .. Q3), or for Q1 .. Q5 the Poisson distribution
                        function (scipy.stats.poisson.cdf) at d with mean the expected number of
                        distinct haplotypes, sum over the possible haplotypes of 1 - (1 - p_h)^m
Run: /usr/bin/python3 tests/peers/equilibrium_haplotypes_reference.py
"""
import itertools
import math
import os
import random

import numpy as np
from scipy.stats import poisson

here = os.path.dirname(os.path.abspath(__file__))
data = os.path.join(here, "..", "data", "equilibrium")
os.makedirs(data, exist_ok=True)

rng = random.Random(956)
N = 60
FREQUENCIES = {
    "S1": [0.6, 0.4], "S2": [0.55, 0.45], "S3": [0.7, 0.3], "T3": [0.5, 0.3, 0.2], "E": [0.5, 0.5],
    **{f"Q{k}": [0.2, 0.2, 0.15, 0.15, 0.1, 0.1, 0.05, 0.05] for k in range(1, 9)},
    "U1": [1.0], "U2": [1.0],
}
NAMES = list(FREQUENCIES)
FOUNDERS = [[rng.choices(range(1, 9), FREQUENCIES["Q1"])[0] for _ in range(8)] for _ in range(12)]


def haplotype():
    h = {}
    h["S1"] = rng.choices((1, 2), FREQUENCIES["S1"])[0]
    h["S2"] = h["S1"] if rng.random() < 0.8 else rng.choice((1, 2))
    h["S3"] = rng.choices((1, 2), FREQUENCIES["S3"])[0]
    h["T3"] = h["S1"] if rng.random() < 0.3 else rng.choices((1, 2, 3), FREQUENCIES["T3"])[0]
    h["E"] = 0
    founder = rng.choice(FOUNDERS)
    for k in range(8):
        h[f"Q{k + 1}"] = founder[k] if rng.random() < 0.4 else rng.choices(range(1, 9), FREQUENCIES["Q1"])[0]
    h["U1"] = h["U2"] = 1
    return h


persons = []
for person in range(N):
    first, second = haplotype(), haplotype()
    typed = {name: name != "E" and rng.random() > 0.04 for name in NAMES}
    persons.append((first, second, typed))

definition = ["! Phase-known loci with given allele frequencies for the linkage-equilibrium tests."]
for name, f in FREQUENCIES.items():
    definition.append(f"{name}   1   {len(f)}   0")
    definition += [f"{a + 1}  {q}" for a, q in enumerate(f)]
open(os.path.join(data, "phased.def"), "w").write("\n".join(definition) + "\n")
lines = ["! pedigree person father mother sex twin " + " ".join(NAMES)]
for k, (first, second, typed) in enumerate(persons):
    texts = [f"{first[n]}|{second[n]}" if typed[n] else "." for n in NAMES]
    lines.append(f"F{k + 1:02d} P{k + 1:02d} . . {'M' if k % 2 else 'F'} . " + " ".join(texts))
open(os.path.join(data, "phased.ped"), "w").write("\n".join(lines) + "\n")


def complete(loci):
    """The complete haplotypes of the window in entry order."""
    out = []
    for first, second, typed in persons:
        if all(typed[n] for n in loci):
            out += [tuple(first[n] for n in loci), tuple(second[n] for n in loci)]
    return out


def pair_measures(a, b):
    counts = {}
    for h in complete((a, b)):
        counts[h] = counts.get(h, 0) + 1
    rows, columns = len(FREQUENCIES[a]), len(FREQUENCIES[b])
    table = np.zeros((rows, columns))
    for (x, y), c in counts.items():
        table[x - 1, y - 1] = c
    n = table.sum()
    p, q = table.sum(1) / n, table.sum(0) / n
    expected = np.outer(p, q) * n
    mask = expected > 0
    chi2 = float((((table - expected) ** 2)[mask] / expected[mask]).sum()) / n
    if (rows, columns) != (2, 2):
        return chi2, None
    d = table[0, 0] / n - p[0] * q[0]
    dmax = min(p[0] * q[1], p[1] * q[0]) if d >= 0 else min(p[0] * q[0], p[1] * q[1])
    return chi2, d / dmax


def probabilities(loci):
    return [math.prod(FREQUENCIES[n][a - 1] for n, a in zip(loci, alleles))
            for alleles in itertools.product(*(range(1, len(FREQUENCIES[n]) + 1) for n in loci))]


def balls_in_boxes(p, m, d):
    """P(at most d of the boxes occupied) when m balls fall independently with probabilities p:
    m! times the sum over occupancy vectors of prod p_h^k_h / k_h!, built box by box with
    state (balls placed, boxes occupied)."""
    state = np.zeros((m + 1, d + 2))  # column d + 1 gathers every count above d
    state[0, 0] = 1.0
    for ph in p:
        place = np.zeros((m + 1, m + 1))  # place[j, i]: from i balls to j by k = j - i >= 1 in this box
        for k in range(1, m + 1):
            place += np.eye(m + 1, k=-k) * (ph ** k / math.factorial(k))
        moved = place @ state
        state = state + np.concatenate([np.zeros((m + 1, 1)), moved[:, :-1]], axis=1)
        state[:, -1] += moved[:, -1]
    return min(1.0, math.factorial(m) * state[m, :d + 1].sum())


out = ["# reference values of the haplotype tests (tests/peers/equilibrium_haplotypes_reference.py)"]
for a, b in itertools.combinations(["S1", "S2", "S3", "T3"], 2):
    chi2, dprime = pair_measures(a, b)
    out.append(f"pair {a} {b} {chi2:.10f} {'-' if dprime is None else f'{dprime:.10f}'}")
for loci in (["Q1", "Q2"], ["Q1", "Q2", "Q3"]):
    h = complete(loci)
    out.append(f"w1 {loci[0]} {loci[-1]} {balls_in_boxes(probabilities(loci), len(h), len(set(h))):.10f}")
loci = [f"Q{k}" for k in range(1, 6)]
h = complete(loci)
expected = sum(1.0 - (1.0 - q) ** len(h) for q in probabilities(loci))
out.append(f"w1 Q1 Q5 {poisson.cdf(len(set(h)), expected):.10f}")
open(os.path.join(data, "phased.ref"), "w").write("\n".join(out) + "\n")
print("\n".join(out))
