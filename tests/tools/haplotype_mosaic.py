#!/usr/bin/env python3
"""Writes two SNP studies with linkage disequilibrium for the imputation tests, with a share of
the genotypes masked and the truth kept.

    haplotype_mosaic.py OUT_DIR [--unrelated N] [--families F] [--snps L] [--ancestors A]
                                [--switch Q] [--mask R] [--seed S]

Haplotypes: A ancestral haplotypes (default 20) draw allele 2 at each SNP with a frequency uniform
on (0.05, 0.5). Every founder haplotype is a mosaic of them: it starts on a random ancestor,
switches to a random one with probability Q (default 1/150) before each SNP, and copies the ancestor's allele,
flipped with probability 0.002. Neighbouring SNPs thus share their history (linkage
disequilibrium), distant ones do not.

Studies (L SNPs on chromosome 1, 1 kb apart, 20 cM in all):
  unrelated   N unrelated persons (default 1,000);
  families    F nuclear families (default 200): father, mother and one child, and a second child
              in every other family; the children's haplotypes are dropped from the parents' with
              crossovers (a Poisson number, mean 0.2, at uniform places).
Each typed genotype is masked with probability R (default 0.02).

Files per study S in OUT_DIR:
  S.bed/.bim/.fam   the masked PLINK fileset (allele 1 = .bim column 5, code 00 its homozygote);
  S.snpdef, S.ped   our SNP definition and list-directed pedigree files ("." for no parent);
  S.truth.bed       the unmasked genotypes, same layout;
  S.phase           families only: per first child "FID IID MATERNAL PATERNAL", the true alleles
                    (0 = allele 1, 1 = allele 2) of the two haplotypes as digit strings.
The same seed gives the same files.
"""
import argparse
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from plink_conversion.files import read_columns  # noqa: E402
from plink_to_parlix import snpdef_lines  # noqa: E402


def ancestors(rng, count, snps):
    p = rng.uniform(0.05, 0.5, snps)
    return (rng.random((count, snps)) < p).astype(np.int8)


def mosaic(rng, ancestral, count, switch):
    """count founder haplotypes (count x snps) as mosaics of the ancestral ones."""
    a, snps = ancestral.shape
    source = np.empty((count, snps), dtype=np.int64)
    source[:, 0] = rng.integers(0, a, count)
    jump = rng.random((count, snps)) < switch
    fresh = rng.integers(0, a, (count, snps))
    for l in range(1, snps):
        source[:, l] = np.where(jump[:, l], fresh[:, l], source[:, l - 1])
    h = ancestral[source, np.arange(snps)]
    flip = rng.random((count, snps)) < 0.002
    return (h ^ flip).astype(np.int8)


def meiosis(rng, parent):
    """One transmitted haplotype from a parent's two (2 x snps)."""
    snps = parent.shape[1]
    strand = np.full(snps, rng.integers(0, 2))
    for cut in np.sort(rng.integers(1, snps, rng.poisson(0.2))):
        strand[cut:] ^= 1
    return parent[strand, np.arange(snps)]


def write_bed(path, counts):
    """SNP-major .bed of allele-2 counts (persons x SNPs; -1 missing)."""
    n, snps = counts.shape
    field = np.array([0, 2, 3], dtype=np.uint8)
    codes = np.where(counts < 0, 1, field[np.clip(counts, 0, 2)]).astype(np.uint8)
    codes = np.vstack([codes, np.zeros(((-n) % 4, snps), dtype=np.uint8)])
    codes = codes.T.reshape(snps, -1, 4)
    packed = codes[:, :, 0] | codes[:, :, 1] << 2 | codes[:, :, 2] << 4 | codes[:, :, 3] << 6
    with open(path, "wb") as f:
        f.write(bytes([0x6C, 0x1B, 0x01]))
        f.write(packed.astype(np.uint8).tobytes())


def write_study(out, name, people, haplotypes, rng, mask):
    """people: (fid, iid, father, mother, sex 1/2); haplotypes: persons x 2 x snps (maternal, paternal)."""
    truth = haplotypes.sum(axis=1).astype(np.int16)
    masked = truth.copy()
    masked[rng.random(truth.shape) < mask] = -1
    prefix = os.path.join(out, name)
    write_bed(prefix + ".bed", masked)
    write_bed(prefix + ".truth.bed", truth)
    snps = truth.shape[1]
    with open(prefix + ".bim", "w") as f:
        for k in range(snps):
            f.write("1\tS%05d\t%.6f\t%d\tA\tG\n" % (k + 1, 20.0 * k / snps, 1000 * (k + 1)))
    with open(prefix + ".snpdef", "w") as f:
        f.write("\n".join(snpdef_lines(read_columns(prefix + ".bim", 6))) + "\n")
    with open(prefix + ".fam", "w") as f:
        for fid, iid, father, mother, sex in people:
            f.write("%s %s %s %s %d -9\n" % (fid, iid, father or "0", mother or "0", sex))
    with open(prefix + ".ped", "w") as f:
        for fid, iid, father, mother, sex in people:
            f.write("%-8s %-8s %-8s %-8s %s .\n" % (fid, iid, father or ".", mother or ".", "M" if sex == 1 else "F"))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--unrelated", type=int, default=1000)
    ap.add_argument("--families", type=int, default=200)
    ap.add_argument("--snps", type=int, default=2000)
    ap.add_argument("--ancestors", type=int, default=20)
    ap.add_argument("--switch", type=float, default=1.0 / 150)
    ap.add_argument("--mask", type=float, default=0.02)
    ap.add_argument("--seed", type=int, default=20240615)
    args = ap.parse_args()
    rng = np.random.default_rng(args.seed)
    ancestral = ancestors(rng, args.ancestors, args.snps)

    people = [("U%04d" % (k + 1), "U%04d" % (k + 1), None, None, 1 + k % 2) for k in range(args.unrelated)]
    haplotypes = mosaic(rng, ancestral, 2 * args.unrelated, args.switch).reshape(args.unrelated, 2, args.snps)
    write_study(args.out, "unrelated", people, haplotypes, rng, args.mask)

    people, rows, phase = [], [], []
    for f in range(args.families):
        fid = "F%03d" % (f + 1)
        father, mother = mosaic(rng, ancestral, 2, args.switch), mosaic(rng, ancestral, 2, args.switch)
        people += [(fid, "DAD", None, None, 1), (fid, "MOM", None, None, 2)]
        rows += [father, mother]
        for c in range(1 if f % 2 else 2):
            child = np.stack([meiosis(rng, mother), meiosis(rng, father)])
            iid = "KID%d" % (c + 1)
            people.append((fid, iid, "DAD", "MOM", int(rng.integers(1, 3))))
            rows.append(child)
            if c == 0:
                phase.append("%s %s %s %s" % (fid, iid, "".join(map(str, child[0])), "".join(map(str, child[1]))))
    write_study(args.out, "families", people, np.stack(rows), rng, args.mask)
    with open(os.path.join(args.out, "families.phase"), "w") as f:
        f.write("\n".join(phase) + "\n")


if __name__ == "__main__":
    main()
