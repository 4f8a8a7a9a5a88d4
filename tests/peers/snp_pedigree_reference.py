#!/usr/bin/env python3
"""Reference counts of the check of binary SNP data against a pedigree file, straight from its
definition, for the end-to-end tests of that check.

    snp_pedigree_reference.py BED SNPS PEDIGREE [CHROMOSOMES]

reads a list-directed pedigree file of lines "pedigree person father mother sex twin typed ..."
(parents in the pedigree, '.' for none and for no twin; sex M or F; typed YES for the persons typed
at the SNPs, any other text or a missing field for the others) and the SNP-major .bed BED of SNPS
SNPs whose slots are the typed persons in file order, and prints

  padding HIGHEST BLOCKS         the blocks whose bits past the typed persons differ from the
                                 writer's fill (the most common such bits, the lowest of equals,
                                 or 0 when they hold a heterozygote or an allele-2 homozygote) and
                                 the highest slot at which they differ ("padding 0 0" when none);
  pairs FLAGGED COMPARED         the typed parent-child pairs whose opposite homozygotes lie far
                                 beyond errors, and the pairs with a SNP at which both are typed;
  pair PEDIGREE PARENT CHILD O N each such pair in the order of the children in the file (O
                                 opposite homozygotes of N SNPs at which both are typed);
  together WITH COMPARED MEAN    the compared pairs that are opposite homozygotes at one SNP or
                                 more, the pairs compared, and the mean count of such pairs at an
                                 error rate of 1 in 100 (the sum over pairs of 1 - 0.99^N), rounded;
  first PEDIGREE PARENT CHILD O N the first pair in that order with an opposite homozygote;
  twins PEDIGREE NAMES D N       each MZ twin set (members typed, in file order) whose differing
                                 SNPs D of the N at which two or more of them are typed lie far
                                 beyond errors.

A count lies far beyond errors when scipy's binomial upper tail P(X >= count) for X binomial(N,
0.01) is below 1E-6. CHROMOSOMES, a .bim or a SNP definition file, gives each SNP's chromosome
(all autosomal without it): a pair is compared at a SNP only where it shares it by descent, every
pair at autosomal and XY SNPs, a mother and her child at X (X, 23) and MT (MT, M, 26) SNPs, a father
and his son at Y (Y, 24) SNPs; a male's heterozygote at an X SNP counts as missing.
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
        persons.append({"pedigree": f[0], "name": f[1], "father": f[2], "mother": f[3], "male": f[4] == "M",
                        "twin": f[5], "typed": len(f) > 6 and f[6] == "YES"})
    return persons


def read_chromosomes(path, snps):
    """Each SNP's chromosome label, upper-cased and without a leading CHR."""
    if path is None:
        return ["1"] * snps
    lines = [line.split() for line in open(path) if line.split()]
    labels = [f[0] for f in lines] if path.endswith(".bim") else [f[1] for f in lines[2:]]
    labels = [c.upper()[3:] if c.upper().startswith("CHR") else c.upper() for c in labels]
    assert len(labels) == snps
    return labels


def read_bed(path, snps):
    data = np.fromfile(path, dtype=np.uint8)[3:]
    blocks = data.reshape(snps, len(data) // snps)
    fields = np.stack([(blocks >> (2 * k)) & 3 for k in range(4)], axis=2).reshape(snps, -1)
    # PLINK fields: 0 allele-1 homozygote, 1 missing, 2 heterozygote, 3 allele-2 homozygote.
    copies = np.array([0, -1, 1, 2])[fields]
    return fields, copies


def beyond_errors(count, n):
    return count > 0 and binom.sf(count - 1, n, 0.01) < 1e-6


def main(bed, snps, pedigree, chromosomes=None):
    persons = read_pedigree(pedigree)
    typed = [p for p in persons if p["typed"]]
    fields, copies = read_bed(bed, int(snps))
    labels = np.array(read_chromosomes(chromosomes, int(snps)))
    x_linked = np.isin(labels, ["X", "23"])
    maternal = x_linked | np.isin(labels, ["MT", "M", "26"])
    paternal = np.isin(labels, ["Y", "24"])
    autosomal = ~maternal & ~paternal
    n = len(typed)
    print("padding", *padding(fields[:, n:4 * ((n + 3) // 4)], n))

    slot = {(p["pedigree"], p["name"]): s for s, p in enumerate(typed)}
    flagged = []
    pairs = []
    for child in typed:
        b = copies[:, slot[(child["pedigree"], child["name"])]].copy()
        if child["male"]:
            b[x_linked & (b == 1)] = -1
        for parent, shared in ((child["father"], autosomal | (paternal & child["male"])),
                               (child["mother"], autosomal | maternal)):
            key = (child["pedigree"], parent)
            if key not in slot:
                continue
            a = copies[:, slot[key]].copy()
            if parent == child["father"]:
                a[x_linked & (a == 1)] = -1
            both = (a >= 0) & (b >= 0) & shared
            opposite = int((both & (np.abs(a - b) == 2)).sum())
            row = (child["pedigree"], parent, child["name"], opposite, int(both.sum()))
            if both.any():
                pairs.append(row)
            if beyond_errors(opposite, int(both.sum())):
                flagged.append(row)
    print("pairs", len(flagged), len(pairs))
    for f in flagged:
        print("pair", *f)
    with_opposite = [p for p in pairs if p[3] > 0]
    mean = sum(1 - 0.99 ** p[4] for p in pairs)
    print("together", len(with_opposite), len(pairs), int(np.floor(mean + 0.5)))
    if with_opposite:
        print("first", *with_opposite[0])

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


def padding(past, n):
    """The highest slot whose bits past the n typed persons differ from the writer's fill, and the
    blocks where they do."""
    if past.shape[1] == 0:
        return 0, 0
    values = (past << (2 * np.arange(past.shape[1]))).sum(axis=1)
    kinds, counts = np.unique(values, return_counts=True)
    fill = int(kinds[np.argmax(counts)])  # ascending: the lowest of equal counts
    if fill & 0xAA:
        fill = 0
    fill_fields = (fill >> (2 * np.arange(past.shape[1]))) & 3
    differs = past != fill_fields
    blocks = int(differs.any(axis=1).sum())
    highest = n + 1 + int(np.nonzero(differs.any(axis=0))[0].max()) if blocks else 0
    return highest, blocks


if __name__ == "__main__":
    main(*sys.argv[1:])
