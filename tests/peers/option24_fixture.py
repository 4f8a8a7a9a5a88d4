#!/usr/bin/python3
"""The PLINK-simulated studies of the option-24 marginal tests, in tests/data/snp/option24.

qt: 300 persons, 200 SNPs, a quantitative trait (plink1.9 --simulate-qt; 20 SNPs with effects);
cc: 140 cases and 160 controls, 200 SNPs (plink1.9 --simulate; 20 SNPs with effects).
About 2% of the genotypes are then blanked (set missing) and each person gets a sex. Each study is
converted with tools/plink_to_parlix.py, the .fam phenotype becoming the variable TRAIT (cases 1,
controls 0) of every pedigree line. Also written: NAME.codes,
one line per SNP with the code of every person (copies of allele 2, "NA" when missing), which
tests/peers/option24_marginal.R reads.
Run: /usr/bin/python3 tests/peers/option24_fixture.py
"""
import os
import random
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "data", "snp", "option24")
CONVERT = os.path.join(HERE, "..", "..", "tools", "plink_to_parlix.py")


def plink(*args):
    subprocess.run(["plink1.9", *args], check=True, stdout=subprocess.DEVNULL)


def blank_and_sex(prefix, rng):
    with open(prefix + "0.fam") as f:
        fam = [line.split() for line in f if line.strip()]
    with open(prefix + "0.bim") as f:
        bim = f.read()
    data = bytearray(open(prefix + "0.bed", "rb").read())
    n = len(fam)
    per = (n + 3) // 4
    snps = (len(data) - 3) // per
    codes = []
    for s in range(snps):
        row = []
        for i in range(n):
            at = 3 + s * per + i // 4
            shift = 2 * (i % 4)
            if rng.random() < 0.02:
                data[at] = (data[at] & ~(3 << shift)) | (1 << shift)
            field = (data[at] >> shift) & 3
            row.append({0: "0", 2: "1", 3: "2", 1: "NA"}[field])
        codes.append(" ".join(row))
    open(prefix + ".bed", "wb").write(bytes(data))
    open(prefix + ".bim", "w").write(bim)
    with open(prefix + ".fam", "w") as f:
        for row in fam:
            row[4] = rng.choice(["1", "2"])
            f.write(" ".join(row) + "\n")
    open(prefix + ".codes", "w").write("\n".join(codes) + "\n")


def main():
    os.chdir(OUT)
    rng = random.Random(20261214)
    open("qt.sim", "w").write("180 null 0.05 0.5 0.0 0.0\n20 qtl 0.1 0.5 0.02 0.01\n")
    open("cc.sim", "w").write("180 null 0.05 0.5 1.0 1.0\n20 disease 0.1 0.5 1.5 mult\n")
    plink("--simulate-qt", "qt.sim", "--simulate-n", "300", "--seed", "11", "--make-bed", "--out", "qt0")
    plink("--simulate", "cc.sim", "--simulate-ncases", "140", "--simulate-ncontrols", "160", "--seed", "12",
          "--make-bed", "--out", "cc0")
    for name in ("qt", "cc"):
        blank_and_sex(name, rng)
        subprocess.run(["/usr/bin/python3", CONVERT, name, name, "--trait-name", "TRAIT"], check=True)
        for ext in ("0.bed", "0.bim", "0.fam", "0.log", "0.simfreq", "0-temporary.simfreq", "0.nosex", ".sim"):
            if os.path.exists(name + ext):
                os.remove(name + ext)
    open("study.def", "w").write("[VARIABLES]\nTRAIT\n")


if __name__ == "__main__":
    main()
