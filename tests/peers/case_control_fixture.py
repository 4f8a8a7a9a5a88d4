#!/usr/bin/python3
"""The case-control peer fixture tests/data/case_control/cc.ped and cc.map, and PLINK's exact tests
of it.

plink1.9 --simulate draws 500 cases and 500 controls at 50 SNPs: 30 common null SNPs, 10 rare null
SNPs (minor allele frequency 0.003 to 0.03, so that genotype tables have cells of 0 to 4), 4 common
associated SNPs and 6 rare associated ones; --recode 12 writes them as a LINKAGE-style .ped. About
one genotype in a hundred is then shown missing (0 0). Then, in tests/data/case_control:
  plink1.9 --file cc --model fisher --cell 0   -> cc_geno.ref: SNP and P of the GENO rows (the
                                                  exact 2 x 3 test of the genotype counts)
  plink1.9 --file cc --assoc fisher            -> cc_allelic.ref: SNP and P (the exact allelic test)
Both reference files are checked in; the test converts cc.ped with tests/tools/plink_ped_to_linkage.py.

The script also checks that the fixture separates the Fisher ordering from the chi-square one: for
at least three SNPs the exact p-value that orders the 2 x 3 tables by the chi-square statistic lies
outside the tolerance 4 sqrt(P (1 - P) / 20000) + 1 / 20000 around PLINK's P.
Run: /usr/bin/python3 tests/peers/case_control_fixture.py
"""
import math
import os
import random
import subprocess
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
data = os.path.join(here, "..", "data", "case_control")
os.makedirs(data, exist_ok=True)

SIMULATION = """30 null 0.05 0.5 1 1
10 rare 0.003 0.03 1 1
4 assoc 0.1 0.4 1.6 mult
6 rassoc 0.005 0.04 2.5 mult
"""


def plink(*args, cwd):
    subprocess.run(["plink1.9", *args], cwd=cwd, check=True, stdout=subprocess.DEVNULL)


with tempfile.TemporaryDirectory() as tmp:
    open(os.path.join(tmp, "cc.sim"), "w").write(SIMULATION)
    plink("--simulate", "cc.sim", "--simulate-ncases", "500", "--simulate-ncontrols", "500",
          "--simulate-prevalence", "0.05", "--seed", "25", "--make-bed", "--out", "sim", cwd=tmp)
    plink("--bfile", "sim", "--recode", "12", "--out", "sim", cwd=tmp)
    rng = random.Random(54)
    lines = []
    for line in open(os.path.join(tmp, "sim.ped")):
        f = line.split()
        for k in range(6, len(f), 2):
            if rng.random() < 0.01:
                f[k] = f[k + 1] = "0"
        lines.append(" ".join(f))
    open(os.path.join(data, "cc.ped"), "w").write("\n".join(lines) + "\n")
    open(os.path.join(data, "cc.map"), "w").write(open(os.path.join(tmp, "sim.map")).read())

with tempfile.TemporaryDirectory() as tmp:
    for f in ("cc.ped", "cc.map"):
        os.symlink(os.path.join(os.path.abspath(data), f), os.path.join(tmp, f))
    plink("--file", "cc", "--model", "fisher", "--cell", "0", "--out", "cc", cwd=tmp)
    plink("--file", "cc", "--assoc", "fisher", "--out", "cc", cwd=tmp)
    geno = [l.split() for l in open(os.path.join(tmp, "cc.model")) if l.split()[4:5] == ["GENO"]]
    allelic = [l.split() for l in open(os.path.join(tmp, "cc.assoc.fisher"))][1:]

header = "# SNP P, in .map order, from plink1.9 (tests/peers/case_control_fixture.py)\n"
open(os.path.join(data, "cc_geno.ref"), "w").write(header + "".join(f"{r[1]} {r[7]}\n" for r in geno))
open(os.path.join(data, "cc_allelic.ref"), "w").write(header + "".join(f"{r[1]} {r[7]}\n" for r in allelic))


def exact_p(cases, controls, order):
    """Exact p-value of the 2 x 3 table over every table with its margins, tables at least as extreme
    by `order` (a larger value is more extreme)."""
    n1, n = sum(cases), sum(cases) + sum(controls)
    columns = [a + b for a, b in zip(cases, controls)]
    lf = lambda k: math.lgamma(k + 1)
    log_total = lf(n1) + lf(n - n1) - lf(n)
    def prob(t):
        return math.exp(log_total + sum(lf(c) - lf(a) - lf(c - a) for a, c in zip(t, columns)))
    observed = order(cases, columns, n1, n)
    p = 0.0
    for a in range(0, min(columns[0], n1) + 1):
        for b in range(0, min(columns[1], n1 - a) + 1):
            c = n1 - a - b
            if c < 0 or c > columns[2]:
                continue
            if order((a, b, c), columns, n1, n) >= observed - 1e-9:
                p += prob((a, b, c))
    return min(p, 1.0)


def chi_square(t, columns, n1, n):
    s = 0.0
    for a, c in zip(t, columns):
        for observed, total in ((a, n1), (c - a, n - n1)):
            e = c * total / n
            if e > 0:
                s += (observed - e) ** 2 / e
    return s


separated = 0
for r in geno:
    cases = [int(x) for x in r[5].split("/")]
    controls = [int(x) for x in r[6].split("/")]
    P = float(r[7])
    tolerance = 4 * math.sqrt(P * (1 - P) / 20000) + 1 / 20000
    pc = exact_p(cases, controls, chi_square)
    if abs(pc - P) > tolerance:
        print(r[1], r[5], r[6], P, pc)
        separated += 1
print(f"{separated} SNPs whose chi-square ordering falls outside the tolerance")
assert separated >= 3
