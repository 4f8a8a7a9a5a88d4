#!/usr/bin/python3
"""The multi-allelic Hardy-Weinberg fixture tests/data/equilibrium/multi.def and multi.ped, and the
exact p-value of every locus by full enumeration (multi.ref).

Twenty unrelated persons (one per pedigree) at five loci with unknown allele frequencies:
  A3  3 alleles, drawn with an excess of homozygotes
  B3  3 alleles, in equilibrium
  C4  4 alleles, with an excess of heterozygotes; 8 persons untyped (12 typed)
  D4  4 alleles, in equilibrium
  HET 2 alleles, every person heterozygous (no permutation gives a less likely table: p = 0)
For each locus, given its allele counts, every genotype table with those counts is enumerated with
its probability n! prod(c_a!) 2^H / ((2n)! prod(n_ab!)) (H heterozygotes); the p-value is the sum
over the tables at most as probable as the observed one. The file also gives the expected number of
homozygotes, typed persons x sum of squared sample allele frequencies.
Run: /usr/bin/python3 tests/peers/hwe_exact_reference.py
"""
import math
import os
import random

here = os.path.dirname(os.path.abspath(__file__))
data = os.path.join(here, "..", "data", "equilibrium")
os.makedirs(data, exist_ok=True)

rng = random.Random(2056)
N = 20
LOCI = [("A3", 3, "excess homozygotes"), ("B3", 3, "equilibrium"), ("C4", 4, "excess heterozygotes"),
        ("D4", 4, "equilibrium"), ("HET", 2, "heterozygotes")]


def draw(alleles, kind, person):
    if kind == "heterozygotes":
        return (1, 2)
    if kind == "excess heterozygotes" and person >= 12:
        return None
    weights = [alleles - k for k in range(alleles)]
    a = rng.choices(range(1, alleles + 1), weights)[0]
    b = rng.choices(range(1, alleles + 1), weights)[0]
    if kind == "excess homozygotes" and rng.random() < 0.5:
        b = a
    if kind == "excess heterozygotes" and a == b:
        b = a % alleles + 1
    return tuple(sorted((a, b)))


genotypes = [[draw(alleles, kind, person) for _, alleles, kind in LOCI] for person in range(N)]

definition = ["! Five loci of unknown allele frequencies for the Hardy-Weinberg tests."]
for name, alleles, _ in LOCI:
    definition.append(f"{name}   1   {alleles}   0")
    definition += [str(a) for a in range(1, alleles + 1)]
open(os.path.join(data, "multi.def"), "w").write("\n".join(definition) + "\n")
lines = ["! pedigree person father mother sex twin " + " ".join(name for name, _, _ in LOCI)]
for person, row in enumerate(genotypes):
    texts = [f"{g[0]}/{g[1]}" if g else "." for g in row]
    lines.append(f"F{person + 1:02d} P{person + 1:02d} . . {'M' if person % 2 else 'F'} . " + " ".join(texts))
open(os.path.join(data, "multi.ped"), "w").write("\n".join(lines) + "\n")

lf = lambda k: math.lgamma(k + 1)


def log_probability(table, counts, n):
    """log of the probability of a genotype table {(a, b): count} given the allele counts."""
    heterozygotes = sum(c for (a, b), c in table.items() if a != b)
    return (lf(n) + sum(lf(c) for c in counts) + heterozygotes * math.log(2) - lf(2 * n)
            - sum(lf(c) for c in table.values()))


def tables(counts):
    """Every genotype table (pairs a <= b, 0-based) with the allele counts `counts`."""
    k = len(counts)
    def fill(remaining, a, b, table):
        if a == k:
            yield dict(table)
            return
        if b == a:
            for hom in range(remaining[a] // 2 + 1):
                remaining[a] -= 2 * hom
                table[(a, a)] = hom
                yield from fill(remaining, a, a + 1, table)
                remaining[a] += 2 * hom
            return
        if b == k:
            if remaining[a] == 0:
                yield from fill(remaining, a + 1, a + 1, table)
            return
        for het in range(min(remaining[a], remaining[b]) + 1):
            remaining[a] -= het
            remaining[b] -= het
            table[(a, b)] = het
            yield from fill(remaining, a, b + 1, table)
            remaining[a] += het
            remaining[b] += het
    yield from fill(list(counts), 0, 0, {})


out = ["# locus typed exact-p expected-homozygotes observed-homozygotes (tests/peers/hwe_exact_reference.py)"]
for j, (name, alleles, _) in enumerate(LOCI):
    typed = [row[j] for row in genotypes if row[j]]
    n = len(typed)
    counts = [0] * alleles
    observed = {}
    for a, b in typed:
        counts[a - 1] += 1
        counts[b - 1] += 1
        observed[(a - 1, b - 1)] = observed.get((a - 1, b - 1), 0) + 1
    threshold = log_probability(observed, counts, n) + 1e-10
    p = sum(math.exp(lp) for lp in (log_probability(t, counts, n) for t in tables(counts)) if lp <= threshold)
    expected = n * sum((c / (2 * n)) ** 2 for c in counts)
    homozygotes = sum(1 for a, b in typed if a == b)
    out.append(f"{name} {n} {p:.10f} {expected:.4f} {homozygotes}")
open(os.path.join(data, "multi.ref"), "w").write("\n".join(out) + "\n")
print("\n".join(out))
