#!/usr/bin/env python3
"""Writes a PLINK study as a user brings it: binary genotypes, phenotype, covariate and twins files.

    plink_family_study.py OUT_PREFIX [--seed S]

plink1.9 --simulate draws 200 unrelated persons (100 cases, 100 controls) at 300 SNPs, 10 of them
associated. The first 48 of them become the founders of 24 made-up families (father and mother
from the study, their sex set to 1 and 2); each family gets two children whose genotypes are
dropped from the parents' (every child takes one allele of each parent at random), and in the
families 1, 5, 9, ... a third child, the MZ co-twin of the second, with the second child's
genotypes. The other 152 persons stay unrelated. Persons without any call: the fathers of the
families 1, 4, 7, ... (their children keep them as parents) and the last unrelated person.
The .fam phenotype is PLINK's affection status (children at random); sex unknown (0) for the
unrelated persons is set at random, so the study needs no --unknown-sex-as.

Files written:
  OUT_PREFIX.bed/.bim/.fam  the study, families first, each family's lines together;
  OUT_PREFIX.pheno          FID IID Q AGE: a quantitative trait Q (1.5 x the copies of allele 2 at
                            the first associated SNP plus normal noise, NA for every 10th person)
                            and an age; two lines for persons not in the .fam;
  OUT_PREFIX.covar          FID IID PC1 PC2: normal values, -9 for every 7th person;
  OUT_PREFIX.twins          one line per twin pair: FID IID1 IID2.
The same seed gives the same files (plink1.9 --seed as well).
"""
import argparse
import random
import subprocess

SIMULATION = "290 null 0.05 0.5 1 1\n10 assoc 0.1 0.5 1.6 mult\n"
FAMILIES = 24
NO_CALL = 1


def plink(*args):
    subprocess.run(["plink1.9", *args], check=True, stdout=subprocess.DEVNULL)


def read_bed(prefix, persons, snps):
    block = (persons + 3) // 4
    data = open(prefix + ".bed", "rb").read()[3:]
    return [[(data[s * block + i // 4] >> (2 * (i % 4))) & 3 for s in range(snps)] for i in range(persons)]


def write_bed(path, genotypes):
    persons = len(genotypes)
    block = (persons + 3) // 4
    out = bytearray(b"\x6c\x1b\x01")
    for s in range(len(genotypes[0])):
        codes = bytearray(block)
        for i, g in enumerate(genotypes):
            codes[i // 4] |= g[s] << (2 * (i % 4))
        out += codes
    open(path, "wb").write(out)


# Field code of a genotype as copies of allele 2 (0, 1, 2) and back.
TO_FIELD = {0: 0, 1: 2, 2: 3}
FROM_FIELD = {0: 0, 2: 1, 3: 2}


def child_of(rng, father, mother):
    genotype = []
    for f, m in zip(father, mother):
        if f == NO_CALL or m == NO_CALL:
            genotype.append(NO_CALL)
            continue
        copies = sum(rng.random() < FROM_FIELD[p] / 2 for p in (f, m))
        genotype.append(TO_FIELD[copies])
    return genotype


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--seed", type=int, default=77)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    sim = args.out + "_sim"
    open(sim + ".txt", "w").write(SIMULATION)
    plink("--simulate", sim + ".txt", "--simulate-ncases", "100", "--simulate-ncontrols", "100",
          "--simulate-missing", "0.01", "--seed", str(args.seed), "--make-bed", "--out", sim)
    fam = [line.split() for line in open(sim + ".fam")]
    bim = [line.split() for line in open(sim + ".bim")]
    genotypes = read_bed(sim, len(fam), len(bim))

    rows, out_genotypes, twins = [], [], []
    for f in range(FAMILIES):
        fid = "FAM%02d" % (f + 1)
        father, mother = genotypes[2 * f], genotypes[2 * f + 1]
        if f % 3 == 0:
            father = [NO_CALL] * len(bim)
        rows += [[fid, "D", "0", "0", "1", fam[2 * f][5]], [fid, "M", "0", "0", "2", fam[2 * f + 1][5]]]
        out_genotypes += [father, mother]
        children = [child_of(rng, genotypes[2 * f], genotypes[2 * f + 1]) for _ in range(2)]
        if f % 4 == 0:
            children.append(list(children[1]))
            twins.append("%s C2 C3" % fid)
        for c, child in enumerate(children):
            sex = "2" if c > 0 and f % 4 == 0 else rng.choice("12")
            rows.append([fid, "C%d" % (c + 1), "D", "M", sex, rng.choice("12")])
            out_genotypes.append(child)
    for i in range(2 * FAMILIES, len(fam)):
        rows.append([fam[i][0], fam[i][1], "0", "0", rng.choice("12"), fam[i][5]])
        out_genotypes.append(genotypes[i])
    out_genotypes[-1] = [NO_CALL] * len(bim)

    open(args.out + ".fam", "w").write("".join(" ".join(r) + "\n" for r in rows))
    open(args.out + ".bim", "w").write(open(sim + ".bim").read())
    write_bed(args.out + ".bed", out_genotypes)
    first_assoc = next(s for s, row in enumerate(bim) if row[1].startswith("assoc"))
    pheno = ["FID IID Q AGE"]
    covar = ["FID IID PC1 PC2"]
    for k, (row, g) in enumerate(zip(rows, out_genotypes)):
        copies = FROM_FIELD.get(g[first_assoc], 1)
        q = "NA" if k % 10 == 9 else "%.4f" % (1.5 * copies + rng.gauss(0, 1))
        pheno.append("%s %s %s %d" % (row[0], row[1], q, rng.randint(20, 70)))
        pcs = ["-9" if k % 7 == 6 else "%.4f" % rng.gauss(0, 1) for _ in range(2)]
        covar.append("%s %s %s" % (row[0], row[1], " ".join(pcs)))
    pheno += ["NOFAM X1 1.0 30", "NOFAM X2 2.0 40"]
    open(args.out + ".pheno", "w").write("\n".join(pheno) + "\n")
    open(args.out + ".covar", "w").write("\n".join(covar) + "\n")
    open(args.out + ".twins", "w").write("\n".join(twins) + "\n")


if __name__ == "__main__":
    main()
