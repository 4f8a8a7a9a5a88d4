#!/usr/bin/env python3
"""Reference for the SNP predictor values fetched with missing genotypes filled in at random.

Regenerate (from the repository root; needs only python3):
    python3 tests/peers/predictor_fill_reference.py

A slot-by-slot implementation of one SNP column fetch with only_observed 0, on the Wichmann-Hill
generator (AS 183) of tests/peers/fill_in_reference.py: persons in order, no pair for an untyped
person, a missing code filled in from the allele-1 frequency f (u1 then u2 for an autosomal,
"Z" or female X genotype: code 0 when both <= f, 2 when both > f, else 1; one u for an X male;
nothing drawn at another chromosome type, value 2.0), the heterozygote recoded under models 1
(to -1) and 2 (to +1) only when it was read, not when it was drawn. A missing genotype is drawn
at the first fetch of its SNP and keeps that value: a later fetch of the SNP, under any model,
draws nothing. A sequence of fetches (the same column twice and under other models among them)
runs on one stream; each result records the values and the seeds afterwards. Written to tests/data/snp/predictor_fill_reference.txt.
"""
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fill_in_reference import WichmannHill  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = os.path.join(ROOT, "tests", "data", "snp", "predictor_fill_reference.txt")


def fetch(persons, snp, model, rng, drawn):
    """drawn: the values drawn at the SNP's first fetch, by slot; filled by that fetch."""
    ctype, f, codes = snp
    first = not drawn
    values = []
    slot = 0
    for sex, typed in persons:
        if not typed:
            continue
        code = codes[slot]
        slot += 1
        if code == 1 and model > 0:
            code = 0 if model == 1 else 2
        elif code == 3 and model >= 0 and not first and ctype in ("A", "Z", "X"):
            code = drawn[slot]
        elif code == 3 and model >= 0:
            if ctype == "X" and sex == "M":
                code = 0 if rng.uniform() <= f else 2
            elif ctype in ("A", "Z", "X"):
                u1 = rng.uniform()
                u2 = rng.uniform()
                code = 0 if (u1 <= f and u2 <= f) else 2 if (u1 > f and u2 > f) else 1
            if ctype in ("A", "Z", "X"):
                drawn[slot] = code
        values.append(code - 1)
    return values


def main():
    r = random.Random(917)
    persons = [("M" if r.random() < 0.5 else "F", 0 if i in (0, 6, 13) else 1) for i in range(25)]
    typed = sum(t for _s, t in persons)
    snps = []
    for ctype, f in (("A", 0.37), ("X", 0.62), ("Z", 0.5), ("Y", 0.4), ("A", 1.0), ("X", 1.0)):
        codes = [r.choices(range(4), [3, 4, 3, 4])[0] for _ in range(typed)]
        snps.append((ctype, f, codes))
    fetches = [(1, 0), (1, 0), (2, 1), (2, 2), (3, 0), (4, 0), (5, 2), (6, 0), (1, 1), (4, 0)]
    drawn = {k: {} for k in range(1, len(snps) + 1)}
    seeds = (4711, 1234, 29999)
    rng = WichmannHill(*seeds)
    lines = ["# Written by tests/peers/predictor_fill_reference.py; do not edit.",
             "persons %d" % len(persons)]
    lines += ["%s %d" % p for p in persons]
    lines.append("snps %d" % len(snps))
    lines += ["%s %.17g %s" % (t, f, "".join(str(c) for c in codes)) for t, f, codes in snps]
    lines.append("seeds %d %d %d" % seeds)
    lines.append("fetches %d" % len(fetches))
    for snp, model in fetches:
        before = rng.draws
        values = fetch(persons, snps[snp - 1], model, rng, drawn[snp])
        lines.append("%d %d %d %d %d %d %s" % (snp, model, rng.draws - before, *rng.s,
                                               " ".join("%g" % v for v in values)))
    with open(OUT, "w") as f:
        f.write("\n".join(lines) + "\n")
    print("wrote", OUT)


if __name__ == "__main__":
    main()
