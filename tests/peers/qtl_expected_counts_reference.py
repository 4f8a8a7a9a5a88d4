#!/usr/bin/env python3
"""Posterior expected allele counts by brute-force enumeration of ordered genotypes.

For the single-marker fixtures of tests/data/peeling/ (nuclear, three_generation, cousin_loop with
its marriage loop, xlinked, mz_twins; three-allele markers, founders in Hardy-Weinberg proportions,
some members untyped), every assignment of an ordered genotype to every person is weighted by the
founder priors, the transmissions and the phenotype compatibilities as in peeling_brute_force.py,
and each person's expected number of copies of every allele given the data is the weighted mean
over the assignments. A hemizygous male carries one copy of his allele.

Writes tests/data/peeling/expected_counts.txt: "count FIXTURE PEDIGREE PERSON c1 c2 ...", and for the
peeling run of the QTL scan fixture (tests/data/qtl_scan/qtl_masked.ped, the model loci of
peeling.ctl) tests/data/qtl_scan/peeled_counts.txt: "PEDIGREE PERSON LOCUS c1 c2 ...".
Run: /usr/bin/python3 tests/peers/qtl_expected_counts_reference.py
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import peeling_brute_force as pbf  # noqa: E402

FIXTURES = ["nuclear", "three_generation", "cousin_loop", "xlinked", "mz_twins"]
SCAN = os.path.join(HERE, "..", "data", "qtl_scan")
SCAN_LOCI = ["L04", "L05", "L28", "L29", "L30"]


def expected_counts(members, locus):
    """Posterior expected counts of each allele for every member of one pedigree at one locus."""
    by_name = {q.name: q for q in members}
    primary = {}
    for q in members:
        first = next(r for r in members if q.twin is not None and r.twin == q.twin) if q.twin is not None else q
        primary[q.name] = first.name
    variables = [q for q in members if primary[q.name] == q.name]
    order, placed = [], set()
    while len(order) < len(variables):
        for q in variables:
            parents = [primary[x] for x in (q.father, q.mother) if x is not None]
            if q.name not in placed and all(x in placed for x in parents):
                order.append(q)
                placed.add(q.name)
    candidates = {}
    for q in variables:
        allowed = None
        for r in members:
            if primary[r.name] == q.name:
                c = pbf.compatible(locus, r, r.phenotypes[0])
                allowed = c if allowed is None else allowed & c
        candidates[q.name] = sorted(allowed)
    n = len(locus.frequency)
    sums = {q.name: [0.0] * n for q in variables}
    total = 0.0
    assignment = {}

    def walk(k, product):
        nonlocal total
        if k == len(order):
            total += product
            for name, genotype in assignment.items():
                m, p = genotype[0]
                sums[name][m - 1] += product
                if not (locus.xlinked and not by_name[name].female):
                    sums[name][p - 1] += product
            return
        q = order[k]
        for g in candidates[q.name]:
            v = product
            if q.mother is None:
                v *= pbf.prior(q, [g], [locus])
            else:
                mother = by_name[primary[q.mother]]
                father = by_name[primary[q.father]]
                v *= pbf.transmission(mother, q, assignment[mother.name], [g[0]], [locus], [])
                v *= pbf.transmission(father, q, assignment[father.name], [g[1]], [locus], [])
            if v > 0.0:
                assignment[q.name] = [g]
                walk(k + 1, v)
                del assignment[q.name]

    walk(0, 1.0)
    # The assignment holds one-locus genotype lists, as the shared helpers expect; co-twins share
    # the counts of their set's first member.
    return {q.name: [x / total for x in sums[primary[q.name]]] for q in members}


def main():
    os.chdir(pbf.DATA)
    lines = ["# Written by tests/peers/qtl_expected_counts_reference.py; do not edit.",
             "# count FIXTURE PEDIGREE PERSON expected copies of alleles 1..n"]
    for name in FIXTURES:
        keys = pbf.read_control(os.path.join(pbf.DATA, name + ".ctl"))
        loci = pbf.read_definition(keys["LOCUS_FILE"])
        persons = [pbf.Person(f, len(loci)) for f in pbf.lines_of(keys["PEDIGREE_FILE"])]
        pedigrees = []
        for q in persons:
            if q.pedigree not in pedigrees:
                pedigrees.append(q.pedigree)
        for ped in pedigrees:
            members = [q for q in persons if q.pedigree == ped]
            counts = expected_counts(members, loci[0])
            for q in members:
                lines.append("count %s %s %s %s" % (name, ped, q.name, " ".join("%.12f" % c for c in counts[q.name])))
    with open(os.path.join(pbf.DATA, "expected_counts.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")
    scan_counts()
    return 0


def scan_loci():
    """The loci of the scan fixture's definition file (the rows before [FACTORS])."""
    rows = []
    for fields in pbf.lines_of(os.path.join(SCAN, "qtl.def")):
        if fields[0].startswith("["):
            break
        rows.append(fields)
    loci, k = [], 0
    while k < len(rows):
        name, chromosome, n = rows[k][0], rows[k][1], int(rows[k][2])
        locus = pbf.Locus(name, chromosome, [])
        for r in rows[k + 1:k + 1 + n]:
            locus.alleles.append(r[0])
            locus.frequency.append(float(r[1]))
        loci.append(locus)
        k += 1 + n
    return loci


def scan_counts():
    loci = scan_loci()
    persons = [pbf.Person(f, len(loci)) for f in pbf.lines_of(os.path.join(SCAN, "qtl_masked.ped"))]
    lines = ["# Written by tests/peers/qtl_expected_counts_reference.py; do not edit.",
             "# PEDIGREE PERSON LOCUS expected copies of alleles 1..n given the genotypes of qtl_masked.ped"]
    pedigrees = []
    for q in persons:
        if q.pedigree not in pedigrees:
            pedigrees.append(q.pedigree)
    for l, locus in enumerate(loci):
        if locus.name not in SCAN_LOCI:
            continue
        for ped in pedigrees:
            members = []
            for q in persons:
                if q.pedigree == ped:
                    one = pbf.Person([q.pedigree, q.name, q.father or ".", q.mother or ".", q.sex, q.twin or ".",
                                      q.phenotypes[l] or "."], 1)
                    members.append(one)
            counts = expected_counts(members, locus)
            for q in members:
                lines.append("%s %s %s %s" % (ped, q.name, locus.name, " ".join("%.12f" % c for c in counts[q.name])))
    with open(os.path.join(SCAN, "peeled_counts.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    sys.exit(main())
