#!/usr/bin/python3
"""Exact kinship and delta-7 coefficients of the fixture pedigrees, by the recursive definition.

The kinship of two different persons recurses on the parents of the later-born one (the one of
greater generation depth, who cannot be an ancestor of the other); a person's self-kinship is
(1 + kinship of the parents) / 2, or 1/2 for a founder. Under X-linked inheritance a male has
self-kinship 1 and takes his kinship with anyone else from his mother alone. Members of an MZ
twin set (same twin designator within the pedigree) are one person. Delta-7 of two different
persons with parents is k(fa, fb) k(ma, mb) + k(fa, mb) k(ma, fb); 1 for a person with himself
and within an MZ set; 0 when one of them is a founder. Arithmetic is exact (fractions).

Writes tests/data/kinship/random50.txt (a random pedigree of 50 persons with inbreeding and MZ
sets, parents first, secondary co-twins at the end) and tests/data/kinship/expected.txt: one line
per pedigree, inheritance and unordered pair of names,
  pedigree xlinked name_a name_b kinship delta7
with the values written as exact fractions.
Run: /usr/bin/python3 tests/peers/kinship_reference.py
"""
import os
import random
import sys
from fractions import Fraction
from functools import lru_cache

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "data", "kinship")


def read_pedigrees(path):
    pedigrees = {}
    order = []
    with open(path) as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            ped, name, father, mother, sex, twin = line.split()
            if ped not in pedigrees:
                pedigrees[ped] = []
                order.append(ped)
            pedigrees[ped].append((name, father, mother, sex, twin))
    return [(p, pedigrees[p]) for p in order]


def make_random_pedigree(seed=20240525, size=50, founders=12):
    rng = random.Random(seed)
    rows = []  # (name, father, mother, sex, twin)
    for i in range(founders):
        rows.append((f"P{len(rows) + 1:02d}", "0", "0", "M" if i % 2 == 0 else "F", "-"))
    sets = 0
    while len(rows) < size:
        males = [r[0] for r in rows if r[3] == "M"]
        females = [r[0] for r in rows if r[3] == "F"]
        father, mother = rng.choice(males), rng.choice(females)
        sex = rng.choice("MF")
        if len(rows) <= size - 2 and rng.random() < 0.12:
            sets += 1
            twin = f"T{sets}"
            copies = 3 if len(rows) <= size - 3 and rng.random() < 0.3 else 2
            for _ in range(copies):
                rows.append((f"P{len(rows) + 1:02d}", father, mother, sex, twin))
        else:
            rows.append((f"P{len(rows) + 1:02d}", father, mother, sex, "-"))
    # Secondary co-twins (every member of a set but the first) go to the end.
    seen = set()
    primaries, secondaries = [], []
    for r in rows:
        if r[4] != "-" and r[4] in seen:
            secondaries.append(r)
        else:
            seen.add(r[4])
            primaries.append(r)
    return primaries + secondaries


def coefficients(rows, xlinked):
    info = {r[0]: r for r in rows}
    primary = {}
    for r in rows:
        if r[4] != "-":
            primary.setdefault(r[4], r[0])

    def canon(name):
        twin = info[name][4]
        return primary[twin] if twin != "-" else name

    @lru_cache(maxsize=None)
    def depth(name):
        _, f, m, _, _ = info[name]
        return 0 if f == "0" else 1 + max(depth(f), depth(m))

    def x_male(name):
        return xlinked and info[name][3] == "M"

    @lru_cache(maxsize=None)
    def kin(a, b):
        a, b = canon(a), canon(b)
        if a == b:
            _, f, m, _, _ = info[a]
            if x_male(a):
                return Fraction(1)
            return Fraction(1, 2) if f == "0" else Fraction(1, 2) + kin(f, m) / 2
        if (depth(a), a) < (depth(b), b):
            a, b = b, a
        _, f, m, _, _ = info[a]
        if f == "0":
            return Fraction(0)
        if x_male(a):
            return kin(m, b)
        return (kin(f, b) + kin(m, b)) / 2

    def delta7(a, b):
        if a == b or canon(a) == canon(b):
            return Fraction(1)
        _, fa, ma, _, _ = info[a]
        _, fb, mb, _, _ = info[b]
        if fa == "0" or fb == "0":
            return Fraction(0)
        return kin(fa, fb) * kin(ma, mb) + kin(fa, mb) * kin(ma, fb)

    out = []
    names = [r[0] for r in rows]
    for i, a in enumerate(names):
        for b in names[: i + 1]:
            out.append((a, b, kin(a, b), delta7(a, b)))
    return out


def exact_in_double(x):
    # A dyadic fraction whose numerator fits the 53-bit significand.
    d = x.denominator
    return d & (d - 1) == 0 and abs(x.numerator) < 2**53


def fraction_text(x):
    return str(x.numerator) if x.denominator == 1 else f"{x.numerator}/{x.denominator}"


def main():
    random_rows = make_random_pedigree()
    with open(os.path.join(DATA, "random50.txt"), "w") as f:
        f.write("# Random pedigree written by tests/peers/kinship_reference.py (parents first,\n")
        f.write("# secondary co-twins at the end). Columns as in pedigrees.txt.\n")
        for r in random_rows:
            f.write("RAND50 " + " ".join(r) + "\n")
    pedigrees = read_pedigrees(os.path.join(DATA, "pedigrees.txt")) + [("RAND50", random_rows)]
    with open(os.path.join(DATA, "expected.txt"), "w") as f:
        f.write("# pedigree xlinked name_a name_b kinship delta7 (tests/peers/kinship_reference.py)\n")
        for ped, rows in pedigrees:
            for xlinked in (0, 1):
                for a, b, k, d in coefficients(rows, xlinked):
                    if not (exact_in_double(k) and exact_in_double(d)):
                        sys.exit(f"{ped} {a} {b}: not exact in double precision")
                    f.write(f"{ped} {xlinked} {a} {b} {fraction_text(k)} {fraction_text(d)}\n")


if __name__ == "__main__":
    main()
