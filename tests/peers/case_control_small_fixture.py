#!/usr/bin/python3
"""The small case-control study of the golden runs: tests/data/case_control/small.def, small.ped
(40 unrelated persons) and families.ped (the same persons in eight pedigrees of five).

Loci: H1 (3 alleles) and H2 (2) with ordered genotypes (haplotype mode), G1 (3), G2 (2) and the
X-linked G3 (2) with unordered genotypes (genotype mode), P1 (2 alleles, phenotypes HOM and HET
standing for several genotypes: phenotype mode); factors AFF (labels CONTROL and CASE) and GRP
(EAST and WEST). Cases carry allele 2 of H1, G1 and G2 more often; a few texts are missing.
Run: /usr/bin/python3 tests/peers/case_control_small_fixture.py
"""
import os
import random

data = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "case_control")
rng = random.Random(777)


def allele(f):
    u, s = rng.random(), 0.0
    for a, p in enumerate(f, 1):
        s += p
        if u < s:
            return a
    return len(f)


definition = """! The small case-control study: two loci of ordered genotypes, three of unordered ones (G3
! X-linked), one of phenotypes; the affection factor and a group factor.
H1  1  3  0
1
2
3
H2  1  2  0
A
B
G1  1  3  0
1
2
3
G2  1  2  0
1
2
G3  X  2  0
1
2
P1  1  2  2
1
2
HOM  2
1/1
2/2
HET  1
1/2
[FACTORS]
AFF  2
CONTROL
CASE
GRP  2
EAST
WEST
"""
rows = []
for i in range(1, 41):
    sex = "M" if i % 2 else "F"
    case = rng.random() < 0.5
    shift = 0.25 if case else 0.0
    f3 = [0.5 - shift, 0.3 + shift, 0.2]
    f2 = [0.6 - shift, 0.4 + shift]
    h1 = f"{allele(f3)}|{allele(f3)}"
    h2 = "|".join("AB"[allele([0.5, 0.5]) - 1] for _ in range(2))
    g1 = "/".join(sorted(str(allele(f3)) for _ in range(2)))
    g2 = "/".join(sorted(str(allele(f2)) for _ in range(2)))
    g3 = f"{allele(f2)}/{allele(f2)}"
    if sex == "M":
        a = g3[0]
        g3 = f"{a}/{a}"
    else:
        g3 = "/".join(sorted(g3.split("/")))
    p1 = rng.choice(["HOM", "HET", "HOM", "1/2", "."])
    texts = [h1, h2, g1, g2, g3, p1]
    texts = ["." if rng.random() < 0.05 else t for t in texts]
    affection = "." if i in (7, 23) else ("CASE" if case else "CONTROL")
    group = "EAST" if i <= 18 else "WEST"
    rows.append((f"ID{i:02d}", sex, texts + [affection, "." if i == 31 else group]))

with open(os.path.join(data, "small.def"), "w") as f:
    f.write(definition)
with open(os.path.join(data, "small.ped"), "w") as f:
    f.write("! pedigree person father mother sex twin H1 H2 G1 G2 G3 P1 AFF GRP\n")
    for name, sex, texts in rows:
        f.write(" ".join([f"U{name[2:]}", name, ".", ".", sex, "."] + texts) + "\n")
with open(os.path.join(data, "families.ped"), "w") as f:
    f.write("! pedigree person father mother sex twin H1 H2 G1 G2 G3 P1 AFF GRP\n")
    for k, (name, sex, texts) in enumerate(rows):
        f.write(" ".join([f"FAM{k // 5 + 1}", name, ".", ".", sex, "."] + texts) + "\n")
