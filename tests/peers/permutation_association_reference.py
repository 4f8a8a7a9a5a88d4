#!/usr/bin/env python3
"""Fixture and reference of the permutation association test of expected allele counts.

Regenerate (from the repository root; needs python3-numpy), then run the R peer:
    /usr/bin/python3 tests/peers/permutation_association_reference.py
    Rscript tests/peers/permutation_association_reference.R

Writes tests/data/permutation/fixture.txt, a study of 40 pedigrees (most of one person, some of two
unrelated founders, six in 2 copies, one of two parents and their MZ twin daughters), persons in
three permutation groups (one person without a group), a trait with some values missing, and the
expected counts of alleles 1..3 of one locus (summing to 2 per person; nobody carries allele 4 of
the second case). Lines:
  pedigree name copies
  person name father mother sex twin group trait e1 e2 e3        (trait "." = missing)

and tests/data/permutation/reference.txt: an independent transcription of the test drawing from
the Wichmann-Hill generator of tests/peers/fill_in_reference.py: the entries (a person once per
copy of its pedigree, co-twins through their primary), regrouped by category (stable), the bordered
cross-product matrix swept for the effects under the sum-to-zero constraint, the shuffles within groups (one draw per position but the last), the alternating fit until
the residual sum of squares changes by at most 1e-7 of the within-group sum of squares of the trait,
and the count of permuted fits better than the observed one by 1e-12 of it. Per case (seeds, samples, alleles):
  case alleles samples seed1 seed2 seed3
  result count p s1 s2 s3 observed_rss
  effects (one per allele) and means (one per group) of the observed fit
"""
import os
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from fill_in_reference import WichmannHill  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(HERE))
DATA = os.path.join(ROOT, "tests", "data", "permutation")


def make_fixture(rng):
    pedigrees = []
    k = 0
    for p in range(40):
        name = f"F{p + 1:02d}"
        copies = 2 if p % 7 == 3 else 1
        persons = []
        if p == 12:
            # Parents and MZ twin daughters; the second twin is the secondary co-twin.
            persons = [("DAD", ".", ".", "M", "."), ("MOM", ".", ".", "F", "."),
                       ("TW1", "DAD", "MOM", "F", "A"), ("TW2", "DAD", "MOM", "F", "A")]
        elif p % 5 == 1:
            persons = [("A", ".", ".", "M", "."), ("B", ".", ".", "F", ".")]
        else:
            persons = [("A", ".", ".", "F" if p % 2 else "M", ".")]
        rows = []
        for who in persons:
            k += 1
            f1 = rng.uniform(0, 1)
            f2 = rng.uniform(0, 1 - f1)
            e = np.array([2 * f1, 2 * f2, 2 * (1 - f1 - f2)])
            group = 1 + (k * 7) % 3
            if k == 20:
                group = 0
            trait = 10 + 0.1 * e[0] - 0.05 * e[2] + 0.7 * group + rng.normal(0, 1)
            if k % 9 == 4:
                trait = None
            rows.append([*who, group, trait, *e])
        pedigrees.append((name, copies, rows))
    # The twins: the secondary with its own group and a trait; the primary with a trait.
    tw = pedigrees[12][2]
    tw[3][5] = 2
    tw[2][6] = 11.25 if tw[2][6] is None else tw[2][6]
    tw[3][6] = 12.5
    return pedigrees


def write_fixture(pedigrees, path):
    with open(path, "w") as out:
        out.write("# Written by tests/peers/permutation_association_reference.py; see its header.\n")
        for name, copies, rows in pedigrees:
            out.write(f"pedigree {name} {copies}\n")
            for who, father, mother, sex, twin, group, trait, e1, e2, e3 in rows:
                t = "." if trait is None else repr(float(trait))
                out.write(f"person {who} {father} {mother} {sex} {twin} {group} {t} {e1!r} {e2!r} {e3!r}\n")


def entries(pedigrees, alleles):
    out = []
    for name, copies, rows in pedigrees:
        # Persons in the order the study keeps them: the secondary co-twin (TW2) stands last and
        # is reached only through its primary.
        primaries = [r for r in rows if r[0] != "TW2"]
        for _ in range(copies):
            for r in primaries:
                visit = [r] + ([rows[3]] if r[0] == "TW1" else [])
                if r[5] == 0:
                    continue
                for v in visit:
                    if v[6] is None:
                        continue
                    e = list(v[7:10]) + [0.0] * (alleles - 3)
                    out.append((v[5], float(v[6]), np.array(e)))
    return out


def test(pedigrees, alleles, samples, seeds):
    ent = entries(pedigrees, alleles)
    order = sorted(range(len(ent)), key=lambda i: ent[i][0])  # stable
    group = np.array([ent[i][0] for i in order])
    y = np.array([ent[i][1] for i in order])
    E = np.array([ent[i][2] for i in order])
    cats = sorted(set(group.tolist()))
    idx = [np.where(group == c)[0] for c in cats]
    avg = np.array([y[ix].mean() for ix in idx])
    mean = avg.copy()
    within = float(sum(((y[ix] - avg[g]) ** 2).sum() for g, ix in enumerate(idx)))
    # The bordered cross-product matrix [[E'E, 1], [1', 0]], swept on every allele pivot above
    # 1e-8 (an allele nobody carries is skipped) and then on the border, and negated: its leading
    # block maps v to the effects under the sum-to-zero constraint.
    B = np.zeros((alleles + 1, alleles + 1))
    B[:-1, :-1] = E.T @ E
    B[:-1, -1] = 1
    B[-1, :-1] = 1

    def sweep(a, k):
        d = a[k, k]
        out = a - np.outer(a[:, k], a[k, :]) / d
        out[k, :] = a[k, :] / d
        out[:, k] = a[:, k] / d
        out[k, k] = -1 / d
        return out

    for k in range(alleles):
        if B[k, k] > 1e-8:
            B = sweep(B, k)
    B = -sweep(B, alleles)
    M = B[:-1, :-1]

    def fit():
        nonlocal mean
        previous = 0.0
        first = True
        while True:
            order_mean = np.empty(len(y))
            for g, ix in enumerate(idx):
                order_mean[ix] = mean[g]
            v = E.T @ (y - order_mean)
            beta = v @ M
            u = E @ beta
            for g, ix in enumerate(idx):
                mean[g] = avg[g] - u[ix].sum() / len(ix)
                order_mean[ix] = mean[g]
            rss = float(((y - order_mean - u) ** 2).sum())
            if not first and abs(rss - previous) <= 1e-7 * within:
                return rss, beta
            previous = rss
            first = False

    rng = WichmannHill(*seeds)
    observed, beta = fit()
    observed_means = mean.copy()
    count = 0
    for _ in range(samples):
        for ix in idx:
            s, m = ix[0], len(ix)
            for j in range(1, m):
                x = rng.uniform()
                l = j + int((m - j + 1) * x)
                y[s + j - 1], y[s + l - 1] = y[s + l - 1], y[s + j - 1]
        rss, _ = fit()
        if rss < observed - 1e-12 * within:
            count += 1
    return count, count / samples, rng.s, observed, beta, observed_means


def main():
    rng = np.random.default_rng(5130)
    pedigrees = make_fixture(rng)
    write_fixture(pedigrees, os.path.join(DATA, "fixture.txt"))
    lines = ["# Written by tests/peers/permutation_association_reference.py; see its header."]
    for alleles, samples, seeds in [(3, 200, (12345, 23456, 7890)), (4, 50, (111, 222, 333))]:
        count, p, s, observed, beta, means = test(pedigrees, alleles, samples, seeds)
        lines.append(f"case {alleles} {samples} {seeds[0]} {seeds[1]} {seeds[2]}")
        lines.append(f"result {count} {p!r} {s[0]} {s[1]} {s[2]} {observed!r}")
        lines.append("effects " + " ".join(repr(float(b)) for b in beta))
        lines.append("means " + " ".join(repr(float(m)) for m in means))
    with open(os.path.join(DATA, "reference.txt"), "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
