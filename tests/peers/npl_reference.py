#!/usr/bin/python3
"""Reference of the NPL option's full-enumeration p-values, from the brute-force descent-graph
reference of a study's pedigrees.

Reads tests/data/npl/expected.txt (written by tests/peers/descent_graph_reference.py from
tests/data/npl/cases.txt, one case per pedigree of the study) and writes tests/data/npl/tails.txt:

  total MODEL POINT J VALUE  the observed total: the sum over the pedigrees, in file order, of the
                             pedigree's weight times its multipoint statistic J at the point
  tail MODEL POINT J P       the exact probability that the sum over the pedigrees of weight x V,
                             V drawn from the pedigree's null distribution of statistic J, is at
                             least the observed total less 1e-10 (the full enumeration of every
                             combination of the pedigrees' null values)
  kong MODEL J VALUE         the study's Kong and Cox b value: the smallest b of its pedigrees

Run (needs python3): /usr/bin/python3 tests/peers/npl_reference.py
"""
import collections
import itertools
import os

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "data", "npl")


def main():
    order = []
    weight = {}
    sharing = collections.defaultdict(float)  # (case, model, point, j) -> value
    density = collections.defaultdict(list)  # (case, model, j) -> [(value, cumulative)]
    kong = {}
    for line in open(os.path.join(DATA, "expected.txt")):
        w = line.split()
        if not w or w[0].startswith("#"):
            continue
        if w[0] == "sharing" and w[2] == "multi":
            sharing[(w[1], int(w[3]), int(w[4]), int(w[5]))] = float(w[6])
        elif w[0] == "weight":
            if w[1] not in order:
                order.append(w[1])
            weight[(w[1], int(w[2]))] = float(w[3])
        elif w[0] == "density":
            density[(w[1], int(w[2]), int(w[3]))].append((float(w[5]), float(w[6])))
        elif w[0] == "kong":
            key = (int(w[2]), int(w[3]))
            kong[key] = min(kong.get(key, float("inf")), float(w[4]))
    points = max(k[2] for k in sharing)
    lines = ["# Written by tests/peers/npl_reference.py from expected.txt; do not edit."]
    for model, statistics in ((1, 4), (2, 1)):
        for j in range(1, statistics + 1):
            # Each pedigree's null values with their probabilities.
            laws = []
            for case in order:
                law, previous = [], 0.0
                for value, cumulative in density[(case, model, j)]:
                    law.append((value, cumulative - previous))
                    previous = cumulative
                laws.append((weight[(case, model)], law))
            for point in range(1, points + 1):
                total = 0.0
                for case in order:
                    total += weight[(case, model)] * sharing[(case, model, point, j)]
                tail = 0.0
                for combination in itertools.product(*[law for _, law in laws]):
                    drawn, chance = 0.0, 1.0
                    for (w, _), (value, p) in zip(laws, combination):
                        drawn += value * w
                        chance *= p
                    if drawn >= total - 1e-10:
                        tail += chance
                lines.append(f"total {model} {point} {j} {total!r}")
                lines.append(f"tail {model} {point} {j} {tail!r}")
            lines.append(f"kong {model} {j} {kong[(model, j)]!r}")
    with open(os.path.join(DATA, "tails.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
