#!/usr/bin/python3
"""The multi-allelic window fixture tests/data/case_control/windows.def and windows.ped, and R's
exact tests of its windows (tests/peers/case_control_windows.R writes windows.ref).

240 unrelated persons, 120 with affection 2 and 120 with affection 1, typed at three loci of 3, 4
and 3 alleles in LINKAGE style; the affected persons carry allele 4 of M2 and allele 2 of M1 a
little more often, and about one genotype in twenty is missing (0 0).
Run: /usr/bin/python3 tests/peers/case_control_windows.py && Rscript tests/peers/case_control_windows.R
"""
import os
import random

data = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "case_control")
rng = random.Random(2718)
frequencies = {1: [[0.5, 0.3, 0.2], [0.4, 0.4, 0.2]],
               2: [[0.4, 0.3, 0.2, 0.1], [0.35, 0.3, 0.15, 0.2]],
               3: [[0.6, 0.25, 0.15], [0.6, 0.25, 0.15]]}


def allele(f):
    u, s = rng.random(), 0.0
    for a, p in enumerate(f, 1):
        s += p
        if u < s:
            return a
    return len(f)


lines = []
for i in range(1, 241):
    affected = 2 if i % 2 == 0 else 1
    fields = [f"P{i}", f"P{i}", "0", "0", str(1 + i % 3 % 2), str(affected)]
    for locus in (1, 2, 3):
        f = frequencies[locus][affected - 1]
        pair = sorted((allele(f), allele(f)))
        fields += ["0", "0"] if rng.random() < 0.05 else [str(a) for a in pair]
    lines.append(" ".join(fields))
open(os.path.join(data, "windows.ped"), "w").write("\n".join(lines) + "\n")
definition = ["! The affection status first (labels 1 and 2), then three multi-allelic loci.",
              "AFF     1   2   2", "1", "2", "1   1", "1/1", "2   1", "2/2"]
for name, alleles in (("M1", 3), ("M2", 4), ("M3", 3)):
    definition.append(f"{name}   1   {alleles}   0")
    definition += [str(a) for a in range(1, alleles + 1)]
open(os.path.join(data, "windows.def"), "w").write("\n".join(definition) + "\n")
