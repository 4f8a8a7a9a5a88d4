#!/usr/bin/python3
"""The independent maxima of tests/data/near_copies_predictors, and the SNPs of its option 29 study.

Each study holds a trait that copies others once a covariate X of its model, or of theirs, is taken
out (README.md there). Their maxima come from tests/peers/frame_maximum.py, which moves the values
into a frame where the copy is what it adds beyond X, in exact rational arithmetic, into
reference.txt:
  STUDY loglik VALUE
  STUDY G|E lower triangle of the covariances (traits in the order of --traits)
(an unrelated study: E, the sum G + E, as a fit with ENVIRONMENTAL alone has it).

It also writes covariate_in_relation_families.snpdef and .bed: 30 unlinked SNPs dropped through
the families (each founder's alleles from the SNP's frequency, 0.1 to 0.5, each child one allele
of each parent at random; fixed seed), every person typed, in the order of the pedigree file; and
scores.txt, the score tests of each SNP at that study's null maximum (frame_maximum.py --snps),
lines "SNP X2 P" of its joint test on both traits, then X2 P of its test on Y1 alone and on Y2
alone.

  /usr/bin/python3 tests/peers/near_copies_predictors_fixture.py tests/data/near_copies_predictors
"""
import os
import random
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from near_copies_fixture import reference  # noqa: E402

STUDIES = [
    # (file, trait columns, covariate, unrelated)
    ("covariate_in_relation_families.ped", [8, 9], "7@2", False),
    ("covariate_in_relation_unrelated.ped", [8, 9], "7@2", True),
    ("covariate_exact_to_digits.ped", [8, 9], "7@2", True),
    ("three_traits_covariate.ped", [8, 9, 10], "7@3", False),
]


def write_snps(folder, name, snps=30, seed=139):
    rng = random.Random(seed)
    rows = [line.split() for line in open(os.path.join(folder, name + ".ped")) if line.strip()]
    with open(os.path.join(folder, name + ".snpdef"), "w") as f:
        f.write("    2.40  = FILE FORMAT VERSION NUMBER.\n%8d  = NUMBER OF SNPS LISTED HERE.\n" % snps)
        for s in range(snps):
            f.write("SNP%-13d %-14d %8d A    G   \n" % (s + 1, s % 22 + 1, 1000 * (s + 1)))
    codes = {0: 0b00, 1: 0b10, 2: 0b11}  # copies of allele 2: homozygous 1, heterozygous, homozygous 2
    data = bytearray([0x6C, 0x1B, 0x01])
    for _ in range(snps):
        p = rng.uniform(0.1, 0.5)
        alleles = {}
        genotypes = []
        for w in rows:
            key = (w[0], w[1])
            if w[2] == ".":
                pair = tuple(int(rng.random() < p) for _ in range(2))
            else:
                pair = (rng.choice(alleles[(w[0], w[2])]), rng.choice(alleles[(w[0], w[3])]))
            alleles[key] = pair
            genotypes.append(codes[sum(pair)])
        for first in range(0, len(genotypes), 4):
            byte = 0
            for k, g in enumerate(genotypes[first:first + 4]):
                byte |= g << (2 * k)
            data.append(byte)
    open(os.path.join(folder, name + ".bed"), "wb").write(bytes(data))


def main():
    folder = sys.argv[1]
    rows = []
    for name, columns, covariate, unrelated in STUDIES:
        rows += reference(folder, name, columns, unrelated, ["--covariates", covariate])
    open(os.path.join(folder, "reference.txt"), "w").write("\n".join(rows) + "\n")
    write_snps(folder, "covariate_in_relation_families")
    text = subprocess.run([sys.executable, os.path.join(HERE, "frame_maximum.py"),
                           os.path.join(folder, "covariate_in_relation_families.ped"), "--traits", "8", "9", "--grand",
                           "--covariates", "7@2", "--snps", os.path.join(folder, "covariate_in_relation_families.bed")],
                          check=True, capture_output=True, text=True).stdout
    scores = [" ".join(line.split()[1:]) for line in text.splitlines() if line.startswith("score")]
    open(os.path.join(folder, "scores.txt"), "w").write("\n".join(scores) + "\n")


if __name__ == "__main__":
    main()
