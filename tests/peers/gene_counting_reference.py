#!/usr/bin/env python3
"""Reference for gene counting of allele frequencies (numpy transcription of the EM).

Regenerate (from the repository root; needs python3-numpy):
    /usr/bin/python3 tests/peers/gene_counting_reference.py

Writes tests/data/gene_counting/abo_fixture.txt: an ABO-like locus (alleles A, B, O; phenotypes
A = {A/A, A/O, O/A}, B = {B/B, B/O, O/B}, AB = {A/B, B/A}, O = {O/O}) typed in 200 persons, each
its own pedigree present in 1 to 3 copies, in populations 1 and 2 (a few in population 0, which
counts nowhere). A person's line holds its population, its copies and its genotype entries as the
pedigree reader stores them: (a1, a2) a known genotype (a2 negative for an ordered heterozygote),
(-f, -e) a phenotype allowing the ordered genotypes f..e, (0, 0) missing. Each case of the file
gives `pseudo_alleles`, the prior counts (or "none": created as zeros, then 1/A) and the start
frequencies of both populations, and the reference estimates with the number of rounds.

The EM is written here as whole-array operations: per round, the expected allele counts of every
person at once from a matrix of the genotypes each person allows.
"""
import os

import numpy as np

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = os.path.join(ROOT, "tests", "data", "gene_counting", "abo_fixture.txt")

# Ordered genotypes 1..9 (alleles 1 = A, 2 = B, 3 = O) and the phenotype ranges.
GENOTYPES = [(1, 1), (1, 3), (3, 1), (2, 2), (2, 3), (3, 2), (1, 2), (2, 1), (3, 3)]
PHENOTYPES = {"A": (1, 3), "B": (4, 6), "AB": (7, 8), "O": (9, 9)}
A = 3


def make_persons(rng):
    true = {1: np.array([0.3, 0.1, 0.6]), 2: np.array([0.2, 0.25, 0.55])}
    persons = []
    for i in range(200):
        population = 1 if i < 110 else 2
        if i % 37 == 5:
            population = 0
        copies = int(rng.integers(1, 4))
        f = true[max(population, 1)]
        a, b = rng.choice(3, p=f) + 1, rng.choice(3, p=f) + 1
        kind = rng.random()
        if kind < 0.08:
            entry = (0, 0)
        elif kind < 0.30:
            # Typed genotype; heterozygotes sometimes ordered (negative second allele).
            entry = (int(a), int(b)) if a == b or rng.random() < 0.5 else (int(a), -int(b))
        else:
            name = "O" if a == b == 3 else "AB" if {a, b} == {1, 2} else "A" if 1 in (a, b) else "B"
            f_, e_ = PHENOTYPES[name]
            entry = (-f_, -e_)
        persons.append((population, copies, entry))
    return persons


def em(persons, population, start, prior, pseudo):
    sel = [(c, e) for (p, c, e) in persons if p == population and e[0] != 0]
    w = np.array([c for c, _ in sel], dtype=float)
    # allowed[i, g]: genotype g possible for person i; known genotypes put their alleles directly.
    allowed = np.zeros((len(sel), len(GENOTYPES)))
    direct = np.zeros((len(sel), A))
    for i, (_, (a1, a2)) in enumerate(sel):
        if a1 >= 1:
            direct[i, a1 - 1] += 1
            direct[i, abs(a2) - 1] += 1
        else:
            allowed[i, -a1 - 1:-a2] = 1
    g1 = np.array([g[0] - 1 for g in GENOTYPES])
    g2 = np.array([g[1] - 1 for g in GENOTYPES])
    onehot1 = np.eye(A)[g1]  # genotype x allele
    onehot2 = np.eye(A)[g2]
    freq = np.array(start) + 1e-4
    rounds = 0
    while rounds < 1000:
        rounds += 1
        gw = freq[g1] * freq[g2]
        post = allowed * gw
        s = post.sum(axis=1, keepdims=True)
        s[s == 0] = 1.0
        post = post / s
        counts = pseudo * np.array(prior) + (w[:, None] * (direct + post @ onehot1 + post @ onehot2)).sum(axis=0)
        total = counts.sum()
        if total <= 0:
            freq = np.array(prior, dtype=float)
            break
        new = counts / total
        change = np.abs(new - freq).sum()
        freq = new
        if change < 1e-5:
            break
    return freq, rounds


def main():
    rng = np.random.default_rng(20240611)
    persons = make_persons(rng)
    cases = [
        # pseudo_alleles, prior counts per population (None: created), start frequencies per population
        (1.0, None, [[1 / 3] * 3, [1 / 3] * 3]),
        (0.0, [[1.0, 1.0, 1.0], [0.5, 2.0, 0.5]], [[0.3, 0.3, 0.4], [0.1, 0.1, 0.8]]),
        (5.0, [[2.0, 0.0, 1.0], [0.0, 0.0, 0.0]], [[0.0, 0.0, 0.0], [0.5, 0.25, 0.25]]),
    ]
    with open(OUT, "w") as out:
        out.write("# Written by tests/peers/gene_counting_reference.py; see its header.\n")
        out.write("# persons: population copies a1 a2\n")
        for p, c, (a1, a2) in persons:
            out.write(f"person {p} {c} {a1} {a2}\n")
        out.write("# case: pseudo_alleles, prior (3 per population or none), start (3 per population);\n")
        out.write("# then per population: rounds and the three estimates\n")
        for pseudo, prior, start in cases:
            prior_text = "none" if prior is None else " ".join(f"{x!r}" for col in prior for x in col)
            out.write(f"case {pseudo!r} {prior_text} | {' '.join(repr(x) for col in start for x in col)}\n")
            for k in (1, 2):
                used = [1 / A] * A if prior is None else prior[k - 1]
                if sum(used) <= 0:
                    used = [1 / A] * A
                freq, rounds = em(persons, k, start[k - 1], used, pseudo)
                out.write(f"estimate {k} {rounds} {' '.join(repr(float(x)) for x in freq)}\n")


if __name__ == "__main__":
    main()
