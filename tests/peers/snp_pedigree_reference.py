#!/usr/bin/env python3
"""Reference counts of the check of binary SNP data against a pedigree file, straight from its
definition, for the end-to-end tests of that check.

    snp_pedigree_reference.py BED SNPS PEDIGREE

reads a list-directed pedigree file of lines "pedigree person father mother sex twin typed ..."
(parents in the pedigree, '.' for none and for no twin; typed YES for the persons typed at the
SNPs, any other text or a missing field for the others) and the SNP-major .bed BED of SNPS
autosomal SNPs whose slots are the typed persons in file order, and prints

  padding HIGHEST BLOCKS         the highest slot past the typed persons whose bits are not 0 and
                                 the SNPs whose blocks have such bits ("padding 0 0" when none);
  pairs FLAGGED COMPARED         the typed parent-child pairs whose opposite homozygotes lie far
                                 beyond errors, and the pairs with a SNP at which both are typed;
  pair PEDIGREE PARENT CHILD O N each such pair in the order of the children in the file (O
                                 opposite homozygotes of N SNPs at which both are typed);
  twins PEDIGREE NAMES D N       each MZ twin set (members typed, in file order) whose differing
                                 SNPs D of the N at which two or more of them are typed lie far
                                 beyond errors.

A count lies far beyond errors when scipy's binomial upper tail P(X >= count) for X binomial(N,
0.01) is below 1E-6.
"""
import sys

import numpy as np
from scipy.stats import binom


def read_pedigree(path):
    persons = []
    for line in open(path):
        f = line.split()
        if not f:
            continue
        persons.append({"pedigree": f[0], "name": f[1], "father": f[2], "mother": f[3], "twin": f[5],
                        "typed": len(f) > 6 and f[6] == "YES"})
    return persons


def read_bed(path, snps):
    data = np.fromfile(path, dtype=np.uint8)[3:]
    blocks = data.reshape(snps, len(data) // snps)
    fields = np.stack([(blocks >> (2 * k)) & 3 for k in range(4)], axis=2).reshape(snps, -1)
    # PLINK fields: 0 allele-1 homozygote, 1 missing, 2 heterozygote, 3 allele-2 homozygote.
    copies = np.array([0, -1, 1, 2])[fields]
    return fields, copies


def beyond_errors(count, n):
    return count > 0 and binom.sf(count - 1, n, 0.01) < 1e-6


def main(bed, snps, pedigree):
    persons = read_pedigree(pedigree)
    typed = [p for p in persons if p["typed"]]
    fields, copies = read_bed(bed, int(snps))
    n = len(typed)
    padding = fields[:, n:] != 0
    blocks = int(padding.any(axis=1).sum())
    highest = n + 1 + int(np.nonzero(padding.any(axis=0))[0].max()) if blocks else 0
    print("padding", highest, blocks)

    slot = {(p["pedigree"], p["name"]): s for s, p in enumerate(typed)}
    flagged = []
    compared = 0
    for child in typed:
        for parent in (child["father"], child["mother"]):
            key = (child["pedigree"], parent)
            if key not in slot:
                continue
            a = copies[:, slot[key]]
            b = copies[:, slot[(child["pedigree"], child["name"])]]
            both = (a >= 0) & (b >= 0)
            opposite = int((both & (np.abs(a - b) == 2)).sum())
            compared += int(both.any())
            if beyond_errors(opposite, int(both.sum())):
                flagged.append((child["pedigree"], parent, child["name"], opposite, int(both.sum())))
    print("pairs", len(flagged), compared)
    for f in flagged:
        print("pair", *f)

    sets = {}
    for p in typed:
        if p["twin"] != ".":
            sets.setdefault((p["pedigree"], p["twin"]), []).append(p)
    for (pedigree, _), members in sets.items():
        if len(members) < 2:
            continue
        g = copies[:, [slot[(pedigree, m["name"])] for m in members]]
        typed_there = g >= 0
        two = typed_there.sum(axis=1) >= 2
        lowest = np.where(typed_there, g, 9).min(axis=1)
        highest_copies = np.where(typed_there, g, -9).max(axis=1)
        differing = int((two & (lowest != highest_copies)).sum())
        if beyond_errors(differing, int(two.sum())):
            print("twins", pedigree, ",".join(m["name"] for m in members), differing, int(two.sum()))


if __name__ == "__main__":
    main(*sys.argv[1:])
