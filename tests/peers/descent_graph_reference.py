#!/usr/bin/python3
"""Brute-force reference of the descent-graph engine: pedigree log-likelihoods, local kinships and
allele-sharing statistics.

Reads tests/data/descent_graph/cases.txt and writes tests/data/descent_graph/expected.txt, or
reads the case file and writes the output file named as its two arguments.

Nothing here follows the engine's algorithms. Every founder carries two founder alleles (one for
an X-linked male), every non-founder two meiosis outcomes (a full inheritance vector, no founder
symmetry removed). At a marker the probability of the genotypes under an inheritance vector is
the sum, over every allele assignment of every founder allele, of the product of the allele
frequencies, counting the assignments that give each typed person a genotype its text allows
(a/b either order, a|b with a maternal, a/ any genotype holding a). Between two points every
meiosis recombines with the Haldane fraction of the distance on the map of the parent's sex (the
Kosambi fraction 0.5 tanh(2d) in a case whose map line names the Kosambi map);
chromosomes (and a change between X-linked and autosomal markers) are independent. The sums over
the sequences of inheritance vectors are taken with dense transition matrices over all pairs of
vectors; for the smallest case they are checked against the plain sum over every sequence.

The local kinship of two persons under a vector is the share of equal founder alleles among the
pairs of one allele from each (an X-linked male has one allele); its value at a point is the mean
over the posterior of the vector given the genotypes: all markers of the chromosome (multipoint)
or the point's own marker only (single point; points inside an interval are then uniform).

Allele-sharing statistics of a vector, from the members' founder alleles (an X-linked male counts
his one allele twice; an MZ twin set is one member, affected when one of its members is, with the
first trait value of its members): IBD of two members is the number of founder alleles they
share, counted with multiplicity. Statistic 2 counts the affected pairs with IBD 2, 10 those with
IBD 1 or 2, 7 sums IBD over the affected pairs, 8 is the mean over every choice of one allele per
affected member of the product of the factorials of how often each founder allele was chosen, and
1 (Q-NPL) sums y_i y_j (IBD - mean IBD) over the pairs with trait values. Each is standardized by
its mean and standard deviation over all vectors (0 everywhere when it is constant); its value at
a point is the posterior mean. The null distribution is that of the standardized statistic over
all vectors (values closer than 1e-9 merged into the smaller), from the autosomal statistics when
there are autosomal points. The b value of a pedigree starts at 1.7976931348623158e307 and becomes
min(b, 1 / (w * -min)) when the statistic can fall below 0; the weight w is 1 when the pedigree
has two affected members (model 1, statistics 2, 7, 8, 10) or a trait value (model 2, statistic 1).

Output lines:
  loglik CASE MODE VALUE
  kinship CASE MODE POINT PERSON_A PERSON_B VALUE
  sharing CASE MODE MODEL POINT J VALUE
  density CASE MODEL J K VALUE CUMULATIVE
  kong CASE MODEL J VALUE
  weight CASE MODEL VALUE
MODE is single or multi; POINT numbers the analysis points from 1 (each marker followed by the
points of its interval); J numbers the statistics of the model in the order above (2, 7, 8, 10).
Run (needs python3-numpy): /usr/bin/python3 tests/peers/descent_graph_reference.py
"""
import collections
import itertools
import math
import os
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "data", "descent_graph")


def read_cases(path):
    cases = []
    case = None
    with open(path) as f:
        for raw in f:
            line = raw.split("#", 1)[0].split()
            if not line:
                continue
            key = line[0]
            if key == "case":
                case = {"name": line[1], "interval": 0, "kosambi": False, "markers": [], "persons": []}
            elif key == "map":
                case["kosambi"] = line[1].upper() in ("K-CM", "KOSAMBI-CENTIMORGANS")
            elif key == "interval":
                case["interval"] = int(line[1])
            elif key == "marker":
                case["markers"].append({"name": line[1], "chrom": line[2], "x": line[3] == "X",
                                        "male": float(line[4]) / 100.0, "female": float(line[5]) / 100.0,
                                        "freq": [float(v) for v in line[6:]]})
            elif key == "person":
                case["persons"].append({"name": line[1], "father": line[2], "mother": line[3],
                                        "male": line[4] == "M", "twin": line[5],
                                        "affection": line[6], "trait": line[7], "genotypes": line[8:]})
            elif key == "end":
                cases.append(case)
    return cases


def analysis_points(case):
    points = []
    markers = case["markers"]
    for l, m in enumerate(markers):
        points.append({"marker": l, "male": m["male"], "female": m["female"], "chrom": m["chrom"], "x": m["x"],
                       "kosambi": case["kosambi"]})
        if l + 1 < len(markers) and markers[l + 1]["chrom"] == m["chrom"]:
            n = markers[l + 1]
            k = case["interval"]
            for j in range(1, k + 1):
                t = j / (k + 1)
                points.append({"marker": None, "male": m["male"] + t * (n["male"] - m["male"]),
                               "female": m["female"] + t * (n["female"] - m["female"]),
                               "chrom": m["chrom"], "x": m["x"], "kosambi": case["kosambi"]})
    return points


class Pedigree:
    def __init__(self, persons):
        self.persons = persons
        names = [p["name"] for p in persons]
        self.index = {n: i for i, n in enumerate(names)}
        # MZ twins are one person: the first of the set in the file.
        self.primary = list(range(len(persons)))
        for i, p in enumerate(persons):
            if p["twin"] != "-":
                self.primary[i] = next(j for j, q in enumerate(persons) if q["twin"] == p["twin"])
        self.founders = [i for i in range(len(persons)) if self.primary[i] == i and persons[i]["father"] == "0"]
        self.nonfounders = [i for i in range(len(persons)) if self.primary[i] == i and persons[i]["father"] != "0"]
        self.labels = 2 * len(self.founders)
        self.meioses = 2 * len(self.nonfounders)
        # Bit 2k: the meiosis from the mother of non-founder k, bit 2k + 1 from the father.
        self.mother_mask = sum(1 << (2 * k) for k in range(len(self.nonfounders)))
        self.father_mask = sum(1 << (2 * k + 1) for k in range(len(self.nonfounders)))

    def parent(self, i, which):
        return self.primary[self.index[self.persons[i][which]]]

    def alleles(self, v, xlinked):
        """Founder-allele labels of every primary person under the full vector v."""
        out = {}
        for f, i in enumerate(self.founders):
            out[i] = (2 * f,) if xlinked and self.persons[i]["male"] else (2 * f, 2 * f + 1)
        for k, i in enumerate(self.nonfounders):
            mother = out[self.parent(i, "mother")]
            father = out[self.parent(i, "father")]
            from_mother = mother[(v >> (2 * k)) & 1]
            if xlinked:
                out[i] = (from_mother,) if self.persons[i]["male"] else (from_mother, father[0])
            else:
                out[i] = (from_mother, father[(v >> (2 * k + 1)) & 1])
        return out


def allowed(text):
    """Ordered (maternal, paternal) pairs a genotype text allows; 0 = any allele; None = untyped."""
    if text == ".":
        return None
    if "|" in text:
        a, b = text.split("|")
        return [(int(a), int(b))]
    a, b = text.split("/")
    if a == "" or b == "":
        x = int(a or b)
        return [(x, 0), (0, x)]
    return [(int(a), int(b)), (int(b), int(a))]


def emission(ped, marker_index, marker, v, assign, weight, cache):
    labels = ped.alleles(v, marker["x"])
    typed = []
    for i, p in enumerate(ped.persons):
        pairs = allowed(p["genotypes"][marker_index])
        if pairs is not None:
            typed.append((labels[ped.primary[i]], tuple(pairs)))
    key = tuple(typed)
    if key in cache:
        return cache[key]
    ok = np.ones(len(weight), dtype=bool)
    for own, pairs in typed:
        lm = assign[:, own[0]]
        lp = assign[:, own[-1]]
        match = np.zeros(len(weight), dtype=bool)
        for m, q in pairs:
            match |= ((m == 0) | (lm == m)) & ((q == 0) | (lp == q))
        ok &= match
    value = float(weight[ok].sum())
    cache[key] = value
    return value


def emissions(ped, case, points):
    size = 1 << ped.meioses
    out = []
    for pt in points:
        if pt["marker"] is None:
            out.append(np.ones(size))
            continue
        marker = case["markers"][pt["marker"]]
        freq = marker["freq"]
        assign = np.array(list(itertools.product(range(1, len(freq) + 1), repeat=ped.labels)), dtype=np.int64)
        weight = np.prod(np.array(freq)[assign - 1], axis=1)
        cache = {}
        out.append(np.array([emission(ped, pt["marker"], marker, v, assign, weight, cache) for v in range(size)]))
    return out


def popcount(a):
    a = a.copy()
    c = np.zeros_like(a)
    while a.any():
        c += a & 1
        a >>= 1
    return c


def haldane(d):
    return 0.5 * (1.0 - math.exp(-2.0 * abs(d)))


def kosambi(d):
    return 0.5 * math.tanh(2.0 * abs(d))


def transition(ped, a, b):
    size = 1 << ped.meioses
    v = np.arange(size, dtype=np.int64)
    diff = v[:, None] ^ v[None, :]
    out = np.ones((size, size))
    fraction = kosambi if a["kosambi"] else haldane
    for mask, theta in ((ped.father_mask, fraction(b["male"] - a["male"])),
                        (ped.mother_mask, fraction(b["female"] - a["female"]))):
        n = bin(mask).count("1")
        d = popcount(diff & mask)
        out *= np.power(theta, d) * np.power(1.0 - theta, n - d)
    return out


def chromosomes(points):
    runs = []
    for k, p in enumerate(points):
        if k == 0 or p["chrom"] != points[k - 1]["chrom"] or p["x"] != points[k - 1]["x"]:
            runs.append([])
        runs[-1].append(k)
    return runs


def multipoint(ped, points, emit):
    size = 1 << ped.meioses
    post = [None] * len(points)
    loglik = 0.0
    for run in chromosomes(points):
        alpha = [np.full(size, 1.0 / size) * emit[run[0]]]
        mats = [None] + [transition(ped, points[run[j - 1]], points[run[j]]) for j in range(1, len(run))]
        for j in range(1, len(run)):
            alpha.append((alpha[-1] @ mats[j]) * emit[run[j]])
        total = alpha[-1].sum()
        loglik += math.log(total)
        beta = np.ones(size)
        for j in range(len(run) - 1, -1, -1):
            post[run[j]] = alpha[j] * beta / total
            if j > 0:
                beta = mats[j] @ (emit[run[j]] * beta)
    return loglik, post


def single_point(ped, points, emit):
    size = 1 << ped.meioses
    loglik = 0.0
    post = []
    for k, p in enumerate(points):
        if p["marker"] is None:
            post.append(np.full(size, 1.0 / size))
            continue
        loglik += math.log(emit[k].mean())
        post.append(emit[k] / emit[k].sum())
    return loglik, post


def every_sequence(ped, points, emit):
    """The multipoint likelihood and posteriors by the sum over every sequence of vectors."""
    size = 1 << ped.meioses
    post = [np.zeros(size) for _ in points]
    loglik = 0.0
    for run in chromosomes(points):
        mats = {j: transition(ped, points[run[j - 1]], points[run[j]]) for j in range(1, len(run))}
        total = 0.0
        for seq in itertools.product(range(size), repeat=len(run)):
            p = 1.0 / size
            for j, v in enumerate(seq):
                p *= emit[run[j]][v]
                if j > 0:
                    p *= mats[j][seq[j - 1], v]
            total += p
            for j, v in enumerate(seq):
                post[run[j]][v] += p
        loglik += math.log(total)
        for k in run:
            post[k] /= total
    return loglik, post


def kinship_table(ped, points):
    """Kinship of every unordered pair of persons (file order, i >= j) under every vector."""
    size = 1 << ped.meioses
    n = len(ped.persons)
    pairs = [(i, j) for i in range(n) for j in range(i + 1)]
    tables = {}
    for xlinked in {p["x"] for p in points}:
        t = np.zeros((size, len(pairs)))
        for v in range(size):
            labels = ped.alleles(v, xlinked)
            for c, (i, j) in enumerate(pairs):
                a = labels[ped.primary[i]]
                b = labels[ped.primary[j]]
                t[v, c] = sum(x == y for x in a for y in b) / (len(a) * len(b))
        tables[xlinked] = t
    return pairs, tables


MODELS = {1: [2, 7, 8, 10], 2: [1]}
KONG_START = 1.7976931348623158e307


def sharing_members(ped):
    affected = sorted({ped.primary[i] for i, p in enumerate(ped.persons) if p["affection"] == "A"})
    trait = {}
    for i, p in enumerate(ped.persons):
        if p["trait"] != "." and ped.primary[i] not in trait:
            trait[ped.primary[i]] = float(p["trait"])
    return affected, trait


def raw_statistics(ped, xlinked, numbers):
    size = 1 << ped.meioses
    affected, trait = sharing_members(ped)
    measured = sorted(trait)

    def two(labels, i):
        a = labels[i]
        return a if len(a) == 2 else (a[0], a[0])

    def ibd(labels, i, j):
        return sum((collections.Counter(two(labels, i)) & collections.Counter(two(labels, j))).values())

    table = np.zeros((size, len(numbers)))
    ibd_mean = collections.defaultdict(float)
    all_labels = [ped.alleles(v, xlinked) for v in range(size)]
    for labels in all_labels:
        for i, j in itertools.combinations(measured, 2):
            ibd_mean[(i, j)] += ibd(labels, i, j) / size
    for v, labels in enumerate(all_labels):
        pairs = [ibd(labels, i, j) for i, j in itertools.combinations(affected, 2)]
        for c, n in enumerate(numbers):
            if n == 2:
                table[v, c] = sum(x == 2 for x in pairs)
            elif n == 10:
                table[v, c] = sum(x >= 1 for x in pairs)
            elif n == 7:
                table[v, c] = sum(pairs)
            elif n == 8:
                total = 0.0
                for choice in itertools.product(*[two(labels, i) for i in affected]):
                    total += math.prod(math.factorial(k) for k in collections.Counter(choice).values())
                table[v, c] = total / 2 ** len(affected)
            elif n == 1:
                table[v, c] = sum(trait[i] * trait[j] * (ibd(labels, i, j) - ibd_mean[(i, j)])
                                  for i, j in itertools.combinations(measured, 2))
    return table, affected, trait


def standardized(table):
    out = np.zeros_like(table)
    for c in range(table.shape[1]):
        col = table[:, c]
        if col.max() - col.min() < 1e-12:
            continue
        out[:, c] = (col - col.mean()) / col.std()
    return out


def density(z):
    values, cumulative = [], []
    ordered = np.sort(z)
    for k, x in enumerate(ordered):
        if not values or x - values[-1] > 1e-9:
            values.append(float(x))
            cumulative.append(0.0)
        cumulative[-1] = (k + 1) / len(ordered)
    return values, cumulative


def sharing_lines(case, ped, points, posts):
    lines = []
    for model, numbers in MODELS.items():
        tables = {}
        for xlinked in sorted({p["x"] for p in points}):
            raw, affected, trait = raw_statistics(ped, xlinked, numbers)
            tables[xlinked] = standardized(raw)
        for mode, post in posts.items():
            for k, p in enumerate(points):
                means = post[k] @ tables[p["x"]]
                for j in range(len(numbers)):
                    lines.append(f"sharing {case['name']} {mode} {model} {k + 1} {j + 1} {float(means[j])!r}")
        null = tables[False] if False in tables else tables[True]
        weight = 1.0 if (model == 1 and len(affected) >= 2) or (model == 2 and trait) else 0.0
        lines.append(f"weight {case['name']} {model} {weight!r}")
        for j in range(len(numbers)):
            values, cumulative = density(null[:, j])
            for k, (x, c) in enumerate(zip(values, cumulative)):
                lines.append(f"density {case['name']} {model} {j + 1} {k + 1} {x!r} {c!r}")
            b = KONG_START
            lowest = float(null[:, j].min())
            if lowest < 0 and weight > 0:
                b = min(b, 1.0 / (weight * -lowest))
            lines.append(f"kong {case['name']} {model} {j + 1} {b!r}")
    return lines


def main(cases_path=os.path.join(DATA, "cases.txt"), out_path=os.path.join(DATA, "expected.txt")):
    cases = read_cases(cases_path)
    lines = []
    checked = False
    for case in cases:
        ped = Pedigree(case["persons"])
        points = analysis_points(case)
        emit = emissions(ped, case, points)
        pairs, tables = kinship_table(ped, points)
        results = {"single": single_point(ped, points, emit), "multi": multipoint(ped, points, emit)}
        if not checked and ped.meioses * len(points) <= 16:
            loglik, post = every_sequence(ped, points, emit)
            assert abs(loglik - results["multi"][0]) < 1e-12, case["name"]
            for a, b in zip(post, results["multi"][1]):
                assert np.allclose(a, b, rtol=1e-12, atol=1e-15), case["name"]
            checked = True
        lines += sharing_lines(case, ped, points, {mode: post for mode, (_, post) in results.items()})
        for mode, (loglik, post) in results.items():
            lines.append(f"loglik {case['name']} {mode} {loglik!r}")
            for k, p in enumerate(points):
                values = post[k] @ tables[p["x"]]
                for c, (i, j) in enumerate(pairs):
                    lines.append(f"kinship {case['name']} {mode} {k + 1} {case['persons'][i]['name']} "
                                 f"{case['persons'][j]['name']} {float(values[c])!r}")
    assert checked, "no case small enough for the sum over every sequence"
    with open(out_path, "w") as f:
        f.write("# Written by tests/peers/descent_graph_reference.py from cases.txt; do not edit.\n")
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main(*sys.argv[1:3])
