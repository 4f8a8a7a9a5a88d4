#!/usr/bin/env python3
"""Writes a family GWAS study as PLINK binary files, for timing the family analyses on study-sized data.

    family_gwas_study.py OUT_PREFIX [--pedigrees N] [--persons P] [--snps L] [--distorted D]
                         [--missing R] [--errors E] [--seed S]

N pedigrees (default 400) hold P persons between them (default 2,959), at L unlinked biallelic SNPs
(default 20,000). Each pedigree has a founder couple and two to five children; a larger pedigree
marries its first children to founder spouses and gives each couple one to three children, so the
study holds nuclear families, three-generation pedigrees, half the persons founders or spouses. The
pedigree sizes are drawn between 3 and 12 and then moved one at a time until they add up to P.

The founders draw allele 2 with a frequency uniform on (0.05, 0.5) per SNP; every child takes one
allele of each parent at random, except that at the D distorted SNPs (default 20) a heterozygous
parent hands allele 2 to an affected child with chance 0.7. Founders are affected with chance 0.1,
non-founders with chance 0.4 (PLINK affection 2, otherwise 1). Each genotype is missing with
chance R (default 0.01). With E > 0 each genotype is first replaced, with chance E, by one of the
two others (a typing error, which may break inheritance in its pedigree); by default there are no
inheritance errors. Alleles are random pairs of A, C, G, T.

Files written:
  OUT_PREFIX.bed/.bim/.fam  the study, SNP-major, each pedigree's lines together, parents first;
                            pedigrees P0001..., persons I01..., SNPs S00001... on chromosome 1,
                            1000 bp apart;
  OUT_PREFIX.distorted      the names of the distorted SNPs.
The same seed gives the same files. tools/plink_to_parlix.py OUT_PREFIX OUT_PREFIX --loci then writes
the SNPs as model loci (bench/tdt_vs_plink.sh and the thread-count test do).
"""
import argparse

import numpy as np


def pedigree_sizes(rng, pedigrees, persons):
    sizes = rng.integers(3, 13, pedigrees)
    k = 0
    while sizes.sum() != persons:
        step = 1 if sizes.sum() < persons else -1
        if 3 <= sizes[k % pedigrees] + step <= 16:
            sizes[k % pedigrees] += step
        k += 1
    return sizes


def layout(rng, size):
    """Members (father index, mother index, sex) of one pedigree of `size`, parents first; -1 no parent."""
    members = [(-1, -1, 1), (-1, -1, 2)]
    left = size - 2
    children = min(left, int(rng.integers(2, 6)))
    for _ in range(children):
        members.append((0, 1, 1 + int(rng.integers(0, 2))))
    left -= children
    child = 2
    while left >= 2 and child < 2 + children:
        sex = members[child][2]
        members.append((-1, -1, 3 - sex))  # the spouse
        spouse = len(members) - 1
        father, mother = (child, spouse) if sex == 1 else (spouse, child)
        grandchildren = min(left - 1, int(rng.integers(1, 4)))
        for _ in range(grandchildren):
            members.append((father, mother, 1 + int(rng.integers(0, 2))))
        left -= 1 + grandchildren
        child += 1
    for _ in range(left):  # one person left over: another child of the founders
        members.append((0, 1, 1 + int(rng.integers(0, 2))))
    return members


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("out")
    ap.add_argument("--pedigrees", type=int, default=400)
    ap.add_argument("--persons", type=int, default=2959)
    ap.add_argument("--snps", type=int, default=20000)
    ap.add_argument("--distorted", type=int, default=20)
    ap.add_argument("--missing", type=float, default=0.01)
    ap.add_argument("--errors", type=float, default=0.0)
    ap.add_argument("--seed", type=int, default=20261216)
    args = ap.parse_args()
    rng = np.random.default_rng(args.seed)
    snps = args.snps
    frequency = rng.uniform(0.05, 0.5, snps)
    to_affected = np.full(snps, 0.5)
    skewed = np.sort(rng.choice(snps, args.distorted, replace=False))
    to_affected[skewed] = 0.7

    fam_lines = []
    haplotypes = []  # per person: 2 x snps, 1 = allele 2
    for f, size in enumerate(pedigree_sizes(rng, args.pedigrees, args.persons)):
        fid = "P%04d" % (f + 1)
        members = layout(rng, int(size))
        alleles = []
        for i, (father, mother, sex) in enumerate(members):
            founder = father < 0
            affected = rng.random() < (0.1 if founder else 0.4)
            if founder:
                h = (rng.random((2, snps)) < frequency).astype(np.uint8)
            else:
                chance = to_affected if affected else np.full(snps, 0.5)
                h = np.empty((2, snps), dtype=np.uint8)
                for side, parent in enumerate((alleles[mother], alleles[father])):
                    heterozygous = parent[0] != parent[1]
                    h[side] = np.where(heterozygous, rng.random(snps) < chance, parent[0])
            alleles.append(h)
            names = ("0", "0") if founder else ("I%02d" % (father + 1), "I%02d" % (mother + 1))
            fam_lines.append("%s I%02d %s %s %d %d" % (fid, i + 1, names[0], names[1], sex, 2 if affected else 1))
        haplotypes.extend(alleles)

    persons = len(haplotypes)
    copies = np.stack([h.sum(axis=0) for h in haplotypes]).astype(np.int64)  # persons x snps, copies of allele 2
    if args.errors > 0:
        wrong = rng.random(copies.shape) < args.errors
        copies = np.where(wrong, (copies + rng.integers(1, 3, copies.shape)) % 3, copies)
    code = np.array([0, 2, 3], dtype=np.uint8)[copies]  # .bed codes: 00 hom 1, 10 het, 11 hom 2
    code[rng.random(code.shape) < args.missing] = 1  # 01 missing
    block = (persons + 3) // 4
    padded = np.zeros((block * 4, snps), dtype=np.uint8)
    padded[:persons] = code
    quads = padded.reshape(block, 4, snps)
    packed = quads[:, 0] | (quads[:, 1] << 2) | (quads[:, 2] << 4) | (quads[:, 3] << 6)
    with open(args.out + ".bed", "wb") as out:
        out.write(b"\x6c\x1b\x01")
        out.write(np.ascontiguousarray(packed.T).tobytes())
    with open(args.out + ".fam", "w") as out:
        out.write("\n".join(fam_lines) + "\n")
    bases = "ACGT"
    with open(args.out + ".bim", "w") as out:
        for k in range(snps):
            a, b = rng.choice(4, 2, replace=False)
            out.write("1\tS%05d\t0\t%d\t%s\t%s\n" % (k + 1, 1000 * (k + 1), bases[a], bases[b]))
    with open(args.out + ".distorted", "w") as out:
        out.write("".join("S%05d\n" % (k + 1) for k in skewed))


if __name__ == "__main__":
    main()
