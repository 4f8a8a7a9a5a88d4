#!/usr/bin/env python3
"""Reference for the recoding, allele counts and random fill-in of the binary SNP reader.

Regenerate (from the repository root; needs only python3):
    python3 tests/peers/fill_in_reference.py

An independent slot-by-slot implementation, with its own Wichmann-Hill generator (AS 183), of what
happens to the packed columns after they are read: unphased file pairs become memory codes, male
X heterozygotes become missing, genotypes are counted, and missing genotypes are drawn from the
allele-1 frequency (two draws u1, u2 per autosomal or female genotype, one per X male; in
all-phased data every male heterozygote is resolved with one draw); the padding pairs after the
last slot are cleared. Several small fixtures, made
with Python's own random module, are written with their results to
tests/data/snp/fill_in_reference.txt; the C++ test loads each fixture, runs the program's code
and compares columns, counts, frequencies, person counts, flags and the three seeds afterwards
(which shows that the number of draws agrees).
"""
import os
import random

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = os.path.join(ROOT, "tests", "data", "snp", "fill_in_reference.txt")


class WichmannHill:
    def __init__(self, s1, s2, s3):
        self.s = [s1, s2, s3]
        self.draws = 0

    def uniform(self):
        s1, s2, s3 = self.s
        s1 = (171 * s1) % 30269
        s2 = (172 * s2) % 30307
        s3 = (170 * s3) % 30323
        self.s = [s1, s2, s3]
        self.draws += 1
        return ((s1 / 30269.0 + s2 / 30307.0) + s3 / 30323.0) % 1.0


def get_pair(col, slot):  # (L, H) of 0-based slot
    b = col[slot // 4] >> (2 * (slot % 4))
    return b & 1, (b >> 1) & 1


def set_pair(col, slot, low, high):
    shift = 2 * (slot % 4)
    col[slot // 4] = (col[slot // 4] & ~(3 << shift)) | (low << shift) | (high << (shift + 1))


def get_phase(col, slot):
    return (col[slot // 8] >> (slot % 8)) & 1


def clear_phase(col, slot):
    col[slot // 8] &= ~(1 << (slot % 8))


def process(fx):
    """Runs the second half of the read on a fixture; returns the result record."""
    persons, types, branch = fx["persons"], fx["types"], fx["branch"]
    cols = [bytearray(c) for c in fx["columns"]]
    phases = [bytearray(p) for p in fx["phases"]] if branch == "mixed" else None
    rng = WichmannHill(*fx["seeds"])
    typed = [i for i, (_sex, t) in enumerate(persons) if t == 1]
    missing = [0 if t != 0 else len(types) for _sex, t in persons]
    xhet = [0] * len(persons)
    flag_missing = flag_het = 0
    results = []
    for k, ctype in enumerate(types):
        col = cols[k]
        x = ctype == "X"
        auto = ctype in ("A", "Z")
        c = [0, 0, 0, 0]
        for slot, i in enumerate(typed):
            male = persons[i][0] == "M"
            xm = x and male
            low, high = get_pair(col, slot)
            phased = branch == "phased" or (branch == "mixed" and get_phase(phases[k], slot) == 1)
            if not phased:
                if (low, high) == (1, 0):
                    set_pair(col, slot, 1, 1)
                    c[3] += 1; missing[i] += 1; flag_missing = 1
                elif (low, high) == (1, 1):
                    set_pair(col, slot, 1, 0)
                    c[2] += 1 if xm else 2
                elif (low, high) == (0, 1):
                    if x:
                        xhet[i] += 1
                    if xm:
                        set_pair(col, slot, 1, 1)
                        c[3] += 1; missing[i] += 1; flag_missing = 1; flag_het = 1
                    else:
                        c[1] += 2
                else:
                    c[0] += 1 if xm else 2
            else:
                if (low, high) == (0, 0):
                    c[0] += 1 if xm else 2
                elif (low, high) == (1, 1):
                    c[2] += 1 if xm else 2
                else:
                    if x:
                        xhet[i] += 1
                    if xm:
                        c[3] += 1; missing[i] += 1; flag_missing = 1; flag_het = 1
                        if branch == "mixed":
                            clear_phase(phases[k], slot)
                            set_pair(col, slot, 1, 1)
                    else:
                        c[1] += 2
        t = c[0] + c[1] + c[2]
        p = (c[0] + 0.5 * c[1]) / t if t > 0 else 0.0
        if c[3] > 0 and branch == "phased":
            for slot, i in enumerate(typed):
                low, high = get_pair(col, slot)
                if persons[i][0] == "M" and low != high:
                    if rng.uniform() <= p:
                        set_pair(col, slot, 0, 0)
                    else:
                        set_pair(col, slot, 1, 1)
        elif c[3] > 0 and fx["fill"] and (auto or x):
            for slot, i in enumerate(typed):
                if branch == "mixed" and get_phase(phases[k], slot) == 1:
                    continue
                if get_pair(col, slot) != (1, 1):
                    continue
                if x and persons[i][0] == "M":
                    code = 0 if rng.uniform() <= p else 2
                else:
                    u1 = rng.uniform()
                    u2 = rng.uniform()
                    code = 0 if (u1 <= p and u2 <= p) else 2 if (u1 > p and u2 > p) else 1
                set_pair(col, slot, code >> 1, code & 1)  # code = 2L + H
        for slot in range(len(typed), 4 * len(col)):  # the padding after the last slot is cleared
            set_pair(col, slot, 0, 0)
        results.append((bytes(col), bytes(phases[k]) if phases else None, c, p))
    return {"snps": results, "missing": missing, "xhet": xhet, "flags": (flag_missing, flag_het),
            "seeds": rng.s, "draws": rng.draws}


def make_fixture(name, branch, fill, seeds, n_persons, types, r, untyped=(), all_missing=()):
    persons = [("M" if r.random() < 0.5 else "F", 0 if i in untyped else 1) for i in range(n_persons)]
    slots = sum(t for _s, t in persons)
    nbytes, pbytes = (2 * slots + 7) // 8, (slots + 7) // 8
    columns, phases = [], []
    for k in range(len(types)):
        # Random bytes fill the padding too: the recoding clears it.
        col = bytearray(r.getrandbits(8) for _ in range(nbytes))
        ph = bytearray(r.getrandbits(8) for _ in range(pbytes))
        for s in range(slots):
            if k in all_missing:
                low, high = 1, 0
            else:
                low, high = [(0, 0), (0, 1), (1, 1), (1, 0)][r.choices(range(4), [3, 4, 3, 3])[0]]
            set_pair(col, s, low, high)
        columns.append(bytes(col))
        phases.append(bytes(ph))
    return {"name": name, "branch": branch, "fill": fill, "seeds": seeds, "persons": persons, "types": types,
            "columns": columns, "phases": phases}


def write(fixtures):
    lines = ["# Written by tests/peers/fill_in_reference.py; do not edit."]
    for fx in fixtures:
        res = process(fx)
        lines.append("scenario %s %s %d" % (fx["name"], fx["branch"], fx["fill"]))
        lines.append("persons %d" % len(fx["persons"]))
        lines += ["%s %d" % p for p in fx["persons"]]
        lines.append("snps %d" % len(fx["types"]))
        for k, t in enumerate(fx["types"]):
            lines.append("%s %s %s" % (t, fx["columns"][k].hex(), fx["phases"][k].hex() if fx["branch"] == "mixed" else "-"))
        lines.append("seeds %d %d %d" % tuple(fx["seeds"]))
        lines.append("result %d" % res["draws"])
        for col, ph, c, p in res["snps"]:
            lines.append("%s %s %d %d %d %d %.17g" % (col.hex(), ph.hex() if ph is not None else "-", *c, p))
        lines += ["%d %d" % mx for mx in zip(res["missing"], res["xhet"])]
        lines.append("flags %d %d" % res["flags"])
        lines.append("seeds %d %d %d" % tuple(res["seeds"]))
    with open(OUT, "w") as f:
        f.write("\n".join(lines) + "\n")


def main():
    r = random.Random(2024)
    types = ["A", "X", "Z", "A", "Y", "X", "A", "X", "A"]
    base = dict(n_persons=23, types=types, untyped=(5, 17), all_missing=(6,))
    fixtures = [
        make_fixture("unphased_fill", "unphased", 1, (4711, 1234, 29999), r=r, **base),
        make_fixture("unphased_no_fill", "unphased", 0, (4711, 1234, 29999), r=r, **base),
        make_fixture("mixed_fill", "mixed", 1, (101, 202, 303), r=r, **base),
        make_fixture("phased_no_fill", "phased", 0, (30000, 17, 5000), r=r, **base),
        make_fixture("unphased_fill_even", "unphased", 1, (12345, 23456, 7890), r=r, n_persons=16,
                     types=["X", "A", "X", "Z"], untyped=(), all_missing=()),
    ]
    write(fixtures)
    print("wrote", OUT)


if __name__ == "__main__":
    main()
