#!/usr/bin/env python3
"""Information gain of every SNP of a PLINK study about population membership, with numpy.

    information_gain_reference.py PREFIX

reads PREFIX.bed/.bim/.fam and the population column (the last) of PREFIX.ped, written by
tests/tools/admixture_sim.py --plink, and prints per SNP, from the largest gain down,
"name gain" (gain to 15 significant digits). Per population the frequency of allele 2 is counted
from the typed members (two copies each); the gain is the entropy of the mean of the used
populations' allele distributions minus the mean of their entropies (natural logarithms), a
population without a typed member left out.
"""
import sys

import numpy as np


def entropy(p):
    p = np.asarray(p, dtype=float)
    with np.errstate(divide="ignore", invalid="ignore"):
        terms = np.where(p > 0, -p * np.log(np.where(p > 0, p, 1.0)), 0.0)
    return terms.sum(axis=0)


def main():
    prefix = sys.argv[1]
    names = [line.split()[1] for line in open(prefix + ".bim")]
    people = sum(1 for _ in open(prefix + ".fam"))
    pops = [line.split()[-1] for line in open(prefix + ".ped") if line.strip()]
    raw = np.fromfile(prefix + ".bed", dtype=np.uint8)[3:].reshape(len(names), -1)
    fields = np.stack([(raw >> (2 * k)) & 3 for k in range(4)], axis=2).reshape(len(names), -1)[:, :people]
    copies = np.select([fields == 0, fields == 2, fields == 3], [0.0, 1.0, 2.0], default=np.nan)  # 1 = missing
    labels = sorted(set(pops), key=pops.index)
    gains = []
    for s in range(len(names)):
        columns = []
        for e in labels:
            c = copies[s, [i for i, p in enumerate(pops) if p == e]]
            c = c[~np.isnan(c)]
            if c.size:
                q = c.sum() / (2 * c.size)
                columns.append([1 - q, q])
        if not columns:
            gains.append(0.0)
            continue
        f = np.array(columns).T  # alleles x used populations
        gains.append(entropy(f.mean(axis=1)) - entropy(f).mean())
    for s in sorted(range(len(names)), key=lambda s: -gains[s]):
        print(names[s], "%.15g" % gains[s])


if __name__ == "__main__":
    main()
