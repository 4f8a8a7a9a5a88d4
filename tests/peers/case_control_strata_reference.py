#!/usr/bin/python3
"""Exact p-values of small stratified case-control windows: tests/data/case_control/strata.ref.

Each window is a list of entries (group, label, category); the first-label entries come first, as
the option orders them. Under the null hypothesis every arrangement of the first label within each
group (a subset of the group's entries of its first-label size) is equally likely; the script walks
all of them and counts those whose Fisher statistic (the sum over the categories of
log(a_k!) + log(b_k!), a_k and b_k the category's counts in the two labels) and whose Zmax (the
largest |a_k - E_k| / SD_k, E_k and SD_k^2 summed over the groups from the hypergeometric moments)
reach the observed values less 1e-10. It also names the category of the observed Zmax (the later
one on ties). Line: name, n, the n categories, the n signed groups (-g first label, +g second),
p1, p2, the most aberrant category.
Run: /usr/bin/python3 tests/peers/case_control_strata_reference.py
"""
import itertools
import math
import os

WINDOWS = {
    # Group 1 mostly first-label and category 1, group 2 mostly second-label and category 2: pooled
    # permutations would call the categories associated, stratified ones hardly.
    "two_groups": [(1, 1, 1), (1, 1, 1), (1, 1, 1), (1, 1, 2), (1, 1, 3), (1, 2, 1), (1, 2, 2),
                   (2, 1, 2), (2, 1, 1), (2, 2, 2), (2, 2, 2), (2, 2, 2), (2, 2, 3), (2, 2, 2)],
    # A group of one entry (category 4 nowhere else: variance 0, SD 1) and three categories.
    "single_entry_group": [(1, 1, 1), (1, 1, 2), (1, 2, 3), (1, 2, 1), (1, 2, 2), (2, 1, 4),
                           (3, 1, 1), (3, 1, 1), (3, 1, 3), (3, 2, 2), (3, 2, 2), (3, 2, 3), (3, 2, 1)],
    "one_group": [(1, 1, 1), (1, 1, 1), (1, 1, 2), (1, 1, 1), (1, 1, 3), (1, 1, 1), (1, 2, 2),
                  (1, 2, 2), (1, 2, 3), (1, 2, 2), (1, 2, 1), (1, 2, 3), (1, 2, 2), (1, 2, 2)],
}


def statistics(first, categories, counts, expected, sd):
    a = {k: 0 for k in categories}
    for k in first:
        a[k] += 1
    f = sum(math.lgamma(a[k] + 1) + math.lgamma(counts[k] - a[k] + 1) for k in categories)
    z, index = 0.0, 0
    for i, k in enumerate(categories, 1):
        zk = abs((a[k] - expected[k]) / sd[k])
        if zk >= z:
            z, index = zk, i
    return f, z, index


def exact(entries):
    entries = sorted(entries, key=lambda e: e[1])
    categories = sorted({e[2] for e in entries})
    counts = {k: sum(1 for e in entries if e[2] == k) for k in categories}
    groups = sorted({e[0] for e in entries})
    expected = {k: 0.0 for k in categories}
    variance = {k: 0.0 for k in categories}
    members = {g: [e for e in entries if e[0] == g] for g in groups}
    for g in groups:
        m = len(members[g])
        b = sum(1 for e in members[g] if e[1] == 1)
        for k in categories:
            a = sum(1 for e in members[g] if e[2] == k)
            if a == 0:
                continue
            mean = a * b / m
            expected[k] += mean
            variance[k] += (m - b) * mean * (m - a) / ((m - 1) * m) if m >= 2 else 0.0
    sd = {k: math.sqrt(v) if v > 0 else 1.0 for k, v in variance.items()}
    f0, z0, aberrant = statistics([e[2] for e in entries if e[1] == 1], categories, counts, expected, sd)
    choices = []
    for g in groups:
        b = sum(1 for e in members[g] if e[1] == 1)
        choices.append([[members[g][i][2] for i in subset]
                        for subset in itertools.combinations(range(len(members[g])), b)])
    total = hit_f = hit_z = 0
    for pick in itertools.product(*choices):
        f, z, _ = statistics([k for part in pick for k in part], categories, counts, expected, sd)
        total += 1
        hit_f += f >= f0 - 1e-10
        hit_z += z >= z0 - 1e-10
    ranks = {k: i for i, k in enumerate(categories, 1)}
    row = [len(entries)] + [ranks[e[2]] for e in entries] + [(-1 if e[1] == 1 else 1) * e[0] for e in entries]
    return row + [f"{hit_f / total:.12f}", f"{hit_z / total:.12f}", aberrant]


out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "case_control", "strata.ref")
with open(out, "w") as f:
    f.write("# name n categories... groups... p1 p2 most-aberrant (tests/peers/case_control_strata_reference.py)\n")
    for name, entries in WINDOWS.items():
        f.write(" ".join([name] + [str(x) for x in exact(entries)]) + "\n")
print(open(out).read())
