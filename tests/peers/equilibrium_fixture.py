#!/usr/bin/python3
"""The Hardy-Weinberg peer fixture tests/data/equilibrium/hw.ped and hw.map, and PLINK's exact test
of it.

plink1.9 --simulate draws 1,000 unrelated persons (500 cases, 500 controls, no associated SNP) at
24 biallelic SNPs in Hardy-Weinberg equilibrium: 14 common ones (com_0 ..) and 10 (rare_0 ..) with a minor allele frequency
of 0.003 to 0.03; --recode 12 writes them as a LINKAGE-style .ped. The script then gives five SNPs
(two common, three rare) an excess of homozygotes, turning each heterozygote into a homozygote of
either allele with probability 0.3, and shows about one genotype in a hundred as missing (0 0).
Then, in a scratch folder:
  plink1.9 --file hw --hardy --keep-allele-order  -> hw_hardy.ref: SNP, GENO (the three genotype
                                                     counts) and P of the ALL rows (exact test)
hw.ped, hw.map and hw_hardy.ref are checked in; the test converts hw.ped with
tests/tools/plink_ped_to_linkage.py.

The script also checks that the fixture separates the exact test from a chi-square one: for at
least three SNPs the p-value that orders the genotype tables by the chi-square statistic lies
outside the tolerance 4 sqrt(P (1 - P) / 100000) + 1 / 100000 around PLINK's P.
Run: /usr/bin/python3 tests/peers/equilibrium_fixture.py
"""
import math
import os
import random
import subprocess
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
data = os.path.join(here, "..", "data", "equilibrium")
os.makedirs(data, exist_ok=True)

SIMULATION = """14 com 0.05 0.5 1 1
10 rare 0.003 0.03 1 1
"""
EXCESS = {"com_3", "com_9", "rare_2", "rare_5", "rare_8"}


def plink(*args, cwd):
    subprocess.run(["plink1.9", *args], cwd=cwd, check=True, stdout=subprocess.DEVNULL)


with tempfile.TemporaryDirectory() as tmp:
    open(os.path.join(tmp, "hw.sim"), "w").write(SIMULATION)
    plink("--simulate", "hw.sim", "--simulate-ncases", "500", "--simulate-ncontrols", "500",
          "--simulate-prevalence", "0.05", "--seed", "56", "--make-bed", "--out", "sim", cwd=tmp)
    plink("--bfile", "sim", "--recode", "12", "--out", "sim", cwd=tmp)
    names = [l.split()[1] for l in open(os.path.join(tmp, "sim.map"))]
    rng = random.Random(56)
    lines = []
    for line in open(os.path.join(tmp, "sim.ped")):
        f = line.split()
        for k, name in enumerate(names):
            a = 6 + 2 * k
            if name in EXCESS and f[a] != f[a + 1] and rng.random() < 0.3:
                f[a + 1] = f[a] = rng.choice((f[a], f[a + 1]))
            if rng.random() < 0.01:
                f[a] = f[a + 1] = "0"
        lines.append(" ".join(f))
    open(os.path.join(data, "hw.ped"), "w").write("\n".join(lines) + "\n")
    open(os.path.join(data, "hw.map"), "w").write(open(os.path.join(tmp, "sim.map")).read())

with tempfile.TemporaryDirectory() as tmp:
    for f in ("hw.ped", "hw.map"):
        os.symlink(os.path.join(os.path.abspath(data), f), os.path.join(tmp, f))
    plink("--file", "hw", "--hardy", "--keep-allele-order", "--out", "hw", cwd=tmp)
    rows = [l.split() for l in open(os.path.join(tmp, "hw.hwe")) if l.split()[2:3] == ["ALL"]]

header = "# SNP GENO P of the ALL rows, in .map order, from plink1.9 --hardy (tests/peers/equilibrium_fixture.py)\n"
open(os.path.join(data, "hw_hardy.ref"), "w").write(header + "".join(f"{r[1]} {r[5]} {r[8]}\n" for r in rows))


def levene(n, minor):
    """The probabilities of 0 .. minor heterozygotes among n persons with `minor` copies of an allele."""
    lf = lambda k: math.lgamma(k + 1)
    out = {}
    for het in range(minor % 2, minor + 1, 2):
        hom_minor = (minor - het) // 2
        hom_major = n - het - hom_minor
        if hom_major < 0:
            continue
        out[het] = math.exp(lf(n) - lf(hom_minor) - lf(het) - lf(hom_major) + het * math.log(2)
                            + lf(minor) + lf(2 * n - minor) - lf(2 * n))
    return out


def chi_square_p(counts):
    aa, ab, bb = counts
    n = aa + ab + bb
    minor = 2 * aa + ab
    f = minor / (2 * n)
    def statistic(het):
        hom = (minor - het) // 2
        observed = (hom, het, n - het - hom)
        expected = (n * f * f, 2 * n * f * (1 - f), n * (1 - f) ** 2)
        return sum((o - e) ** 2 / e for o, e in zip(observed, expected) if e > 0)
    table = levene(n, minor)
    s = statistic(ab)
    return min(1.0, sum(p for het, p in table.items() if statistic(het) >= s - 1e-9))


separated = 0
for r in rows:
    P = float(r[8])
    tolerance = 4 * math.sqrt(P * (1 - P) / 100000) + 1 / 100000
    pc = chi_square_p([int(x) for x in r[5].split("/")])
    if abs(pc - P) > tolerance:
        print(r[1], r[5], P, pc)
        separated += 1
print(f"{separated} SNPs whose chi-square ordering falls outside the tolerance")
assert separated >= 3
