#!/usr/bin/env python3
"""Reference values of the exact-test statistics.

Regenerate (from the repository root; needs python3-numpy and python3-scipy):
    /usr/bin/python3 tests/peers/exact_tests_reference.py

Writes tests/data/exact_tests/reference.txt, one case a line:
  hyper a b n mean variance
      scipy.stats.hypergeom(M=n, n=a, N=b): b items drawn from n of which a are marked.
  balls m boxes balls r probability 0 p1 .. p_boxes
      the probability that at most r boxes receive m or more balls, by enumerating every
      composition of the balls over the boxes with its multinomial probability (exact).
  balls_mc m boxes balls r probability standard_error p1 .. p_boxes
      the same by 10^6 multinomial draws (numpy, fixed seed), with its Monte Carlo standard error.
  table J K counts(row by row) chi2_per_n d2 d2_normalised dprime
      chi-square from scipy.stats.chi2_contingency (no continuity correction) / N; d2 the sum of
      squared deviations from the expected counts / N^2; d2_normalised = d2 divided by
      (1 - sum q_k^2)(1 - sum p_j^2); for 2 x 2 tables r^2 = D^2 / (p1 p2 q1 q2) is checked equal
      to it here, and D' = D / Dmax with Dmax by the sign of D.
"""
import itertools
import math
import os

import numpy as np
from scipy import stats

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = os.path.join(ROOT, "tests", "data", "exact_tests", "reference.txt")


def compositions(total, parts):
    for cuts in itertools.combinations(range(total + parts - 1), parts - 1):
        prev = -1
        out = []
        for c in cuts:
            out.append(c - prev - 1)
            prev = c
        out.append(total + parts - 1 - prev - 1)
        yield out


def balls_exact(p, m, balls, r):
    w = np.array(p) / sum(p)
    prob = 0.0
    for counts in compositions(balls, len(p)):
        full = sum(1 for c in counts if c >= m)
        if full <= r:
            coef = math.factorial(balls)
            for c in counts:
                coef //= math.factorial(c)
            prob += coef * float(np.prod(w ** np.array(counts)))
    return prob


def balls_mc(p, m, balls, r, draws, rng):
    w = np.array(p) / sum(p)
    hits = 0
    chunk = 100000
    for _ in range(draws // chunk):
        counts = rng.multinomial(balls, w, size=chunk)
        hits += int(np.sum((counts >= m).sum(axis=1) <= r))
    prob = hits / draws
    return prob, math.sqrt(prob * (1 - prob) / draws)


def table_measures(t):
    t = np.array(t, dtype=float)
    n = t.sum()
    p = t.sum(axis=1) / n
    q = t.sum(axis=0) / n
    e = np.outer(p, q) * n
    chi2 = stats.chi2_contingency(t, correction=False)[0]
    d2 = ((t - e) ** 2).sum() / n ** 2
    d2n = d2 / ((1 - (q ** 2).sum()) * (1 - (p ** 2).sum()))
    if t.shape == (2, 2):
        d = t[0, 0] / n - p[0] * q[0]
        r2 = d * d / (p[0] * p[1] * q[0] * q[1])
        assert abs(r2 - d2n) < 1e-12
        dmax = min(p[0] * q[1], p[1] * q[0]) if d >= 0 else min(p[0] * q[0], p[1] * q[1])
        dprime = d / dmax
    else:
        dprime = float(np.finfo(float).max)
    return chi2 / n, d2, d2n, dprime


def main():
    rng = np.random.default_rng(5143)
    lines = ["# Written by tests/peers/exact_tests_reference.py; see its header."]
    for a, b, n in [(3, 4, 10), (0, 5, 9), (7, 7, 7), (12, 30, 41), (50, 1, 100), (2, 9, 20), (1, 1, 2)]:
        h = stats.hypergeom(M=n, n=a, N=b)
        lines.append(f"hyper {a} {b} {n} {float(h.mean())!r} {float(h.var())!r}")
    for m, boxes, balls, r in [(1, 3, 5, 2), (2, 4, 6, 1), (3, 6, 8, 0), (2, 6, 8, 2), (1, 5, 8, 4), (2, 2, 7, 1),
                               (4, 5, 8, 1), (1, 6, 4, 3), (2, 3, 0, 0)]:
        p = list(rng.uniform(0.2, 2.0, size=boxes))
        lines.append(f"balls {m} {boxes} {balls} {r} {balls_exact(p, m, balls, r)!r} 0 " +
                     " ".join(repr(float(x)) for x in p))
    for m, balls, r in [(2, 40, 10), (3, 60, 4)]:
        p = list(rng.uniform(0.2, 2.0, size=30))
        prob, se = balls_mc(p, m, balls, r, 1000000, rng)
        lines.append(f"balls_mc {m} 30 {balls} {r} {prob!r} {se!r} " + " ".join(repr(float(x)) for x in p))
    tables = [
        [[10, 0], [0, 10]],
        [[0, 7], [7, 0]],
        [[12, 5], [3, 20]],
        [[2, 9], [14, 1]],
        [[5, 3, 8], [2, 11, 4]],
        [[3, 1, 0, 6], [2, 8, 5, 1], [7, 0, 3, 4], [1, 2, 9, 2]],
    ]
    for t in tables:
        rows, cols = len(t), len(t[0])
        chi2n, d2, d2n, dprime = table_measures(t)
        counts = " ".join(str(x) for row in t for x in row)
        lines.append(f"table {rows} {cols} {counts} {chi2n!r} {d2!r} {d2n!r} {dprime!r}")
    with open(OUT, "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
