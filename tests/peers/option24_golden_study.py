#!/usr/bin/python3
"""Makes the small study of the option-24 golden runs in tests/data/option24/ (run once; the files
are checked in):

    /usr/bin/python3 tests/peers/option24_golden_study.py tests/data/option24

60 unrelated persons and 40 SNPs: 30 on chromosome 1 (SNP05 acts on BMI, SNP12 on CASE, SNP20
monomorphic, SNP21..SNP23 in the group GENE21), 8 on the X chromosome (males hemizygous), one on
XY (chromosome type Z) and one on chromosome 2; about 3% of the genotypes missing. Each person has a
sex, a DIET factor (LOW, MID, HIGH), AGE, the quantitative trait BMI and the case-control trait
CASE. The .bed file is written in PLINK's SNP-major layout, which is also the program's unphased
binary SNP layout; the .snpdef and the person part of the .ped follow tools/plink_to_parlix.py.
"""
import os
import sys

import numpy as np

N_PERSONS = 60


def snps():
    rows = []
    for k in range(1, 31):
        rows.append(("SNP%02d" % k, "1", 10000 * k + 17, "A", "G"))
    for k in range(31, 39):
        rows.append(("SNP%02d" % k, "X", 2000000 + 5000 * k, "C", "T"))
    rows.append(("SNP39", "XY", 150000, "A", "C"))
    rows.append(("SNP40", "2", 0, "G", "T"))
    return rows


def bed_bytes(codes):
    """PLINK SNP-major bytes of one SNP: code 0/1/2 copies of allele 2, -1 missing."""
    field = {0: 0b00, 1: 0b10, 2: 0b11, -1: 0b01}
    out = bytearray((len(codes) + 3) // 4)
    for i, c in enumerate(codes):
        out[i // 4] |= field[c] << (2 * (i % 4))
    return bytes(out)


def main(folder):
    rng = np.random.default_rng(24)
    male = rng.random(N_PERSONS) < 0.5
    diet = rng.choice(["LOW", "MID", "HIGH"], size=N_PERSONS, p=[0.5, 0.3, 0.2])
    age = np.round(rng.normal(50.0, 10.0, N_PERSONS), 1)

    table = snps()
    genotypes = []
    for name, chrom, _pos, _a1, _a2 in table:
        q = 0.0 if name == "SNP20" else rng.uniform(0.1, 0.5)
        if chrom == "X":
            g = np.where(male, 2 * (rng.random(N_PERSONS) < q), rng.binomial(2, q, N_PERSONS))
        else:
            g = rng.binomial(2, q, N_PERSONS)
        g = g.astype(int)
        g[rng.random(N_PERSONS) < 0.03] = -1
        genotypes.append(g)

    def score(k):
        g = genotypes[k - 1]
        return np.where(g < 0, 0.0, g - 1.0)

    bmi = 25.0 + 1.5 * score(5) - 1.0 * male + 0.05 * (age - 50.0) + rng.normal(0.0, 1.5, N_PERSONS)
    bmi = np.round(bmi, 2)
    risk = -0.2 + 1.2 * score(12) + 0.3 * (diet == "HIGH")
    case = (rng.random(N_PERSONS) < 1.0 / (1.0 + np.exp(-risk))).astype(int)

    with open(os.path.join(folder, "study.bed"), "wb") as out:
        out.write(bytes([0x6C, 0x1B, 0x01]))
        for g in genotypes:
            out.write(bed_bytes(g))
    with open(os.path.join(folder, "study.snpdef"), "w") as out:
        out.write("%8.2f  = FILE FORMAT VERSION NUMBER.\n" % 2.4)
        out.write("%8d  = NUMBER OF SNPS LISTED HERE.\n" % len(table))
        for name, chrom, pos, a1, a2 in table:
            group = " GROUP=GENE21" if name in ("SNP21", "SNP22", "SNP23") else ""
            out.write("%-16s %-8s %10d %-4s %-4s%s\n" % (name, chrom, pos, a1, a2, group))
    with open(os.path.join(folder, "study.def"), "w") as out:
        out.write("! The option-24 golden study: a factor, a covariate and two traits.\n")
        out.write("[FACTORS]\nDIET    0\n[VARIABLES]\nAGE\nBMI\nCASE, 0, 1\n")
    with open(os.path.join(folder, "study.ped"), "w") as out:
        for i in range(N_PERSONS):
            pid = "P%03d" % (i + 1)
            out.write("%-8s %-8s . . %s . %-4s %5.1f %6.2f %d\n"
                      % (pid, pid, "M" if male[i] else "F", diet[i], age[i], bmi[i], case[i]))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
