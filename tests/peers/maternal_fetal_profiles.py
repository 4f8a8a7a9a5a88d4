#!/usr/bin/env python3
"""Which estimated allele frequencies fall to 0 as an element of option 26 runs off: the profile of
the likelihood of the genotypes given affection along the element's rise, written independently
of parlix, and a seeded sweep that compares the rows of parlix's summary files with it.

    maternal_fetal_profiles.py profile DEF PED --model M --element K --at V1,V2,...
    maternal_fetal_profiles.py sweep PARLIX_BINARY FIRST COUNT [--starts N] [--jobs N] [--keep DIR]

The likelihood is the one of tests/peers/maternal_fetal_reference.py (its enumeration of every
ordered genotype of every member, pedigree_terms), with the frequencies of the first locus, of any
number of alleles, estimated: log ratios r(a) = log(p(a) / p(b)) against the first allele b that
some typed member carries; an allele that no typed member carries is absent (its frequency 0, as
gene counting gives it), and so are the configurations with it. The elements that only
configurations of the divisor weight are at weight 0 (minus infinity), under models 3 and 4
element 1 is 0 (the reference), and the others and the log ratios are maximised by L-BFGS-B with
the exact score in the box [-150, 150], from 0 and from random starts; the starts that end within
1e-6 (1 + |best|) of the best give the frequencies at the maximum (several where it is not unique
in them).

profile: element K held at each value (-inf allowed), one line "VALUE LOGLIKELIHOOD p(1) p(2) ..."
with the frequencies of the best start.

The frequency of allele a falls to 0 along element K's rise (sign s, +1 as it grows) when the
profile shows it falling there: p(a) at least 1e-2 with K at 0, and with K at 40 s either below
its value at 10 s by a factor of exp(3) or, as there, below 1e-6. It does not when p(a) is below
1e-6 with K at 0, 10 s and 40 s (it is 0 whatever K does: another element's rise takes it there),
or when with K at 40 s it is at least 1e-3 and at least exp(-0.5) times its value at 10 s (it
stays). Otherwise, or where the starts at a maximum disagree, the profile does not tell, and the
allele is not compared.

sweep: study s (s = FIRST .. FIRST + COUNT - 1, Python's random.Random(s)) is 2 or 3 nuclear
families (father, mother and one or two affected children of random sex; each parent untyped with
a probability of 0, 0.3 or 0.6 fixed per study) at a locus whose frequencies the definition file
leaves to be estimated: under model 4 (half the studies) of three alleles (two in one of four),
under models 1 to 3 of two. The allele frequencies that draw the parents are uniform and
normalised. Each study runs from MFG_PAR = 0 and N - 1 other starts (each element uniform in
[-6, 6] or, one time in three, -20 or 20). Every row of an element that runs off along a ridge
("AS IT GROWS ...", "AS IT FALLS ..." but for the rows of an element at weight 0) names, after
"WHILE", the frequencies that fall to 0; each is compared with the profile above: an allele that
falls must be named, one that does not must not. The rows must also be the same from every start.
Prints each row that disagrees, each study whose rows differ by start, and at the end
"ROWS r: ALLELES a COMPARED, n NAMED, d DISAGREE; g NOT TOLD; STUDIES t DIFFER BY START"; exits 1
when something disagrees or differs.
"""
import argparse
import math
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

import numpy as np
from scipy.optimize import minimize
from scipy.special import logsumexp

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from maternal_fetal_reference import ELEMENTS, pedigree_terms  # noqa: E402

BOX = 150.0
STARTS = 5
NEAR = 1e-6

FALLS_FROM = 1e-2     # the least frequency with the element at 0 of one that falls
AT_ZERO = 1e-6        # a frequency below this is 0
STAYS_AT = 1e-3       # the least frequency far out of one that stays


def read_study(definition, pedigree):
    """From the texts of a definition and a pedigree file: the number of alleles of the first
    locus and the members of each pedigree, (name, father, mother, male, genotype or None,
    affected), the affection 2 the last column."""
    lines = [l.split() for l in definition.splitlines() if l.strip() and not l.startswith("!")]
    alleles = int(lines[0][2])
    peds = {}
    for line in pedigree.splitlines():
        w = line.split()
        if not w or w[0].startswith("!"):
            continue
        genotype = None if w[6] == "." else tuple(int(a) for a in w[6].split("/"))
        peds.setdefault(w[0], []).append((w[1], w[2], w[3], w[4] == "M", genotype, w[-1] == "2"))
    return alleles, list(peds.values())


class Likelihood:
    """The log-likelihood and its score over the 7 elements (index 0 is MFG_PAR(1)) and the log
    ratios of the estimated frequencies. An allele that no typed member carries is absent: its
    frequency is 0 and the configurations with it are left out. The log ratios are those of the
    other present alleles against the first present one."""

    def __init__(self, alleles, pedigrees, model):
        self.alleles = alleles
        self.model = model
        carried = {a for members in pedigrees for m in members if m[4] is not None for a in m[4]}
        self.present = [a - 1 for a in range(1, alleles + 1) if a in carried]
        self.ratios = self.present[1:]
        self.terms = [pedigree_terms(members, alleles, False, model) for members in pedigrees]

    def log_frequencies(self, ratios):
        r = np.full(self.alleles, -np.inf)
        r[self.present[0]] = 0.0
        r[self.ratios] = ratios
        return r - logsumexp(r)

    def exponents(self, term, theta, log_p):
        """The log of each configuration's term: minus infinity where it carries an absent allele
        or an element at weight 0 weights it."""
        trans, _, counts, founders = term
        finite = np.isfinite(theta)
        with np.errstate(invalid="ignore"):
            prior = np.where(founders > 0, founders * log_p, 0.0).sum(axis=1)
        e = trans + prior + counts @ np.where(finite, theta, 0.0)
        e[(counts[:, ~finite] > 0).any(axis=1)] = -np.inf
        return e

    def value_and_score(self, theta, ratios):
        log_p = self.log_frequencies(ratios)
        p = np.exp(log_p)
        value, d_theta, d_ratio = 0.0, np.zeros(7), np.zeros(self.alleles)
        for term in self.terms:
            _, typed, counts, founders = term
            e = self.exponents(term, theta, log_p)
            by_ratio = founders - founders.sum(axis=1)[:, None] * p[None, :]
            for sign, rows in ((1.0, typed), (-1.0, np.ones_like(typed))):
                keep = rows & np.isfinite(e)
                total = logsumexp(e[keep])
                w = np.exp(e[keep] - total)
                value += sign * total
                d_theta += sign * (w @ counts[keep])
                d_ratio += sign * (w @ by_ratio[keep])
        return value, d_theta, d_ratio[self.ratios]

    def elements(self):
        """The elements at weight 0 (only untyped configurations weight them) and those fitted."""
        log_p = self.log_frequencies(np.zeros(len(self.ratios)))
        typed, anywhere = set(), set()
        for term in self.terms:
            _, rows, counts, _ = term
            possible = np.isfinite(self.exponents(term, np.zeros(7), log_p))
            for j in range(7):
                if (counts[rows & possible, j] > 0).any():
                    typed.add(j)
                if (counts[possible, j] > 0).any():
                    anywhere.add(j)
        reference = {0} if self.model >= 3 else set()
        return sorted(anywhere - typed - reference), sorted(typed - reference)

    def profile(self, k, value, seed):
        """The maximum with element k (0-based) held at `value`: its log-likelihood and the
        frequencies of every start that ends near it."""
        pinned, fitted = self.elements()
        others = [j for j in fitted if j != k]
        n = len(others) + len(self.ratios)
        theta = np.zeros(7)
        theta[pinned] = -np.inf
        theta[k] = value

        def f(x):
            t = theta.copy()
            t[others] = x[:len(others)]
            v, d_theta, d_ratio = self.value_and_score(t, x[len(others):])
            return -v, -np.concatenate([d_theta[others], d_ratio])

        rng = np.random.default_rng(seed)
        ends = []
        for start in [np.zeros(n)] + [rng.uniform(-BOX / 3, BOX / 3, n) for _ in range(STARTS - 1)]:
            end = minimize(f, start, jac=True, method="L-BFGS-B", bounds=[(-BOX, BOX)] * n,
                           options={"ftol": 1e-15, "gtol": 1e-12, "maxiter": 5000})
            ends.append((-end.fun, np.exp(self.log_frequencies(end.x[len(others):]))))
        best = max(v for v, _ in ends)
        return best, [p for v, p in ends if v >= best - NEAR * (1.0 + abs(best))]


def verdicts(likelihood, k, sign, seed=0):
    """By allele (1..A) that is not absent: True when its frequency falls to 0 along element k's
    (1-based) rise, False when it does not, None when the profile does not tell."""
    at = {v: likelihood.profile(k - 1, sign * v, seed)[1] for v in (0.0, 10.0, 40.0)}
    out = {}
    for a in likelihood.present:
        start = [p[a] for p in at[0.0]]
        middle = [p[a] for p in at[10.0]]
        far = [p[a] for p in at[40.0]]
        if max(start + middle + far) < AT_ZERO or (min(far) >= STAYS_AT and min(far) >= math.exp(-0.5) * max(middle)):
            out[a + 1] = False
        elif min(start) >= FALLS_FROM and (max(far) <= math.exp(-3.0) * min(middle) or max(middle + far) < AT_ZERO):
            out[a + 1] = True
        else:
            out[a + 1] = None
    return out


def study(seed, starts):
    """The model, the number of alleles, the definition file, the pedigree file and the starts of
    study `seed`."""
    r = random.Random(seed)
    model = r.choice([1, 2, 3, 4, 4, 4])
    alleles = 2 if model < 4 else r.choice([2, 3, 3, 3])
    weights = [r.uniform(0.2, 1.0) for _ in range(alleles)]
    untyped_mother, untyped_father = r.choice([0.0, 0.3, 0.6]), r.choice([0.0, 0.3, 0.6])

    def genotype():
        return tuple(sorted(r.choices(range(1, alleles + 1), weights, k=2)))

    lines = []
    for f in range(1, r.randint(2, 3) + 1):
        father, mother = genotype(), genotype()
        name = f"R{f:03d}"
        lines.append(f"{name} fa . . M . {'.' if r.random() < untyped_father else '%d/%d' % father} 1")
        lines.append(f"{name} mo . . F . {'.' if r.random() < untyped_mother else '%d/%d' % mother} 1")
        for c in range(1, 1 + r.choice([1, 1, 2])):
            child = tuple(sorted((r.choice(mother), r.choice(father))))
            lines.append(f"{name} c{c} fa mo {r.choice('MF')} . {child[0]}/{child[1]} 2")
    definition = f"M1 1 {alleles} 0\n" + "".join(f"{a}\n" for a in range(1, alleles + 1)) + "[FACTORS]\nSTATUS 0\n"
    values = ["0"]
    for _ in range(starts - 1):
        values.append(", ".join(f"{r.choice([r.uniform(-6, 6), r.uniform(-6, 6), r.choice([-20, 20])]):.3f}"
                                for _ in range(ELEMENTS[model])))
    return model, definition, "\n".join(lines) + "\n", values


ROW = re.compile(r"^ MFG_PAR\((\d)\) +NO FINITE ESTIMATE")
NAMED = re.compile(r"THE FREQUENC(?:Y|IES) OF (.*?) FALLS? TO 0")


def ridge_rows(summary):
    """The rows of the elements that run off along a ridge: (element, sign, alleles named falling,
    the row's second line)."""
    lines = summary.splitlines()
    out = []
    for i, line in enumerate(lines[:-1]):
        m = ROW.match(line)
        second = lines[i + 1].strip()
        if not m or second.startswith("AS IT FALLS:"):
            continue
        named = NAMED.search(second)
        alleles = {int(a) for a in re.split(r", | AND ", named.group(1))} if named else set()
        out.append((int(m.group(1)), 1 if second.startswith("AS IT GROWS") else -1, alleles, second))
    return out


def run(binary, model, definition, pedigree, start):
    """Option 26 on the study from `start` in a folder of its own: the exit status and the summary
    file (empty when there is none)."""
    work = tempfile.mkdtemp()
    try:
        with open(os.path.join(work, "s.def"), "w") as f:
            f.write(definition)
        with open(os.path.join(work, "s.ped"), "w") as f:
            f.write(pedigree)
        with open(os.path.join(work, "run.ctl"), "w") as f:
            f.write("OPTION = 26\nVERBOSE = NO\nLOCUS_FILE = s.def\nPEDIGREE_FILE = s.ped\n"
                    "AFFECTED_LOCUS_OR_FACTOR = STATUS\nAFFECTED_DESIGNATOR = 2\nOUTPUT_FILE = run.out\n"
                    f"SUMMARY_FILE = run.sum\nMODEL = {model}\nMFG_PAR = {start}\n")
        status = subprocess.run([binary, "run.ctl"], cwd=work, capture_output=True).returncode
        path = os.path.join(work, "run.sum")
        return status, open(path).read() if os.path.exists(path) else ""
    finally:
        shutil.rmtree(work)


def check(binary, seed, starts, keep):
    """The rows of study `seed` against the profiles: (lines to print, counts)."""
    model, definition, pedigree, values = study(seed, starts)
    summaries = [run(binary, model, definition, pedigree, s)[1] for s in values]
    rows = ridge_rows(summaries[0])
    counts = {"rows": len(rows), "compared": 0, "named": 0, "disagree": 0, "not told": 0, "differ": 0}
    out = []
    for s, summary in zip(values[1:], summaries[1:]):
        if ridge_rows(summary) != rows:
            counts["differ"] = 1
            out.append(f"study {seed}, model {model}: the rows from {s} differ from those from 0")
    if rows:
        alleles, pedigrees = read_study(definition, pedigree)
        likelihood = Likelihood(alleles, pedigrees, model)
    for k, sign, named, second in rows:
        counts["named"] += len(named)
        for a, falls in verdicts(likelihood, k, sign).items():
            if falls is None:
                counts["not told"] += 1
                continue
            counts["compared"] += 1
            if falls != (a in named):
                counts["disagree"] += 1
                out.append(f"study {seed}, model {model}, MFG_PAR({k}): \"{second}\": the frequency of {a} "
                           + ("falls to 0 along its profile" if falls else "does not fall to 0 along its profile"))
    if keep and out:
        for suffix, text in (("def", definition), ("ped", pedigree)):
            with open(os.path.join(keep, f"s{seed}.{suffix}"), "w") as f:
                f.write(text)
    return out, counts


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    p = sub.add_parser("profile")
    p.add_argument("definition")
    p.add_argument("pedigree")
    p.add_argument("--model", type=int, choices=(1, 2, 3, 4), required=True)
    p.add_argument("--element", type=int, required=True)
    p.add_argument("--at", required=True)
    s = sub.add_parser("sweep")
    s.add_argument("binary")
    s.add_argument("first", type=int)
    s.add_argument("count", type=int)
    s.add_argument("--starts", type=int, default=3)
    s.add_argument("--jobs", type=int, default=2)
    s.add_argument("--keep")
    args = parser.parse_args()
    if args.command == "profile":
        alleles, pedigrees = read_study(open(args.definition).read(), open(args.pedigree).read())
        likelihood = Likelihood(alleles, pedigrees, args.model)
        for v in (float(x) for x in args.at.split(",")):
            value, frequencies = likelihood.profile(args.element - 1, v, 0)
            print(f"{v:g} {value:.10f} " + " ".join(f"{x:.6g}" for x in frequencies[0]))
        return 0
    binary = os.path.abspath(args.binary)
    if args.keep:
        os.makedirs(args.keep, exist_ok=True)
    total = {"rows": 0, "compared": 0, "named": 0, "disagree": 0, "not told": 0, "differ": 0}
    with ThreadPoolExecutor(args.jobs) as pool:
        for lines, counts in pool.map(lambda seed: check(binary, seed, args.starts, args.keep),
                                      range(args.first, args.first + args.count)):
            for line in lines:
                print(line, flush=True)
            for key in total:
                total[key] += counts[key]
    print(f"ROWS {total['rows']}: ALLELES {total['compared']} COMPARED, {total['named']} NAMED, "
          f"{total['disagree']} DISAGREE; {total['not told']} NOT TOLD; STUDIES {total['differ']} DIFFER BY START")
    return 1 if total["disagree"] or total["differ"] else 0


if __name__ == "__main__":
    sys.exit(main())
