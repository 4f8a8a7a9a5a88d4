#!/usr/bin/python3
"""Gene-dropping fixture of the pedigree GWAS: families, SNP genotypes and a quantitative trait.

    tests/peers/ped_gwas_fixture.py OUT_DIR [--nuclear N] [--three-generation N] [--snps N]
                                    [--seed S] [--causal SNP:EFFECT ...] [--missing RATE]
                                    [--untyped N] [--second-trait SNP:EFFECT ...]
                                    [--groups NAME:FIRST-LAST ...]
                                    [--households VARIANCE] [--singletons]

Families: N nuclear families (two founders and three children) and N three-generation families
(two grandparents; two children, each with a founder spouse; two grandchildren per couple). SNPs
are unlinked: each founder draws its two alleles from the SNP's frequency of allele 2 (uniform
on 0.05..0.5), and each child takes one allele of each parent at random. A share `--missing` of
the genotypes is then blanked, and `--untyped` founders of the three-generation families are not
typed at all. The trait is y = 10 + 0.5 sex + a + e (sex +1 male, -1 female) plus the effects of
the causal SNPs per copy of allele 2, with the additive values a dropped down the pedigree
(founders N(0, 2), a child the mean of its parents plus N(0, 1)), so that their covariance is
2 x 2 x kinship, and e ~ N(0, 3) independent.

With --second-trait, a second trait correlated with the first is added (the first trait and every
other file stay as they are; its draws come from a stream of their own, seeded with S + 1):
TRAIT2 = 5 - 0.3 sex + 0.6 a + a2 + 0.5 e + e2 plus the given effects per copy of allele 2, with
a2 dropped like a (founders N(0, 1), a child the mean of its parents plus N(0, 0.5)) and
e2 ~ N(0, 2) independent; genetic covariance 2 kinship [[2, 1.2], [1.2, 1.72]], residual
covariance [[3, 1.5], [1.5, 2.75]].
--groups names SNP sets: SNPs FIRST..LAST (1-based) get GROUP=NAME in ped.snpdef. --households
adds a household effect h ~ N(0, VARIANCE) per household, drawn from a second stream (seed + 1)
so that the other draws stay as they were, and the factor HOUSE (H0 the founders of a family,
H1 and H2 the two couples of a three-generation family with their children) to ped.ped and
ped.def, for the class HOUSEHOLD with GROUP_FACTOR = HOUSE. --singletons also writes
singletons.ped: the typed persons of ped.ped, in its order, each alone in a pedigree U001,
U002, ... without parents (their slots in ped.bed stay as they are).

Writes, in OUT_DIR:
  ped.bed/.bim/.fam        the typed persons in PLINK's SNP-major layout; the .fam keeps the
                           parents (an untyped parent is named without a line of its own) and
                           holds the trait; .bim allele 1 is allele 1 of the simulation;
  ped_complete.bed         the same genotypes before any was blanked;
  ped.ped, ped.def,        our pedigree, locus definition and SNP definition files, made from
  ped.snpdef               ped.bed/.bim/.fam by tools/plink_to_parlix.py (untyped parents added
                           as founders, the factor TYPED marking the typed persons);
  kin.txt                  2 x kinship of the typed persons in .fam order (tab-separated);
  covar.txt                the intercept and sex (+1 male, -1 female) per typed person;
  ped2.fam, ped2.ped,      with --second-trait: the .fam with both traits (columns 6 and 7), our
  ped2.def                 pedigree file with TRAIT2 after TRAIT (missing for the untyped
                           parents) and the definition file declaring both.
Standard-library Python 3 only (plus the converter).
Run: /usr/bin/python3 tests/peers/ped_gwas_fixture.py tests/data/ped_gwas
"""
import argparse
import os
import random
import subprocess
import sys
from fractions import Fraction

HERE = os.path.dirname(os.path.abspath(__file__))
CONVERTER = os.path.join(HERE, "..", "..", "tools", "plink_to_parlix.py")


def families(nuclear, three_generation):
    """Persons as (family, name, father, mother, sex) with parents before children."""
    persons = []
    for f in range(1, nuclear + 1):
        fam = "N%03d" % f
        persons += [(fam, "FA", None, None, "M"), (fam, "MO", None, None, "F")]
        for c in range(1, 4):
            persons.append((fam, "C%d" % c, "FA", "MO", "M" if c % 2 else "F"))
    for f in range(1, three_generation + 1):
        fam = "T%03d" % f
        persons += [(fam, "GF", None, None, "M"), (fam, "GM", None, None, "F"),
                    (fam, "S1", "GF", "GM", "M"), (fam, "W1", None, None, "F"),
                    (fam, "D2", "GF", "GM", "F"), (fam, "H2", None, None, "M")]
        persons += [(fam, "K11", "S1", "W1", "M"), (fam, "K12", "S1", "W1", "F"),
                    (fam, "K21", "H2", "D2", "F"), (fam, "K22", "H2", "D2", "M")]
    return persons


def twice_kinship(persons):
    """2 x kinship of every pair within a family (exact), keyed by (family, a, b)."""
    k = {}
    by_family = {}
    for p in persons:
        by_family.setdefault(p[0], []).append(p)
    for fam, rows in by_family.items():
        names = [r[1] for r in rows]
        phi = {}
        for j, r in enumerate(rows):
            fa, mo = r[2], r[3]
            phi[(r[1], r[1])] = Fraction(1, 2) if fa is None else Fraction(1, 2) * (1 + phi[(fa, mo)])
            for i in range(j):
                other = names[i]
                v = Fraction(0) if fa is None else Fraction(1, 2) * (phi[(other, fa)] + phi[(other, mo)])
                phi[(other, r[1])] = phi[(r[1], other)] = v
        for (a, b), v in phi.items():
            k[(fam, a, b)] = 2 * v
    return k


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--nuclear", type=int, default=40)
    ap.add_argument("--three-generation", type=int, default=40)
    ap.add_argument("--snps", type=int, default=500)
    ap.add_argument("--seed", type=int, default=20261215)
    ap.add_argument("--causal", nargs="*", default=[])
    ap.add_argument("--missing", type=float, default=0.02)
    ap.add_argument("--untyped", type=int, default=8)
    ap.add_argument("--second-trait", nargs="*", default=None)
    ap.add_argument("--groups", nargs="*", default=[])
    ap.add_argument("--households", type=float, default=0.0)
    ap.add_argument("--singletons", action="store_true")
    a = ap.parse_args()
    rng = random.Random(a.seed)
    os.makedirs(a.out, exist_ok=True)

    persons = families(a.nuclear, a.three_generation)
    index = {(p[0], p[1]): i for i, p in enumerate(persons)}
    freq = [rng.uniform(0.05, 0.5) for _ in range(a.snps)]
    # Alleles 0 (allele 1) or 1 (allele 2); genotype = copies of allele 2.
    genotype = []
    for s in range(a.snps):
        alleles = []
        for fam, name, fa, mo, sex in persons:
            if fa is None:
                alleles.append((int(rng.random() < freq[s]), int(rng.random() < freq[s])))
            else:
                f = alleles[index[(fam, fa)]]
                m = alleles[index[(fam, mo)]]
                alleles.append((f[rng.randrange(2)], m[rng.randrange(2)]))
        genotype.append([x + y for x, y in alleles])

    additive = []
    for fam, name, fa, mo, sex in persons:
        if fa is None:
            additive.append(rng.gauss(0.0, 2.0 ** 0.5))
        else:
            additive.append(0.5 * (additive[index[(fam, fa)]] + additive[index[(fam, mo)]]) + rng.gauss(0.0, 1.0))
    causal = [(int(c.split(":")[0]), float(c.split(":")[1])) for c in a.causal]
    trait = []
    residual = []
    for i, (fam, name, fa, mo, sex) in enumerate(persons):
        residual.append(rng.gauss(0.0, 3.0 ** 0.5))
        y = 10.0 + 0.5 * (1 if sex == "M" else -1) + additive[i] + residual[i]
        for snp, effect in causal:
            y += effect * genotype[snp - 1][i]
        trait.append(y)
    house = [household(p) for p in persons]
    if a.households > 0.0:
        house_rng = random.Random(a.seed + 1)
        effect = {}
        for i, p in enumerate(persons):
            key = (p[0], house[i])
            if key not in effect:
                effect[key] = house_rng.gauss(0.0, a.households ** 0.5)
            trait[i] += effect[key]

    founders3 = [i for i, p in enumerate(persons) if p[0].startswith("T") and p[2] is None]
    untyped = set(rng.sample(founders3, min(a.untyped, len(founders3))))
    typed = [i for i in range(len(persons)) if i not in untyped]
    observed = [[g for g in column] for column in genotype]
    for column in observed:
        for i in typed:
            if rng.random() < a.missing:
                column[i] = None

    def write_bed(path, columns):
        plink_pair = {0: 0b00, 1: 0b10, 2: 0b11, None: 0b01}
        with open(path, "wb") as out:
            out.write(bytes([0x6C, 0x1B, 0x01]))
            for column in columns:
                row = bytearray((len(typed) + 3) // 4)
                for t, i in enumerate(typed):
                    row[t // 4] |= plink_pair[column[i]] << (2 * (t % 4))
                out.write(bytes(row))

    write_bed(os.path.join(a.out, "ped.bed"), observed)
    write_bed(os.path.join(a.out, "ped_complete.bed"), genotype)
    with open(os.path.join(a.out, "ped.bim"), "w") as out:
        for s in range(a.snps):
            out.write("%d\tSNP%d\t0\t%d\tA\tG\n" % (s % 22 + 1, s + 1, 1000 * (s + 1)))
    with open(os.path.join(a.out, "ped.fam"), "w") as out:
        for i in typed:
            fam, name, fa, mo, sex = persons[i]
            out.write("%s %s %s %s %d %.6f\n" % (fam, name, fa or 0, mo or 0, 1 if sex == "M" else 2, trait[i]))

    k = twice_kinship(persons)
    with open(os.path.join(a.out, "kin.txt"), "w") as out:
        for i in typed:
            row = []
            for j in typed:
                same = persons[i][0] == persons[j][0]
                row.append("%.10g" % float(k[(persons[i][0], persons[i][1], persons[j][1])]) if same else "0")
            out.write("\t".join(row) + "\n")
    with open(os.path.join(a.out, "covar.txt"), "w") as out:
        for i in typed:
            out.write("1\t%d\n" % (1 if persons[i][4] == "M" else -1))

    subprocess.run([sys.executable, CONVERTER, os.path.join(a.out, "ped"), os.path.join(a.out, "ped"),
                    "--overwrite"],
                   check=True)
    if a.groups:
        add_groups(os.path.join(a.out, "ped.snpdef"), a.groups)
    if a.households > 0.0:
        add_households(a.out, {(p[0], p[1]): house[i] for i, p in enumerate(persons)})
    if a.singletons:
        write_singletons(a.out)
    if a.second_trait is not None:
        write_second_trait(a, persons, index, genotype, additive, residual, typed)


def write_second_trait(a, persons, index, genotype, additive, residual, typed):
    """TRAIT2 (see the module text) into ped2.fam, ped2.ped and ped2.def."""
    rng = random.Random(a.seed + 1)
    additive2 = []
    for fam, name, fa, mo, sex in persons:
        if fa is None:
            additive2.append(rng.gauss(0.0, 1.0))
        else:
            additive2.append(0.5 * (additive2[index[(fam, fa)]] + additive2[index[(fam, mo)]]) + rng.gauss(0.0, 0.5 ** 0.5))
    causal = [(int(c.split(":")[0]), float(c.split(":")[1])) for c in a.second_trait]
    trait2 = {}
    for i, (fam, name, fa, mo, sex) in enumerate(persons):
        y = 5.0 - 0.3 * (1 if sex == "M" else -1) + 0.6 * additive[i] + additive2[i] + 0.5 * residual[i]
        y += rng.gauss(0.0, 2.0 ** 0.5)
        for snp, effect in causal:
            y += effect * genotype[snp - 1][i]
        trait2[(fam, name)] = y
    with open(os.path.join(a.out, "ped.fam")) as src, open(os.path.join(a.out, "ped2.fam"), "w") as out:
        for line in src:
            fam, name = line.split()[:2]
            out.write("%s %.6f\n" % (line.rstrip("\n"), trait2[(fam, name)]))
    with open(os.path.join(a.out, "ped.ped")) as src, open(os.path.join(a.out, "ped2.ped"), "w") as out:
        for line in src:
            fam, name = line.split()[:2]
            typed_person = (fam, name) in trait2 and index[(fam, name)] in typed
            out.write("%s %s\n" % (line.rstrip("\n"), "%.6f" % trait2[(fam, name)] if typed_person else "."))
    with open(os.path.join(a.out, "ped.def")) as src, open(os.path.join(a.out, "ped2.def"), "w") as out:
        out.write(src.read().rstrip("\n") + "\nTRAIT2\n")


def household(person):
    """H0 for the founder couple of a family and its children, H1 and H2 for the two younger
    couples of a three-generation family with their children."""
    fam, name = person[0], person[1]
    if fam.startswith("T") and name not in ("GF", "GM"):
        return "H1" if name in ("S1", "W1", "K11", "K12") else "H2"
    return "H0"


def add_groups(snpdef, groups):
    """Appends GROUP=NAME to the lines of the SNPs of each group."""
    with open(snpdef) as f:
        lines = f.read().splitlines()
    for g in groups:
        name, span = g.split(":")
        first, last = (int(x) for x in span.split("-"))
        for snp in range(first, last + 1):
            lines[1 + snp] = lines[1 + snp].rstrip() + " GROUP=" + name
    with open(snpdef, "w") as f:
        f.write("\n".join(lines) + "\n")


def write_singletons(out):
    """singletons.ped: every typed person of ped.ped alone in its own pedigree."""
    with open(os.path.join(out, "ped.ped")) as f:
        lines = [line.split() for line in f.read().splitlines()]
    with open(os.path.join(out, "singletons.ped"), "w") as f:
        k = 0
        for fields in lines:
            if fields[6] != "YES":
                continue
            k += 1
            fields[0], fields[2], fields[3] = "U%03d" % k, ".", "."
            f.write(" ".join(fields) + "\n")


def add_households(out, house):
    """Adds the factor HOUSE after TYPED in ped.def and ped.ped."""
    path = os.path.join(out, "ped.def")
    with open(path) as f:
        text = f.read()
    with open(path, "w") as f:
        f.write(text.replace("[VARIABLES]", "HOUSE 3\nH0\nH1\nH2\n[VARIABLES]"))
    path = os.path.join(out, "ped.ped")
    with open(path) as f:
        lines = f.read().splitlines()
    with open(path, "w") as f:
        for line in lines:
            fields = line.split()
            fields.insert(7, house[(fields[0], fields[1])])
            f.write(" ".join(fields) + "\n")


if __name__ == "__main__":
    main()
