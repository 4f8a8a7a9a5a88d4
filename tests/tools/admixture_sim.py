#!/usr/bin/env python3
"""Writes an admixture study: population allele frequencies, persons of known ancestry
proportions, their genotypes, and our definition and pedigree files.

    admixture_sim.py OUT_PREFIX [--loci L] [--persons N] [--known K] [--trios T] [--seed S]

Populations EUR, AFR and ASN draw their allele frequencies at L unlinked biallelic loci (default
1,000; alleles 1 and 2) from the Balding-Nichols model with Fst 0.1 around an ancestral frequency
uniform on (0.1, 0.9). N unrelated persons (default 150) have proportions q drawn from a
Dirichlet(0.5, 0.5, 0.5) distribution; K more (default 15) belong wholly to one population and
carry its name in the population column; T trios (default 5) have parents like the unrelated
persons and a child with the average of their proportions (its genotypes dropped from theirs).
Each allele copy of a founder comes from population e with probability q_e and is allele 2 with
that population's frequency. About 1% of the genotypes are missing.

Files:
  OUT_PREFIX.def    loci with one allele-1 and one allele-2 frequency per population, then the
                    factor POP with its three categories;
  OUT_PREFIX.ped    list-directed pedigree lines "PED PERSON FATHER MOTHER SEX TWIN G1 .. GL POP"
                    ("." for no parent, no twin, a missing genotype or no population);
  OUT_PREFIX.truth  "PED PERSON q_EUR q_AFR q_ASN KNOWN" per person (KNOWN 1 when the population
                    column names it).
Only Python's own random module is used, so the same seed gives the same files everywhere.
"""
import argparse
import random

POPULATIONS = ["EUR", "AFR", "ASN"]
FST = 0.1


def dirichlet(rng, alpha):
    g = [rng.gammavariate(a, 1.0) for a in alpha]
    s = sum(g)
    return [x / s for x in g]


def founder_genotypes(rng, q, freq):
    """Allele-2 copies per locus (0, 1, 2), each copy from a population drawn by q."""
    out = []
    for f in freq:
        count = 0
        for _ in range(2):
            e = rng.choices(range(len(q)), weights=q)[0]
            count += rng.random() < f[e]
        out.append(count)
    return out


def transmit(rng, genotype):
    """One allele (0 or 1 = allele 2) transmitted from a genotype of allele-2 copies."""
    return 1 if genotype == 2 else 0 if genotype == 0 else rng.randint(0, 1)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--loci", type=int, default=1000)
    ap.add_argument("--persons", type=int, default=150)
    ap.add_argument("--known", type=int, default=15)
    ap.add_argument("--trios", type=int, default=5)
    ap.add_argument("--seed", type=int, default=20240620)
    args = ap.parse_args()
    rng = random.Random(args.seed)

    freq = []  # per locus, allele-2 frequency per population
    for _ in range(args.loci):
        p = rng.uniform(0.1, 0.9)
        a, b = p * (1 - FST) / FST, (1 - p) * (1 - FST) / FST
        freq.append([min(max(rng.betavariate(a, b), 0.001), 0.999) for _ in POPULATIONS])

    people = []  # (ped, person, father, mother, sex, population text, q, known, genotypes)
    for k in range(args.persons):
        q = dirichlet(rng, [0.5] * 3)
        people.append(("U%03d" % (k + 1), "P1", None, None, "MF"[k % 2], None, q, 0,
                       founder_genotypes(rng, q, freq)))
    for k in range(args.known):
        e = k % 3
        q = [1.0 if j == e else 0.0 for j in range(3)]
        people.append(("K%03d" % (k + 1), "P1", None, None, "MF"[k % 2], POPULATIONS[e], q, 1,
                       founder_genotypes(rng, q, freq)))
    for t in range(args.trios):
        ped = "T%03d" % (t + 1)
        qd, qm = dirichlet(rng, [0.5] * 3), dirichlet(rng, [0.5] * 3)
        gd, gm = founder_genotypes(rng, qd, freq), founder_genotypes(rng, qm, freq)
        gc = [transmit(rng, d) + transmit(rng, m) for d, m in zip(gd, gm)]
        people += [(ped, "DAD", None, None, "M", None, qd, 0, gd),
                   (ped, "MOM", None, None, "F", None, qm, 0, gm),
                   (ped, "KID", "DAD", "MOM", "MF"[t % 2], None, [(x + y) / 2 for x, y in zip(qd, qm)], 0, gc)]

    with open(args.out + ".def", "w") as f:
        for l, fl in enumerate(freq):
            f.write("M%04d 1 2 0\n" % (l + 1))
            f.write("1 " + " ".join("%.6f" % (1 - x) for x in fl) + "\n")
            f.write("2 " + " ".join("%.6f" % x for x in fl) + "\n")
        f.write("[FACTORS]\nPOP 3\n" + "\n".join(POPULATIONS) + "\n")
    text = {0: "1/1", 1: "1/2", 2: "2/2"}
    with open(args.out + ".ped", "w") as f:
        for ped, person, father, mother, sex, pop, _q, _known, g in people:
            cells = [text[x] if rng.random() >= 0.01 else "." for x in g]
            f.write(" ".join([ped, person, father or ".", mother or ".", sex, "."] + cells + [pop or "."]) + "\n")
    with open(args.out + ".truth", "w") as f:
        for ped, person, _fa, _mo, _sex, _pop, q, known, _g in people:
            f.write("%s %s %s %d\n" % (ped, person, " ".join("%.6f" % x for x in q), known))


if __name__ == "__main__":
    main()
