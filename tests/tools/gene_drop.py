#!/usr/bin/env python3
"""Writes a study of related persons with SNP genotypes dropped through their pedigrees.

    gene_drop.py OUT_PREFIX [--pedigrees N] [--snps L] [--missing R] [--seed S] [--one-pedigree M]
    gene_drop.py OUT_PREFIX --design trios [--trios N] [--one-parent M] [--snps L] [--distorted D]
                 [--mask-ambiguous] [--seed S]
    gene_drop.py OUT_PREFIX --design sharing [--asp N] [--sibships N] [--three-generation N]
                 [--linked] [--seed S]

The second form writes trios for the transmission/disequilibrium test as a PLINK .ped/.map pair
(500 trios, 100 one-parent families, 200 SNPs and 5 distorted SNPs by default); the third writes
pedigrees at ten linked markers for the allele-sharing analyses, with their definition, map and
crossover files (20 affected sib pairs, 10 sibships and 5 three-generation pedigrees by default).
tests/tools/family_drop.py describes both. The rest of this text describes the first form.

Each pedigree has three generations and eleven members, written parents first:

    GF x GM          grandparents (founders)
    A, B             their son and daughter (full sibs)
    A x SA  -> C1, C2    (C1, C2 full sibs; A, SA unrelated spouses)
    A x SA2 -> H1        (H1 half sib of C1 and C2)
    B x SB  -> D1        (D1 first cousin of C1, C2 and H1; B aunt of C1)

so that the pairs cover parent-offspring (1/4), full sibs (1/4), half sibs (1/8), avuncular (1/8),
first cousins (1/16) and unrelated spouses (0). With --one-pedigree M there is instead a single
pedigree of M unrelated founders (for timing every pair of a large pedigree).

SNPs are unlinked unless --chromosomes K is given: then they lie on K chromosomes of L/K SNPs each,
spread evenly over 100,000,000 base pairs, and every meiosis crosses over along each chromosome at a Poisson number
(mean 1, one Morgan) of points uniform among the SNPs. The founders draw their alleles from one population whose allele-1 frequency
per SNP is uniform on (0.05, 0.95); every child takes one allele of each parent at random. Each
genotype is then missing with probability R (default 0.01). Autosomal SNPs on chromosome 1.

Files written:
  OUT_PREFIX.bed/.bim/.fam  the PLINK binary fileset (SNP-major; allele 1 = .bim column 5, whose
                            homozygote is code 00);
  OUT_PREFIX.snpdef         our SNP definition file (as tools/plink_to_parlix.py writes it);
  OUT_PREFIX.ped            our list-directed pedigree file: "FID IID FATHER MOTHER SEX ." with
                            "." for a founder's parents, in the order of the .fam;
  OUT_PREFIX.ibd            with --chromosomes: one line per full-sib and half-sib pair,
                            "FID IID1 IID2 CLASS" and then one digit per SNP, 4 x the pair's true
                            kinship there (0, 1 or 2: the number of alleles shared identical by
                            descent);
  OUT_PREFIX.pairs          one line per pair of distinct members of a pedigree:
                            "FID IID1 IID2 CLASS", CLASS one of PO FS HS AV FC UN GP (grandparent,
                            1/8) or OTHER.
The same seed gives the same files.
"""
import argparse
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from plink_conversion.files import read_columns  # noqa: E402
from plink_to_parlix import snpdef_lines  # noqa: E402
import family_drop  # noqa: E402

# name, father, mother, sex (1 male, 2 female)
MEMBERS = [
    ("GF", None, None, 1),
    ("GM", None, None, 2),
    ("SA", None, None, 2),
    ("SA2", None, None, 2),
    ("SB", None, None, 1),
    ("A", "GF", "GM", 1),
    ("B", "GF", "GM", 2),
    ("C1", "A", "SA", 1),
    ("C2", "A", "SA", 2),
    ("H1", "A", "SA2", 2),
    ("D1", "SB", "B", 1),
]

CLASSES = {
    "PO": [("GF", "A"), ("GF", "B"), ("GM", "A"), ("GM", "B"), ("A", "C1"), ("A", "C2"), ("A", "H1"),
           ("SA", "C1"), ("SA", "C2"), ("SA2", "H1"), ("B", "D1"), ("SB", "D1")],
    "FS": [("A", "B"), ("C1", "C2")],
    "HS": [("C1", "H1"), ("C2", "H1")],
    "AV": [("B", "C1"), ("B", "C2"), ("B", "H1"), ("A", "D1")],
    "FC": [("C1", "D1"), ("C2", "D1"), ("H1", "D1")],
    "GP": [("GF", "C1"), ("GF", "C2"), ("GF", "H1"), ("GF", "D1"), ("GM", "C1"), ("GM", "C2"), ("GM", "H1"),
           ("GM", "D1")],
    "UN": [("GF", "GM"), ("A", "SA"), ("A", "SA2"), ("B", "SB"), ("SA", "SA2"), ("SA", "SB"), ("SA2", "SB"),
           ("GF", "SA"), ("GF", "SA2"), ("GF", "SB"), ("GM", "SA"), ("GM", "SA2"), ("GM", "SB")],
}


def pair_class(a, b):
    for name, pairs in CLASSES.items():
        if (a, b) in pairs or (b, a) in pairs:
            return name
    return "OTHER"


def persons(args):
    """(fid, iid, father, mother, sex) in file order, parents first."""
    out = []
    if args.one_pedigree:
        for k in range(args.one_pedigree):
            out.append(("BIG", "I%05d" % (k + 1), None, None, 1 + k % 2))
        return out
    for p in range(args.pedigrees):
        fid = "F%03d" % (p + 1)
        for name, father, mother, sex in MEMBERS:
            out.append((fid, name, father, mother, sex))
    return out


def drop(people, snps, rng):
    """Allele-2 counts (0, 1, 2) of every person, dropped from the founders."""
    p1 = rng.uniform(0.05, 0.95, snps)
    haplotypes = {}
    for fid, iid, father, mother, _sex in people:
        if father is None:
            h = (rng.random((2, snps)) >= p1).astype(np.int8)  # 1 = allele 2
        else:
            fh = haplotypes[(fid, father)]
            mh = haplotypes[(fid, mother)]
            pick_f = rng.integers(0, 2, snps)
            pick_m = rng.integers(0, 2, snps)
            h = np.stack([fh[pick_f, np.arange(snps)], mh[pick_m, np.arange(snps)]])
        haplotypes[(fid, iid)] = h
    return np.stack([haplotypes[(fid, iid)].sum(axis=0) for fid, iid, *_ in people]).astype(np.int8)


def drop_linked(people, snps, chromosomes, rng):
    """Allele-2 counts of every person and, per person, the founder haplotype (a number) that each
    of its two haplotypes carries at each SNP, with crossovers along each chromosome."""
    p1 = rng.uniform(0.05, 0.95, snps)
    per = snps // chromosomes
    labels = {}
    alleles = {}
    founder = 0
    for fid, iid, father, mother, _sex in people:
        if father is None:
            labels[(fid, iid)] = np.stack([np.full(snps, 2 * founder), np.full(snps, 2 * founder + 1)])
            alleles[(fid, iid)] = (rng.random((2, snps)) >= p1).astype(np.int8)
            founder += 1
            continue
        own_labels = []
        own_alleles = []
        for parent in (father, mother):
            pick = np.empty(snps, dtype=np.int64)
            for c in range(chromosomes):
                lo, hi = c * per, snps if c == chromosomes - 1 else (c + 1) * per
                points = np.sort(rng.integers(lo + 1, hi, rng.poisson(1.0)))
                side = np.full(hi - lo, rng.integers(0, 2))
                for x in points:
                    side[x - lo:] = 1 - side[x - lo:]
                pick[lo:hi] = side
            at = np.arange(snps)
            own_labels.append(labels[(fid, parent)][pick, at])
            own_alleles.append(alleles[(fid, parent)][pick, at])
        labels[(fid, iid)] = np.stack(own_labels)
        alleles[(fid, iid)] = np.stack(own_alleles)
    counts = np.stack([alleles[(fid, iid)].sum(axis=0) for fid, iid, *_ in people]).astype(np.int8)
    return counts, labels


def shared_by_descent(labels, a, b):
    """Per SNP, the number of the four haplotype pairs of a and b that carry one founder haplotype."""
    la, lb = labels[a], labels[b]
    return sum((la[x] == lb[y]).astype(np.int8) for x in range(2) for y in range(2))


def write_bed(path, counts):
    """SNP-major .bed of counts (persons x SNPs; -1 missing)."""
    n, snps = counts.shape
    field = np.array([0, 2, 3], dtype=np.uint8)  # copies of allele 2 -> PLINK 2-bit field
    codes = np.where(counts < 0, 1, field[np.clip(counts, 0, 2)]).astype(np.uint8)  # persons x SNPs
    pad = (-n) % 4
    codes = np.vstack([codes, np.zeros((pad, snps), dtype=np.uint8)])
    codes = codes.T.reshape(snps, -1, 4)
    packed = codes[:, :, 0] | codes[:, :, 1] << 2 | codes[:, :, 2] << 4 | codes[:, :, 3] << 6
    with open(path, "wb") as f:
        f.write(bytes([0x6C, 0x1B, 0x01]))
        f.write(packed.astype(np.uint8).tobytes())


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--pedigrees", type=int, default=200)
    ap.add_argument("--design", choices=["kinship", "trios", "sharing"], default="kinship")
    ap.add_argument("--snps", type=int)
    ap.add_argument("--missing", type=float, default=0.01)
    ap.add_argument("--seed", type=int, default=20240601)
    ap.add_argument("--one-pedigree", type=int, default=0)
    ap.add_argument("--trios", type=int, default=500)
    ap.add_argument("--one-parent", type=int, default=100)
    ap.add_argument("--distorted", type=int, default=5)
    ap.add_argument("--mask-ambiguous", action="store_true")
    ap.add_argument("--asp", type=int, default=20)
    ap.add_argument("--sibships", type=int, default=10)
    ap.add_argument("--three-generation", type=int, default=5)
    ap.add_argument("--linked", action="store_true")
    ap.add_argument("--chromosomes", type=int, default=0)
    args = ap.parse_args()
    if args.design == "sharing":
        family_drop.sharing_study(args.out, {"asp": args.asp, "sibship": args.sibships, "three": args.three_generation},
                                  args.linked, args.seed)
        return
    if args.design == "trios":
        family_drop.trio_study(args.out, args.trios, args.one_parent, args.snps or 200, args.distorted,
                               args.mask_ambiguous, args.seed)
        return
    args.snps = args.snps or 50000
    rng = np.random.default_rng(args.seed)
    people = persons(args)
    if args.chromosomes:
        counts, labels = drop_linked(people, args.snps, args.chromosomes, rng)
        counts = counts.astype(np.int16)
        with open(args.out + ".ibd", "w") as f:
            for fid in sorted({p[0] for p in people}):
                for cls in ("FS", "HS"):
                    for a, b in CLASSES[cls]:
                        shared = shared_by_descent(labels, (fid, a), (fid, b))
                        f.write("%s %s %s %s %s\n" % (fid, a, b, cls, "".join(map(str, shared))))
    else:
        counts = drop(people, args.snps, rng).astype(np.int16)
    counts[rng.random(counts.shape) < args.missing] = -1
    write_bed(args.out + ".bed", counts)
    with open(args.out + ".bim", "w") as f:
        per = args.snps // args.chromosomes if args.chromosomes else args.snps
        # Linked SNPs spread over 100,000,000 base pairs per chromosome (one Morgan).
        spacing = 100000000 // per if args.chromosomes else 1000
        for k in range(args.snps):
            c = min(k // per, max(args.chromosomes - 1, 0))
            f.write("%d\tS%06d\t0\t%d\tA\tG\n" % (c + 1, k + 1, spacing * (k - c * per + 1)))
    with open(args.out + ".snpdef", "w") as f:
        f.write("\n".join(snpdef_lines(read_columns(args.out + ".bim", 6))) + "\n")
    with open(args.out + ".fam", "w") as f:
        for fid, iid, father, mother, sex in people:
            f.write("%s %s %s %s %d -9\n" % (fid, iid, father or "0", mother or "0", sex))
    with open(args.out + ".ped", "w") as f:
        for fid, iid, father, mother, sex in people:
            f.write("%-8s %-8s %-8s %-8s %s .\n" % (fid, iid, father or ".", mother or ".", "M" if sex == 1 else "F"))
    with open(args.out + ".pairs", "w") as f:
        by_pedigree = {}
        for fid, iid, *_ in people:
            by_pedigree.setdefault(fid, []).append(iid)
        for fid, members in by_pedigree.items():
            if args.one_pedigree:
                continue
            for i, a in enumerate(members):
                for b in members[:i]:
                    f.write("%s %s %s %s\n" % (fid, a, b, pair_class(a, b)))


if __name__ == "__main__":
    main()
