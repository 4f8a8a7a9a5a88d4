#!/usr/bin/python3
"""The small study of the option-24 lasso interaction runs, in tests/data/snp/option24 (ix.*).

120 persons, 8 SNPs, no missing genotype, and a quantitative trait with a built-in interaction:
    TRAIT = 0.3 + 0.5 g1 + 0.9 g1 g2 + 0.4 g3 + N(0, 1),
with g the genotype score (copies of allele 2 minus 1) of SNPs IX1, IX2 and IX3. The PLINK
fileset ix.bed/.bim/.fam is written here and converted with tools/plink_to_parlix.py; the
trait is appended to every pedigree line as the value of the variable TRAIT (study.def). Also
written: ix.codes, one line per SNP with the code (copies of allele 2) of every person, and
ix.trait, one trait value per person, which tests/peers/option24_interaction_reference.R reads.
Run: /usr/bin/python3 tests/peers/option24_interaction_fixture.py
"""
import os
import random
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "data", "snp", "option24")
CONVERT = os.path.join(HERE, "..", "..", "tools", "plink_to_parlix.py")
PEOPLE = 120
FREQUENCIES = [0.45, 0.4, 0.35, 0.3, 0.5, 0.25, 0.4, 0.3]
FIELD = {0: 0b00, 1: 0b10, 2: 0b11}  # .bed field of 0, 1 and 2 copies of allele 2


def main():
    os.makedirs(OUT, exist_ok=True)
    os.chdir(OUT)
    rng = random.Random(20261215)
    codes = [[sum(rng.random() < f for _ in range(2)) for _ in range(PEOPLE)] for f in FREQUENCIES]
    trait = []
    for i in range(PEOPLE):
        g1, g2, g3 = (codes[s][i] - 1 for s in range(3))
        trait.append(round(0.3 + 0.5 * g1 + 0.9 * g1 * g2 + 0.4 * g3 + rng.gauss(0.0, 1.0), 4))

    per = (PEOPLE + 3) // 4
    data = bytearray(b"\x6c\x1b\x01")
    for row in codes:
        block = bytearray(per)
        for i, c in enumerate(row):
            block[i // 4] |= FIELD[c] << (2 * (i % 4))
        data += block
    open("ix.bed", "wb").write(bytes(data))
    with open("ix.bim", "w") as f:
        for s in range(len(FREQUENCIES)):
            f.write("1 IX%d 0 %d A G\n" % (s + 1, 1000 * (s + 1)))
    with open("ix.fam", "w") as f:
        for i in range(PEOPLE):
            f.write("F%d P%d 0 0 %d -9\n" % (i + 1, i + 1, 1 + i % 2))
    subprocess.run(["/usr/bin/python3", CONVERT, "ix", "ix"], check=True)
    lines = open("ix.ped").read().splitlines()
    with open("ix.ped", "w") as f:
        for line, t in zip(lines, trait):
            f.write("%s %.4f\n" % (line, t))
    open("ix.codes", "w").write("\n".join(" ".join(str(c) for c in row) for row in codes) + "\n")
    open("ix.trait", "w").write("\n".join("%.4f" % t for t in trait) + "\n")
    for ext in (".bim", ".fam"):
        os.remove("ix" + ext)
    open("study.def", "w").write("[VARIABLES]\nTRAIT\n")


if __name__ == "__main__":
    main()
