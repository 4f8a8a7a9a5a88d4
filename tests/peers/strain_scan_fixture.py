#!/usr/bin/env python3
"""The simulated strain panel of the inbred-strain QTL scan, in tests/data/strain_scan.

Regenerate (from the repository root; needs only python3), then the reference:
    python3 tests/peers/strain_scan_fixture.py && Rscript tests/peers/strain_scan_reference.R

Twelve inbred strains are mosaics of three founder haplotypes over 40 SNPs (a switch of founder
with probability 0.15 between neighbouring SNPs), so neighbouring strains share haplotype blocks.
Each strain has 5 to 10 members, each a one-person pedigree, homozygous for the strain's alleles,
except for about 3% missing genotypes and 1% heterozygous errors. The trait has a block effect at
SNP 20 (allele 2 of the strain there adds 0.9) and unit noise.

Written: strains.bed/.bim/.fam (PLINK SNP-major) and strains.snpdef (through
tools/plink_to_parlix.py), strains.def (an untyped marker, the factor STRAIN, the variable Y),
strains.ped, scan.ctl (FLANKING_SNPS 2, SNP_SAMPLING_INCREMENT 3) and zoom.ctl (ZOOM_SNP 39), and
blocks.txt: the trait values and, for every focal SNP of both runs, each person's block by an
independent computation of the rule (a strain's allele is the one most of its homozygous typed
members carry, unknown on a tie or without any; strains with equal allele strings over the
window, unknown a symbol of its own, share a block, the blocks numbered in the order of their
lowest-numbered strain), which tests/peers/strain_scan_reference.R reads.
"""
import os
import random
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "data", "strain_scan")
CONVERT = os.path.join(HERE, "..", "..", "tools", "plink_to_parlix.py")
STRAINS, SNPS, FLANKING, INCREMENT, ZOOM = 12, 40, 2, 3, 39


def simulate(rng):
    founders = [[rng.randint(1, 2) for _ in range(SNPS)] for _ in range(3)]
    haplotypes = []
    for _ in range(STRAINS):
        f = rng.randrange(3)
        h = []
        for j in range(SNPS):
            if j > 0 and rng.random() < 0.15:
                f = rng.randrange(3)
            h.append(founders[f][j])
        haplotypes.append(h)
    persons = []  # (name, strain index, codes, y)
    number = 0
    for s in range(STRAINS):
        for _ in range(rng.randint(5, 10)):
            number += 1
            codes = []
            for j in range(SNPS):
                u = rng.random()
                if u < 0.03:
                    codes.append(None)
                elif u < 0.04:
                    codes.append(1)
                else:
                    codes.append(0 if haplotypes[s][j] == 1 else 2)
            y = 10.0 + (0.9 if haplotypes[s][19] == 2 else 0.0) + rng.gauss(0.0, 1.0)
            persons.append(("M%03d" % number, s, codes, round(y, 4)))
    return persons


def write_plink(prefix, persons):
    with open(prefix + ".bim", "w") as f:
        for j in range(SNPS):
            f.write("1 rs%02d 0 %d A G\n" % (j + 1, 1000 * (j + 1)))
    with open(prefix + ".fam", "w") as f:
        for name, _, _, y in persons:
            f.write("%s %s 0 0 1 %.4f\n" % (name, name, y))
    bits = {0: 0b00, 1: 0b10, 2: 0b11, None: 0b01}
    data = bytearray([0x6C, 0x1B, 0x01])
    for j in range(SNPS):
        row = bytearray((len(persons) + 3) // 4)
        for i, person in enumerate(persons):
            row[i // 4] |= bits[person[2][j]] << (2 * (i % 4))
        data += row
    with open(prefix + ".bed", "wb") as f:
        f.write(bytes(data))


def strain_alleles(persons):
    alleles = []
    for s in range(STRAINS):
        row = []
        for j in range(SNPS):
            ones = sum(1 for p in persons if p[1] == s and p[2][j] == 0)
            twos = sum(1 for p in persons if p[1] == s and p[2][j] == 2)
            row.append(1 if ones > twos else 2 if twos > ones else 0)
        alleles.append(row)
    return alleles


def blocks(alleles, focal):
    lo, hi = max(focal - FLANKING, 1), min(focal + FLANKING, SNPS)
    seen = {}
    out = []
    for s in range(STRAINS):
        key = tuple(alleles[s][lo - 1:hi])
        if key not in seen:
            seen[key] = len(seen) + 1
        out.append(seen[key])
    return out


def main():
    rng = random.Random(20261215)
    persons = simulate(rng)
    os.makedirs(OUT, exist_ok=True)
    prefix = os.path.join(OUT, "strains")
    write_plink(prefix, persons)
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run(["python3", CONVERT, prefix, os.path.join(tmp, "converted")], check=True,
                       stdout=subprocess.DEVNULL)
        with open(os.path.join(tmp, "converted.snpdef")) as src, open(prefix + ".snpdef", "w") as dst:
            dst.write(src.read())
    with open(os.path.join(OUT, "strains.def"), "w") as f:
        f.write("! The strain panel (tests/peers/strain_scan_fixture.py): an untyped marker, the strains, the trait.\n")
        f.write("M1 1 2 0\n1 0.5\n2 0.5\n[FACTORS]\nSTRAIN %d\n" % STRAINS)
        f.write("".join("ST%02d\n" % (s + 1) for s in range(STRAINS)))
        f.write("[VARIABLES]\nY\n")
    with open(os.path.join(OUT, "strains.ped"), "w") as f:
        f.write("! pedigree person father mother sex twin M1 STRAIN Y\n")
        for name, s, _, y in persons:
            f.write("%s %s . . M . . ST%02d %.4f\n" % (name, name, s + 1, y))
    common = ["OPTION                    = 20", "MODEL                     = 1", "VERBOSE                   = NO",
              "LOCUS_FILE                = strains.def", "PEDIGREE_FILE             = strains.ped",
              "SNP_DEF_FILE              = strains.snpdef", "SNP_DATA_FILE             = strains.bed",
              "INBRED_STRAIN_ASSOCIATION = YES", "POPULATION_FACTOR         = STRAIN",
              "COVARIANCE_CLASS          = ENVIRONMENTAL", "TRAIT                     = Y, GRAND",
              "FLANKING_SNPS             = %d" % FLANKING]
    with open(os.path.join(OUT, "scan.ctl"), "w") as f:
        f.write("! Every third SNP of the panel as focal SNP.\n")
        f.write("\n".join(common + ["SNP_SAMPLING_INCREMENT    = %d" % INCREMENT, "OUTPUT_FILE               = scan.out",
                                    "SUMMARY_FILE              = scan.sum"]) + "\n")
    with open(os.path.join(OUT, "zoom.ctl"), "w") as f:
        f.write("! The window around SNP %d, clipped at the last SNP.\n" % ZOOM)
        f.write("\n".join(common + ["ZOOM_SNP                  = %d" % ZOOM, "OUTPUT_FILE               = zoom.out",
                                    "SUMMARY_FILE              = zoom.sum"]) + "\n")
    alleles = strain_alleles(persons)
    focal = sorted(set(range(FLANKING + 1, SNPS - FLANKING + 1, INCREMENT)) |
                   set(range(max(1, ZOOM - FLANKING), min(SNPS, ZOOM + FLANKING) + 1)))
    with open(os.path.join(OUT, "blocks.txt"), "w") as f:
        f.write("# y per person, then per focal SNP its name and the block of each person\n")
        f.write("y " + " ".join("%.4f" % p[3] for p in persons) + "\n")
        for c in focal:
            b = blocks(alleles, c)
            f.write("rs%02d " % c + " ".join(str(b[p[1]]) for p in persons) + "\n")
    print("wrote", OUT, len(persons), "persons")


if __name__ == "__main__":
    main()
