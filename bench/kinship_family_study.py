#!/usr/bin/env python3
"""Writes a family study of many small pedigrees as a PLINK binary fileset, for timing the SNP
kinships of option 10 on it:

    bench/kinship_family_study.py OUT_PREFIX [--pedigrees N] [--persons P] [--pairs Q] [--snps L]
                                  [--missing R] [--seed S]

By default 400 pedigrees of 2,959 persons in all with 10,241 pairs of distinct members of one
pedigree, at 20,000 unlinked SNPs. The pedigree sizes are chosen (at least 3, at most 14) so that
they add up to P persons and their pairs to Q exactly: all sizes start near P / N, and sizes are
moved between pedigrees, one person at a time, until the pairs reach Q.

A pedigree of n members has two founders (I01 father, I02 mother), one child of theirs when n is 3
or 4, two up to n = 8, three beyond. Each child in turn, while at least two members are left, gets
a founder spouse and a child of the two; the members left are more grandchildren, one family after
another (or more children of the founders when no child has a spouse). Genotypes are dropped
through the pedigrees as tests/tools/gene_drop.py drops them (allele-1 frequency uniform on
(0.05, 0.95), every child one allele of each parent at random), then each is missing with
probability R (default 0.01).

Files: OUT_PREFIX.bed/.bim/.fam (family F001, F002, ...; phenotype -9; SNPs S000001, ... on
chromosome 1, 1,000 base pairs apart). tools/plink_to_parlix.py converts them as a user would.
The same seed gives the same files.
"""
import argparse
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "tools"))
from gene_drop import drop, write_bed  # noqa: E402

SMALLEST = 3
LARGEST = 14


def pedigree_sizes(pedigrees, persons, pairs, rng):
    """Sizes adding up to persons, with sum n(n - 1)/2 = pairs."""
    if not SMALLEST * pedigrees <= persons <= LARGEST * pedigrees:
        sys.exit("%d persons do not fit in %d pedigrees of %d to %d members" % (persons, pedigrees, SMALLEST, LARGEST))
    base, extra = divmod(persons, pedigrees)
    sizes = [base + 1 if p < extra else base for p in range(pedigrees)]

    def count(s):
        return sum(n * (n - 1) // 2 for n in s)

    # Moving a person from a pedigree of size b to one of size a adds a - b + 1 pairs.
    for _ in range(100 * persons * LARGEST):
        left = pairs - count(sizes)
        if left == 0:
            return sizes
        i, j = rng.integers(0, pedigrees, 2)
        if i == j or sizes[i] >= LARGEST or sizes[j] <= SMALLEST:
            continue
        gain = sizes[i] - sizes[j] + 1
        if 0 < gain <= left:
            sizes[i] += 1
            sizes[j] -= 1
    sys.exit("no pedigree sizes give %d pairs (the sizes near the mean give %d)" % (pairs, count(sizes)))


def pedigree(fid, n):
    """(fid, iid, father, mother, sex) of a pedigree of n members, parents first."""
    people = [(fid, "I01", None, None, 1), (fid, "I02", None, None, 2)]

    def add(father, mother, sex):
        people.append((fid, "I%02d" % (len(people) + 1), father, mother, sex))
        return people[-1][1]

    children = [add("I01", "I02", 1 + k % 2) for k in range(1 if n <= 4 else 2 if n <= 8 else 3)]
    couples = []
    for k, child in enumerate(children):
        if n - len(people) < 2:
            break
        male = k % 2 == 0
        spouse = add(None, None, 2 if male else 1)
        couple = (child, spouse) if male else (spouse, child)
        add(*couple, 1 + len(people) % 2)
        couples.append(couple)
    while len(people) < n:
        father, mother = couples[(len(people) % len(couples))] if couples else ("I01", "I02")
        add(father, mother, 1 + len(people) % 2)
    return people


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--pedigrees", type=int, default=400)
    ap.add_argument("--persons", type=int, default=2959)
    ap.add_argument("--pairs", type=int, default=10241)
    ap.add_argument("--snps", type=int, default=20000)
    ap.add_argument("--missing", type=float, default=0.01)
    ap.add_argument("--seed", type=int, default=20261216)
    args = ap.parse_args()
    rng = np.random.default_rng(args.seed)
    people = []
    for p, n in enumerate(pedigree_sizes(args.pedigrees, args.persons, args.pairs, rng)):
        people += pedigree("F%03d" % (p + 1), n)
    counts = drop(people, args.snps, rng).astype(np.int16)
    counts[rng.random(counts.shape) < args.missing] = -1
    write_bed(args.out + ".bed", counts)
    with open(args.out + ".bim", "w") as f:
        for k in range(args.snps):
            f.write("1\tS%06d\t0\t%d\tA\tG\n" % (k + 1, 1000 * (k + 1)))
    with open(args.out + ".fam", "w") as f:
        for fid, iid, father, mother, sex in people:
            f.write("%s %s %s %s %d -9\n" % (fid, iid, father or "0", mother or "0", sex))


if __name__ == "__main__":
    main()
