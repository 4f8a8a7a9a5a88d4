#!/usr/bin/env python3
"""Reference for the marker-order search: the shortest path through every locus by brute force.

Regenerate (from the repository root; needs python3-numpy):
    /usr/bin/python3 tests/peers/marker_order_reference.py

Writes tests/data/marker_order/reference.txt: 30 random symmetric distance matrices of 3 to 7 loci
(zero diagonal, entries uniform on [0.1, 10)), and 7 points on a line in shuffled order (distance =
|x_i - x_j|, whose best order is the sorted one), each with the smallest score over all L!/2 orders
(an order and its reverse have the same score) and the number of orders that reach it. Line:
  case L | d(1,1) .. d(1,L) d(2,1) .. d(L,L) | best_score orders_at_best best_order
"""
import itertools
import os

import numpy as np

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = os.path.join(ROOT, "tests", "data", "marker_order", "reference.txt")


def best(d):
    L = len(d)
    scores = {}
    for perm in itertools.permutations(range(L)):
        if perm[0] > perm[-1]:
            continue
        scores[perm] = sum(d[perm[i]][perm[i + 1]] for i in range(L - 1))
    low = min(scores.values())
    at_best = [p for p, s in scores.items() if abs(s - low) <= 1e-9]
    return low, len(at_best), at_best[0]


def main():
    rng = np.random.default_rng(5145)
    matrices = []
    for c in range(30):
        L = 3 + c % 5
        a = rng.uniform(0.1, 10.0, size=(L, L))
        d = np.triu(a, 1)
        d = d + d.T
        matrices.append(d)
    x = rng.permutation(np.array([0.0, 1.5, 2.0, 4.5, 7.0, 7.5, 11.0]))
    matrices.append(np.abs(x[:, None] - x[None, :]))
    lines = ["# Written by tests/peers/marker_order_reference.py; see its header."]
    for d in matrices:
        L = len(d)
        low, count, order = best(d.tolist())
        entries = " ".join(repr(float(v)) for v in d.flatten())
        lines.append(f"case {L} | {entries} | {low!r} {count} {' '.join(str(i + 1) for i in order)}")
    with open(OUT, "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
