#!/usr/bin/env python3
"""Pedigree log-likelihoods by brute-force enumeration of ordered genotypes.

For each fixture control file of tests/data/peeling/ (the files it names: a locus definition
file, a pedigree file, optionally a penetrance file and a map file), the likelihood of every
pedigree is the sum, over every assignment of an ordered multi-locus genotype to every person,
of the product of founder priors (Hardy-Weinberg, a hemizygous male carries one allele),
transmission probabilities (each parental allele with probability 1/2, a strand change between
neighbouring loci with the recombination fraction; at an X-linked locus a father gives his son
a Y and his daughter his X) and penetrances (phenotype compatibility, times the penetrance file's
entries). MZ co-twins share one genotype. Assignments are walked parents first and a branch
whose partial product is 0 is not followed further; every other term is summed.

Writes tests/data/peeling/reference.txt: per pedigree its natural log-likelihood, and per person
and locus the ordered genotypes with non-zero posterior probability. The fixture "linked" is
also written under the name "linked_free" with every recombination fraction 0.5.

The file layouts read here are only those the fixtures use: list-directed lines, "." for a
missing value, "!" comments, genotypes "a/b" (unordered) and "a|b" (ordered).
"""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "data", "peeling")
FIXTURES = ["nuclear", "three_generation", "cousin_loop", "xlinked", "mz_twins", "linked", "affection"]


def lines_of(path):
    with open(path) as f:
        for line in f:
            line = line.split("!")[0].strip()
            if line:
                yield line.replace(",", " ").split()


def read_control(path):
    keys = {}
    for fields in lines_of(path):
        text = " ".join(fields)
        key, value = text.split("=", 1)
        keys[key.strip().upper()] = value.strip().strip('"')
    return keys


class Locus:
    def __init__(self, name, chromosome, alleles):
        self.name = name
        self.chromosome = chromosome
        self.xlinked = chromosome.upper() in ("X", "23", "CHRX", "CHR23")
        self.alleles = alleles          # names in order
        self.frequency = []             # one population
        self.phenotypes = {}            # name -> list of ordered genotypes


def read_definition(path):
    loci = []
    rows = list(lines_of(path))
    k = 0
    while k < len(rows):
        name, chromosome, n_alleles, n_phenotypes = rows[k][:4]
        locus = Locus(name, chromosome, [])
        k += 1
        for _ in range(int(n_alleles)):
            locus.alleles.append(rows[k][0])
            locus.frequency.append(float(rows[k][1]))
            k += 1
        for _ in range(int(n_phenotypes)):
            pname, count = rows[k][0], int(rows[k][1])
            k += 1
            genotypes = []
            for _ in range(count):
                genotypes += genotype_pairs(locus, rows[k][0])
                k += 1
            locus.phenotypes[pname] = genotypes
        loci.append(locus)
    return loci


def genotype_pairs(locus, text):
    """Ordered (maternal, paternal) allele numbers of a genotype text."""
    if "|" in text:
        a, b = text.split("|")
        return [(locus.alleles.index(a) + 1, locus.alleles.index(b) + 1)]
    sep = "/" if "/" in text else "-"
    a, b = text.split(sep)
    a, b = locus.alleles.index(a) + 1, locus.alleles.index(b) + 1
    return [(a, b)] if a == b else [(a, b), (b, a)]


class Person:
    def __init__(self, fields, n_loci):
        self.pedigree, self.name, father, mother, self.sex, twin = fields[:6]
        self.father = None if father == "." else father
        self.mother = None if mother == "." else mother
        self.twin = None if twin == "." else twin
        self.phenotypes = [None if t == "." else t for t in fields[6:6 + n_loci]]
        self.female = self.sex == "F"


def compatible(locus, person, text):
    n = len(locus.alleles)
    if person.female or not locus.xlinked:
        everything = [(m, p) for m in range(1, n + 1) for p in range(1, n + 1)]
    else:
        everything = [(m, m) for m in range(1, n + 1)]
    if text is None:
        return set(everything)
    allowed = locus.phenotypes[text] if text in locus.phenotypes else genotype_pairs(locus, text)
    return set(allowed) & set(everything)


def read_penetrances(path, loci):
    """The loci of the penetrance file and its entries: (pedigree, person, locus) -> {genotype: value}."""
    table, file_loci = {}, set()
    if path is None:
        return table, file_loci
    names = [l.name for l in loci]
    for fields in lines_of(path):
        ped, who, locus_name, text, value = fields[:5]
        l = names.index(locus_name)
        file_loci.add(l)
        entry = table.setdefault((ped, who, l), {})
        for g in genotype_pairs(loci[l], text):
            entry[g] = float(value)
    return table, file_loci


def penetrance_of(pen, person, l, g, locus):
    """A locus of the penetrance file: the entry; a genotype without one has 1 when the person's
    phenotype is blank, else 0; a male's heterozygote at an X-linked locus has 0."""
    table, file_loci = pen
    if l not in file_loci:
        return 1.0
    if locus.xlinked and not person.female and g[0] != g[1]:
        return 0.0
    entry = table.get((person.pedigree, person.name, l), {})
    if g in entry:
        return entry[g]
    return 1.0 if person.phenotypes[l] is None else 0.0


def haldane(morgans):
    return 0.5 * (1.0 - math.exp(-2.0 * morgans))


def recombination_fractions(keys, loci, free):
    """theta[l] between loci l-1 and l, for l >= 1, by sex ('M' or 'F')."""
    thetas = {"M": [None], "F": [None]}
    positions = {}
    if "MAP_FILE" in keys and not free:
        for fields in lines_of(keys["MAP_FILE"]):
            if len(fields) == 3:
                positions[fields[0]] = (fields[1], float(fields[2]), float(fields[2]))
            else:
                positions[fields[0]] = (fields[1], float(fields[3]), float(fields[4]))
    for l in range(1, len(loci)):
        a, b = positions.get(loci[l - 1].name), positions.get(loci[l].name)
        for sex, column in (("M", 1), ("F", 2)):
            if a is None or b is None or a[0] != b[0]:
                thetas[sex].append(0.5)
            else:
                thetas[sex].append(haldane(abs(b[column] - a[column]) / 100.0))
    return thetas


def transmission(parent, child, parent_genotype, gamete, loci, thetas):
    """Probability that the parent's ordered multi-locus genotype gives the child the gamete."""
    y_to_son = [l.xlinked and not parent.female and not child.female for l in loci]
    total = 0.0
    n = len(loci)
    for strands in range(2 ** n):
        s = [(strands >> l) & 1 for l in range(n)]
        v = 0.5
        for l in range(n):
            if l > 0:
                theta = thetas["F" if parent.female else "M"][l]
                v *= theta if s[l] != s[l - 1] else 1.0 - theta
            if not y_to_son[l] and gamete[l] != parent_genotype[l][s[l]]:
                v = 0.0
        total += v
    return total


def prior(person, genotype, loci):
    v = 1.0
    for l, locus in enumerate(loci):
        m, p = genotype[l]
        if locus.xlinked and not person.female:
            v *= locus.frequency[m - 1] if m == p else 0.0
        else:
            v *= locus.frequency[m - 1] * locus.frequency[p - 1]
    return v


def pedigree_likelihood(members, loci, pen_table, thetas):
    """Log-likelihood and the posterior-positive genotypes of every member of one pedigree."""
    by_name = {q.name: q for q in members}
    # One variable per twin set (its first member), the others sharing its genotype.
    primary = {}
    for q in members:
        if q.twin is not None:
            first = next(r for r in members if r.twin == q.twin)
            primary[q.name] = first.name
        else:
            primary[q.name] = q.name
    variables = [q for q in members if primary[q.name] == q.name]
    # Parents first.
    order, placed = [], set()
    while len(order) < len(variables):
        for q in variables:
            if q.name in placed:
                continue
            parents = [primary[x] for x in (q.father, q.mother) if x is not None]
            if all(x in placed for x in parents):
                order.append(q)
                placed.add(q.name)
    # Candidate multi-locus genotypes of each variable, with the penetrance of all its co-twins.
    candidates = {}
    for q in variables:
        twins = [r for r in members if primary[r.name] == q.name]
        per_locus = []
        for l, locus in enumerate(loci):
            allowed = None
            for r in twins:
                c = compatible(locus, r, r.phenotypes[l])
                allowed = c if allowed is None else allowed & c
            per_locus.append(sorted(allowed))
        options = [[]]
        for l in range(len(loci)):
            options = [o + [g] for o in options for g in per_locus[l]]
        weighted = []
        for o in options:
            w = 1.0
            for r in twins:
                for l, locus in enumerate(loci):
                    w *= penetrance_of(pen_table, r, l, o[l], locus)
            if w > 0.0:
                weighted.append((tuple(o), w))
        candidates[q.name] = weighted

    total = 0.0
    posterior = {q.name: [set() for _ in loci] for q in variables}
    assignment = {}

    def walk(k, product):
        nonlocal total
        if k == len(order):
            total += product
            for name, g in assignment.items():
                for l in range(len(loci)):
                    posterior[name][l].add(g[l])
            return
        q = order[k]
        for g, w in candidates[q.name]:
            v = product * w
            if q.mother is None:
                v *= prior(q, g, loci)
            else:
                mother = by_name[primary[q.mother]]
                father = by_name[primary[q.father]]
                v *= transmission(mother, q, assignment[mother.name], [x[0] for x in g], loci, thetas)
                v *= transmission(father, q, assignment[father.name], [x[1] for x in g], loci, thetas)
            if v > 0.0:
                assignment[q.name] = g
                walk(k + 1, v)
                del assignment[q.name]

    walk(0, 1.0)
    sets = {q.name: posterior[primary[q.name]] for q in members}
    return math.log(total), sets


def fixture(name, free=False):
    keys = read_control(os.path.join(DATA, name + ".ctl"))
    loci = read_definition(keys["LOCUS_FILE"])
    persons = [Person(f, len(loci)) for f in lines_of(keys["PEDIGREE_FILE"])]
    pen_table = read_penetrances(keys.get("PENETRANCE_FILE"), loci)
    thetas = recombination_fractions(keys, loci, free)
    pedigrees = []
    for q in persons:
        if q.pedigree not in pedigrees:
            pedigrees.append(q.pedigree)
    out = []
    for ped in pedigrees:
        members = [q for q in persons if q.pedigree == ped]
        loglik, sets = pedigree_likelihood(members, loci, pen_table, thetas)
        out.append((ped, loglik, members, sets))
    return loci, out


def main():
    os.chdir(DATA)
    lines = ["# Written by tests/peers/peeling_brute_force.py; do not edit.",
             "# loglik FIXTURE PEDIGREE LOGLIKELIHOOD",
             "# set FIXTURE PEDIGREE PERSON LOCUS GENOTYPES (maternal|paternal allele numbers)"]
    for name in FIXTURES + ["linked_free"]:
        free = name == "linked_free"
        loci, results = fixture("linked" if free else name, free)
        for ped, loglik, members, sets in results:
            lines.append("loglik %s %s %.17g" % (name, ped, loglik))
            for q in members:
                for l, locus in enumerate(loci):
                    genotypes = " ".join("%d|%d" % g for g in sorted(sets[q.name][l]))
                    lines.append("set %s %s %s %s %s" % (name, ped, q.name, locus.name, genotypes))
    with open(os.path.join(DATA, "reference.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
