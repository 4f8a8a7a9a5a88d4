#!/usr/bin/env python3
"""Reference for the most probable genotypes of ambiguous phenotypes after gene counting.

Regenerate (from the repository root; needs python3-numpy and python3-scipy):
    /usr/bin/python3 tests/peers/resolve_phenotypes_reference.py

Writes into tests/data/gene_counting/:
- abo.def, abo.ped: an ABO-like locus (alleles A, B, O; phenotypes A = {A/A, A/O}, B = {B/B, B/O},
  AB = {A/B}, O = {O/O}) and a codominant marker D1, both without allele frequencies, typed in
  unrelated persons of two populations (factor POP), with a quantitative variable Y;
- abo_resolution.txt: per population the maximum-likelihood allele frequencies of the ABO locus
  and, for the ambiguous phenotypes A and B, the most probable genotype with its probability.

The frequencies maximise the multinomial likelihood of the phenotype counts under Hardy-Weinberg
directly (scipy, BFGS on softmax coordinates), not by gene counting. The probability of a genotype
given the phenotype is its Hardy-Weinberg frequency (2 p q for a heterozygote) over the sum of
those of the phenotype's genotypes.
"""
import os

import numpy as np
from scipy.optimize import minimize

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = os.path.join(ROOT, "tests", "data", "gene_counting")

# Phenotype counts of the ABO locus and genotype counts of D1 per population.
ABO_COUNTS = {"P1": {"A": 21, "B": 8, "AB": 3, "O": 28}, "P2": {"A": 22, "B": 12, "AB": 10, "O": 1}}
D1 = ["1/1", "1/2", "2/2", "1/2"]


def phenotype_probabilities(p):
    a, b, o = p
    return {"A": a * a + 2 * a * o, "B": b * b + 2 * b * o, "AB": 2 * a * b, "O": o * o}


def fit(counts):
    def negative_loglikelihood(z):
        p = np.exp(z - z.max())
        p /= p.sum()
        probs = phenotype_probabilities(p)
        return -sum(n * np.log(probs[k]) for k, n in counts.items())

    z = minimize(negative_loglikelihood, np.zeros(3), method="BFGS", options={"gtol": 1e-12}).x
    p = np.exp(z - z.max())
    return p / p.sum()


def resolution(p):
    a, b, o = p
    lines = []
    for name, homozygote, heterozygote, label_hom, label_het in (("A", a * a, 2 * a * o, "A|A", "A/O"),
                                                                ("B", b * b, 2 * b * o, "B|B", "B/O")):
        total = homozygote + heterozygote
        best = (label_het, heterozygote / total) if heterozygote > homozygote else (label_hom, homozygote / total)
        lines.append((name,) + best)
    return lines


def main():
    ped = []
    n = 0
    for population, counts in ABO_COUNTS.items():
        for phenotype, count in counts.items():
            for _ in range(count):
                n += 1
                y = (n * 37) % 17 / 4.0
                ped.append(f"F{n:03d} I{n:03d} . . {'M' if n % 2 else 'F'} . {phenotype} {D1[n % 4]} {population} {y}")
    with open(os.path.join(OUT, "abo.ped"), "w") as f:
        f.write("\n".join(ped) + "\n")
    with open(os.path.join(OUT, "abo.def"), "w") as f:
        f.write("! ABO-like locus and a codominant marker (tests/peers/resolve_phenotypes_reference.py)\n"
                "ABO 9 3 4\nA\nB\nO\nA, 2\nA/A\nA/O\nB, 2\nB/B\nB/O\nAB, 1\nA/B\nO, 1\nO/O\n"
                "D1 9 2 0\n1\n2\n[FACTORS]\nPOP 2\nP1\nP2\n[VARIABLES]\nY\n")
    with open(os.path.join(OUT, "abo_resolution.txt"), "w") as f:
        f.write("# Written by tests/peers/resolve_phenotypes_reference.py.\n"
                "# frequency population fA fB fO | resolve population phenotype genotype probability\n")
        for population, counts in ABO_COUNTS.items():
            p = fit(counts)
            f.write(f"frequency {population} {p[0]:.10f} {p[1]:.10f} {p[2]:.10f}\n")
            for name, label, probability in resolution(p):
                f.write(f"resolve {population} {name} {label} {probability:.10f}\n")


if __name__ == "__main__":
    main()
