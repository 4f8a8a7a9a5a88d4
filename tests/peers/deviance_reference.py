#!/usr/bin/env python3
"""Fixture and reference of the deviance report and its ordered-subset test.

Regenerate (from the repository root; needs python3 with numpy):
    python3 tests/peers/deviance_reference.py

Twelve pedigrees with hand-filled reference and current log-likelihoods: pedigree 11 is a proband
pedigree linked to pedigree 3, pedigree 12 a proband pedigree linked to nothing, pedigree 7 is
skipped, pedigrees 8 and 9 have equal deviances, pedigree 5 stands in the fixture in two copies
(the cases with single copies set it to one). Each person carries the ordering covariate or a
missing value. An independent computation of the deviances, of the covariate order, of the largest
partial sum with its number of terms and of the shuffles (the Wichmann-Hill generator of
fill_in_reference.py) writes tests/data/deviance/fixture.txt and reference.txt.
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fill_in_reference import WichmannHill  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = os.path.join(ROOT, "tests", "data", "deviance")
ABSENT = 1e20

# name, copies, status, linked pedigree, first log-likelihood, current log-likelihood, covariates
PEDIGREES = [
    ("FAM01", 1, "NONE", 0, -40.125, -38.500, [1.5, 2.5]),
    ("FAM02", 1, "NONE", 0, -22.750, -22.700, [0.25]),
    ("FAM03", 1, "NONE", 0, -61.300, -57.050, [3.0, None, 5.0]),
    ("FAM04", 1, "NONE", 0, -18.400, -18.900, [None]),
    ("FAM05", 2, "NONE", 0, -33.000, -31.125, [4.75, 4.25]),
    ("FAM06", 1, "NONE", 0, -27.625, -26.000, [-1.0]),
    ("FAM07", 1, "SKIPPED", 0, -15.000, -16.000, [0.5]),
    ("FAM08", 1, "NONE", 0, -44.500, -44.000, [2.0]),
    ("FAM09", 1, "NONE", 0, -12.250, -11.750, [6.5, 7.5]),
    ("FAM10", 1, "NONE", 0, -50.000, -50.875, [9.0]),
    ("PROB11", 1, "NONE", 3, -10.500, -9.250, [2.0]),
    ("PROB12", 1, "NONE", 0, -7.000, -6.000, [3.0]),
]
PROBANDS = 2
SAMPLES = 100
SEEDS = [(4711, 1234, 29999), (101, 202, 303)]


def deviances():
    first = [p[4] for p in PEDIGREES]
    current = [p[5] for p in PEDIGREES]
    n = len(PEDIGREES)
    for p in range(n - PROBANDS, n):
        q = PEDIGREES[p][3]
        if q:
            first[q - 1] -= first[p]
            current[q - 1] -= current[p]
    counted = n - PROBANDS
    return np.array([2.0 * (current[k] - first[k]) for k in range(counted)])


def averages(counted):
    out = []
    for k in range(counted):
        _, _, status, _, _, _, cov = PEDIGREES[k]
        vals = [x for x in cov if x is not None]
        out.append(ABSENT if status == "SKIPPED" or not vals else sum(vals) / len(vals))
    return np.array(out)


def max_initial_sum(values):
    if len(values) == 0:
        return 0.0, 0
    sums = np.cumsum(values)  # sequential, as a running sum
    best = sums.max()
    return float(best), int(np.argmax(sums == best)) + 1


def shuffle(values, rng):
    m = len(values)
    for j in range(1, m):
        u = rng.uniform()
        l = j + int((m - j + 1) * u)
        values[j - 1], values[l - 1] = values[l - 1], values[j - 1]


def case(ordered, seeds):
    dev = deviances()
    counted = len(dev)
    rank = np.argsort(averages(counted), kind="stable") + 1 if ordered else None
    # reversing a stable ascending order lists equal deviances from the last sorted position
    stable = list(np.argsort(dev, kind="stable") + 1)
    table = [p for p in reversed(stable) if PEDIGREES[p - 1][2] != "SKIPPED"]
    ranks = {int(p): k + 1 for k, p in enumerate(rank)} if ordered else {}
    vec = [float(dev[p - 1]) for p in rank] if ordered else [float(x) for x in dev]
    stat, terms = max_initial_sum(vec)
    rng = WichmannHill(*seeds)
    count = 0
    for _ in range(SAMPLES):
        shuffle(vec, rng)
        if max_initial_sum(vec)[0] >= stat:
            count += 1
    return {"table": table, "ranks": [ranks.get(p, 0) for p in table], "stat": stat, "terms": terms,
            "count": count, "seeds": rng.s, "draws": rng.draws}


def main():
    os.makedirs(OUT, exist_ok=True)
    with open(os.path.join(OUT, "fixture.txt"), "w") as f:
        f.write("# name copies status linked first_loglikelihood loglikelihood covariates (. = missing)\n")
        for name, copies, status, linked, first, current, cov in PEDIGREES:
            f.write("pedigree %s %d %s %d %.6f %.6f %s\n" % (
                name, copies, status, linked, first, current,
                " ".join("." if x is None else repr(x) for x in cov)))
    lines = ["# ordered s1 s2 s3 samples | statistic terms count s1 s2 s3 | table pedigrees | their ranks"]
    for ordered in (0, 1):
        for seeds in SEEDS:
            r = case(ordered, seeds)
            lines.append("case %d %d %d %d %d" % ((ordered,) + seeds + (SAMPLES,)))
            lines.append("result %.17g %d %d %d %d %d" % ((r["stat"], r["terms"], r["count"]) + tuple(r["seeds"])))
            lines.append("table " + " ".join(str(p) for p in r["table"]))
            lines.append("ranks " + " ".join(str(k) for k in r["ranks"]))
    with open(os.path.join(OUT, "reference.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")
    print("wrote", OUT)


if __name__ == "__main__":
    main()
