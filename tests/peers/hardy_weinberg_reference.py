#!/usr/bin/python3
"""Reference values for the Hardy-Weinberg unit test.

Regenerate from the repository root with
    /usr/bin/python3 tests/peers/hardy_weinberg_reference.py
which writes
  tests/data/regression/hardy_weinberg.tsv  chi-square statistics and scipy p-values from genotype
                                            counts (autosomal and X-linked), tab-separated:
      autosomal  n(-1) n(0) n(+1)                        X  p  maf  minor
      xlinked    f(-1) f(0) f(+1) h(-1) h(0) h(+1)       X  p  maf  minor
      plink      SNP  (counts from plink's GENO column)  X  p  maf  minor
  tests/data/regression/plink_hardy.hwe     the --hardy report of plink1.9 on a small .bed made here
  tests/data/regression/plink_scores.tsv    per SNP of that .bed: the name, then the score of each
                                            person (-1, 0, +1 copies of allele 2 minus 1; 2 missing)
and checks that plink counted the genotypes it was given.
"""
import os
import subprocess
import sys
import tempfile

import numpy as np
from scipy.stats import chi2

OUT = "tests/data/regression"


def maf_minor(q):
    return (q, 2) if q <= 0.5 else (1.0 - q, 1)


def autosomal(n):
    """Statistic, p, maf, minor of counts n = (n(-1), n(0), n(+1)), not monomorphic."""
    n = np.asarray(n, dtype=float)
    total = n.sum()
    q = (n[1] + 2 * n[2]) / (2 * total)
    e = np.array([(1 - q) ** 2, 2 * q * (1 - q), q**2]) * total
    x = float(((n - e) ** 2 / e).sum())
    return (x, float(chi2.sf(x, 1))) + maf_minor(q)


def xlinked(f, h):
    """Females in three genotype classes, males in two allele classes (a male heterozygote
    counts in the male total only); 2 degrees of freedom."""
    f = np.asarray(f, dtype=float)
    h = np.asarray(h, dtype=float)
    nf, nh = f.sum(), h.sum()
    q = (f[1] + 2 * f[2] + h[2]) / (2 * nf + nh)
    ef = np.array([(1 - q) ** 2, 2 * q * (1 - q), q**2]) * nf
    eh = np.array([1 - q, q]) * nh
    x = float(((f - ef) ** 2 / ef).sum() + ((h[[0, 2]] - eh) ** 2 / eh).sum())
    return (x, float(chi2.sf(x, 2))) + maf_minor(q)


def fmt(v):
    return repr(float(v)) if isinstance(v, float) else str(v)


def counts_table(plink_lines):
    lines = ["# Computed by tests/peers/hardy_weinberg_reference.py with scipy %s." % __import__("scipy").__version__]
    for n in [(25, 50, 25), (10, 20, 70), (100, 3, 0), (5, 0, 5), (1, 0, 1), (0, 1, 0), (0, 7, 2),
              (1000, 400, 40), (12, 30, 9), (3, 1, 0), (4000, 10, 3), (60, 10, 30)]:
        lines.append("\t".join(["autosomal"] + [str(c) for c in n] + [fmt(v) for v in autosomal(n)]))
    for f, h in [((10, 20, 10), (15, 0, 25)), ((30, 5, 1), (20, 0, 3)), ((2, 8, 2), (5, 1, 9)),
                 ((0, 1, 0), (0, 0, 1)), ((50, 40, 10), (70, 0, 30)), ((7, 3, 12), (4, 0, 2))]:
        lines.append("\t".join(["xlinked"] + [str(c) for c in f + h] + [fmt(v) for v in xlinked(f, h)]))
    lines += plink_lines
    with open(os.path.join(OUT, "hardy_weinberg.tsv"), "w") as out:
        out.write("\n".join(lines) + "\n")


def plink_set():
    rng = np.random.default_rng(20240518)
    people, snps = 60, 8
    freqs = [0.5, 0.1, 0.3, 0.02, 0.7, 0.45, 0.9, 0.2]
    geno = np.empty((snps, people), dtype=int)  # copies of allele 2 (the second .bim allele); 3 missing
    for s, q in enumerate(freqs):
        g = rng.binomial(2, q, people)
        if s == 5:  # excess of heterozygotes
            g = np.where(rng.random(people) < 0.5, 1, g)
        g[rng.random(people) < 0.08] = 3
        geno[s] = g
    plink_code = {0: 0, 1: 2, 2: 3, 3: 1}  # 2-bit .bed codes: hom A1, het, hom A2, missing
    with tempfile.TemporaryDirectory() as tmp:
        base = os.path.join(tmp, "d")
        with open(base + ".fam", "w") as fam:
            for i in range(people):
                fam.write("F%d P%d 0 0 %d -9\n" % (i + 1, i + 1, 1 + i % 2))
        with open(base + ".bim", "w") as bim:
            for s in range(snps):
                bim.write("1 rs%d 0 %d A G\n" % (s + 1, 1000 * (s + 1)))
        with open(base + ".bed", "wb") as bed:
            bed.write(bytes([0x6C, 0x1B, 0x01]))
            for s in range(snps):
                row = bytearray((people + 3) // 4)
                for i in range(people):
                    row[i // 4] |= plink_code[geno[s, i]] << (2 * (i % 4))
                bed.write(bytes(row))
        subprocess.run(["plink1.9", "--bfile", base, "--keep-allele-order", "--hardy", "--out", base],
                       check=True, stdout=subprocess.DEVNULL)
        with open(base + ".hwe") as f:
            report = f.read()
    with open(os.path.join(OUT, "plink_hardy.hwe"), "w") as out:
        out.write(report)
    # plink counted what was written: GENO is A1A1/A1A2/A2A2 with A1 the first .bim allele.
    lines = []
    for s, line in enumerate(report.splitlines()[1:]):
        name, geno_field = line.split()[1], line.split()[5]
        expected = "/".join(str(int((geno[s] == c).sum())) for c in (0, 1, 2))
        if geno_field != expected:
            sys.exit("plink counted %s for rs%d, expected %s" % (geno_field, s + 1, expected))
        counts = [int(c) for c in geno_field.split("/")]
        lines.append("\t".join(["plink", name] + [fmt(v) for v in autosomal(counts)]))
    with open(os.path.join(OUT, "plink_scores.tsv"), "w") as out:
        for s in range(snps):
            scores = [str(c - 1) if c < 3 else "2" for c in geno[s]]
            out.write("\t".join(["rs%d" % (s + 1)] + scores) + "\n")
    return lines


if __name__ == "__main__":
    counts_table(plink_set())
