#!/usr/bin/env python3
"""Small pedigrees under the maternal-fetal incompatibility models 1-4, and an independent fit of
the option's documented likelihood for them: a sibling of mfgi_trios.py for studies that are not
plain trios (parents untyped, several children, pedigree copies, populations).

    mfgi_families.py fit DEF PED --model M [--copies] [--populations FACTOR]
    mfgi_families.py profile DEF PED --model M --element K --at V1,V2,... [--copies] [--populations FACTOR]
    mfgi_families.py value DEF PED --model M --theta T1,T2,... [--ratios R1,...] [--copies] [--populations FACTOR]

DEF is a definition file whose first locus (autosomal) is the tested one: its allele frequencies,
per population, are used as written (a population column '.' or no frequencies at all: estimated,
through log ratios against allele 1). PED is a pedigree file (pedigree person father mother sex
twin genotype ... affection, the affection 2 or CASE the last column; with --copies a pedigree's
header line "MEMBERS NAME COPIES" before its members, as READ_PEDIGREE_COPIES reads it; with
--populations the last column names the person's population, which must be among FACTOR's levels
in DEF, and the affection is the column before it).

The likelihood of a pedigree is the sum over every ordered genotype of every member of the
founders' priors (products of the frequencies of their population, as given: the sum need not be
1) times random transmission times, for each affected child whose mother is in the pedigree,
exp(theta_k) for the element k of the cell of the mother's and the child's genotypes; the sum
over the genotypes that the typed members show divided by the sum over all of them. Sums are
taken in logs (logsumexp over the configurations), so weights of exp(+-300) are exact.

fit: the elements that some typed configuration weights are fitted; those that only untyped
configurations weight are at weight 0 (theta = -inf); model 3 and 4 hold element 1 at 0. The
supremum is sought by L-BFGS-B in the box [-40, 40] (a weight of exp(40) is within 1e-17 of its
limit) from 0 and from corners of the half box (at most 16), then by Nelder-Mead, with each fitted
element also tried at weight 0; the frequencies' log ratios in [-40, 40]. Prints "SUPREMUM v", "NULL v" (every element 0, the
frequencies maximised), "STATISTIC v", "DF n" and one line per element, "MFG_PAR(k) value" (inf,
-inf, or the value in the box). profile: the supremum over everything else with element K held at
each value (-inf allowed), one line "VALUE LOGLIKELIHOOD MFG_PAR(j)=x ..." each, x the value of each
other fitted element at that supremum (how the others move with element K). value: the log-likelihood at
theta (7 values; an estimated population's frequencies at their maximum given theta).
"""
import argparse
import itertools
import math
import os
import sys

import numpy as np
from scipy.optimize import minimize
from scipy.special import logsumexp

# The cells of the models' tables, as the peer reference of the shapes of the likelihood reads them.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "peers"))
from maternal_fetal_reference import ELEMENTS, cell_element  # noqa: E402

BOX = 40.0


def read_definition(path, factor):
    """The first locus's alleles and frequencies (alleles x populations, None where estimated) and
    the population names (the factor's levels; one unnamed population without a factor)."""
    lines = [l.split() for l in open(path) if l.strip() and not l.startswith("!")]
    alleles = int(lines[0][2])
    rows = lines[1:1 + alleles]
    populations = [None]
    if factor:
        at = next(i for i, w in enumerate(lines) if w[0] == factor and len(w) == 2)
        populations = [w[0] for w in lines[at + 1:at + 1 + int(lines[at][1])]]
    freq = []
    for p in range(len(populations)):
        column = [r[1 + p] if len(r) > 1 + p else "." for r in rows]
        freq.append(None if "." in column else [float(v) for v in column])
    return alleles, freq, populations


def read_pedigrees(path, copies, populations):
    """Pedigrees: (copies, members), a member (name, father, mother, male, genotype or None,
    affected, population index)."""
    peds = []
    left = 0  # members of the pedigree of the last header still to read
    for line in open(path):
        w = line.split()
        if not w or w[0].startswith("!"):
            continue
        if copies and left == 0:
            peds.append([int(w[2]), [], w[1]])
            left = int(w[0])
            continue
        if copies:
            w = [peds[-1][2]] + w
            left -= 1
        if not copies and (not peds or peds[-1][2] != w[0]):
            peds.append([1, [], w[0]])
        population = 0
        status = w[-1]
        if populations[0] is not None:
            population = populations.index(w[-1])
            status = w[-2]
        genotype = None if w[6] == "." else tuple(int(a) for a in w[6].replace("|", "/").split("/"))
        peds[-1][1].append((w[1], w[2], w[3], w[4] == "M", genotype, status in ("2", "CASE"), population))
    return [(p[0], p[1]) for p in peds]


class Pedigree:
    """Per configuration of ordered genotypes: the log transmission, whether the typed members show
    it, the weighted transmissions per element and the founders' alleles per (population,
    allele)."""

    def __init__(self, members, alleles, populations, model):
        index = {m[0]: i for i, m in enumerate(members)}
        genotypes = [(a, b) for a in range(1, alleles + 1) for b in range(1, alleles + 1)]
        trans, typed, counts, founders = [], [], [], []
        for config in itertools.product(genotypes, repeat=len(members)):
            p = 1.0
            n = np.zeros(8)
            carried = np.zeros((populations, alleles))
            shows = True
            for i, (_, father, mother, male, g, affected, population) in enumerate(members):
                mat, pat = config[i]
                if g is not None and sorted(g) != sorted((mat, pat)):
                    shows = False
                if mother == "." and father == ".":
                    carried[population, mat - 1] += 1
                    carried[population, pat - 1] += 1
                    continue
                mg, fg = config[index[mother]], config[index[father]]
                p *= 0.5 * mg.count(mat) * 0.5 * fg.count(pat)
                if affected:
                    n[cell_element(model, mg, (mat, pat), male)] += 1
            if p > 0.0:
                trans.append(math.log(p))
                typed.append(shows)
                counts.append(n[1:])
                founders.append(carried.ravel())
        self.trans = np.array(trans)
        self.typed = np.array(typed)
        self.counts = np.array(counts)
        self.founders = np.array(founders)


def corners(n):
    """Starts: 0, and the corners of the box (at most 16 of them, spread over the 2^n)."""
    every = list(itertools.product((-BOX / 2, BOX / 2), repeat=n))
    step = max(1, len(every) // 16)
    return [[0.0] * n] + [list(c) for c in every[::step]]


class Study:
    def __init__(self, args):
        self.model = args.model
        self.alleles, self.freq, self.populations = read_definition(args.definition, args.populations)
        self.peds = [(c, Pedigree(m, self.alleles, len(self.populations), args.model))
                     for c, m in read_pedigrees(args.pedigree, args.copies, self.populations)]
        self.estimated = [p for p, f in enumerate(self.freq) if f is None]
        self.k = ELEMENTS[args.model]

    def log_frequencies(self, ratios):
        """log f (population x allele, flattened) from the log ratios of the estimated populations."""
        out = np.zeros((len(self.populations), self.alleles))
        for p, f in enumerate(self.freq):
            if f is None:
                r = np.concatenate([[0.0], ratios[(self.alleles - 1) * self.estimated.index(p):][:self.alleles - 1]])
                out[p] = r - logsumexp(r)
            else:
                with np.errstate(divide="ignore"):
                    out[p] = np.log(np.array(f))
        return out.ravel()

    def loglikelihood(self, theta, ratios):
        log_f = self.log_frequencies(ratios)
        total = 0.0
        for copies, ped in self.peds:
            with np.errstate(invalid="ignore"):
                prior = np.where(ped.founders > 0, ped.founders * log_f, 0.0).sum(axis=1)
                weighted = np.where(ped.counts > 0, ped.counts * theta[1:8], 0.0).sum(axis=1)
            e = ped.trans + prior + weighted
            typed = logsumexp(e[ped.typed]) if ped.typed.any() else -np.inf
            total += copies * (typed - logsumexp(e))
        return total

    def ratio_count(self):
        return (self.alleles - 1) * len(self.estimated)

    def reached(self, typed_only):
        """The elements some configuration of positive probability weights (as typed)."""
        out = set()
        log_f = self.log_frequencies(np.zeros(self.ratio_count()))
        for _, ped in self.peds:
            with np.errstate(invalid="ignore"):
                prior = np.where(ped.founders > 0, ped.founders * log_f, 0.0).sum(axis=1)
            keep = np.isfinite(prior) & (ped.typed if typed_only else True)
            for k in range(7):
                if (ped.counts[keep, k] > 0).any():
                    out.add(k + 1)
        return out

    def maximise(self, theta, free, starts):
        """The supremum over the elements `free` (in the box) and the log ratios, the others as in
        theta; the best of the starts (values of `free`)."""
        nr = self.ratio_count()
        best = (-np.inf, None)
        if not free and nr == 0:
            return self.loglikelihood(np.array(theta, dtype=float), np.zeros(0)), np.zeros(0)
        for start in starts:
            def f(x):
                t = np.array(theta, dtype=float)
                t[list(free)] = x[:len(free)]
                v = self.loglikelihood(t, x[len(free):])
                return -v if np.isfinite(v) else 1e300
            x0 = np.concatenate([np.array(start, dtype=float), np.zeros(nr)])
            r = minimize(f, x0, method="L-BFGS-B", bounds=[(-BOX, BOX)] * (len(free) + nr),
                         options={"ftol": 1e-15, "gtol": 1e-11, "maxiter": 3000})
            r = minimize(f, r.x, method="Nelder-Mead",
                         options={"xatol": 1e-9, "fatol": 1e-13, "maxiter": 20000, "maxfev": 40000})
            if -r.fun > best[0]:
                best = (-r.fun, r.x)
        return best

    def fit(self):
        typed, any_cell = self.reached(True), self.reached(False)
        theta = np.zeros(8)
        pinned = [k for k in sorted(any_cell - typed) if not (self.model >= 3 and k == 1)]
        theta[pinned] = -np.inf
        free = [k for k in sorted(typed) if not (self.model >= 3 and k == 1)]
        null = self.maximise(np.zeros(8), [], [[]])[0]
        best = self.maximise(theta, free, corners(len(free)))
        values = dict(zip(free, best[1][:len(free)])) if free else {}
        # Each fitted element at weight 0 too, the others maximised.
        for k in free:
            t = np.array(theta)
            t[k] = -np.inf
            rest = [j for j in free if j != k]
            other = self.maximise(t, rest, [[values[j] for j in rest], [0.0] * len(rest)])
            if other[0] > best[0] + 1e-12:
                best = other
                values = dict(zip(rest, other[1][:len(rest)]))
                values[k] = -np.inf
        return best[0], null, len(free) + len(pinned), {**{k: -np.inf for k in pinned}, **values}

    def profile(self, k, at):
        free = [j for j in sorted(self.reached(True)) if j != k and not (self.model >= 3 and j == 1)]
        theta = np.zeros(8)
        for j in sorted(self.reached(False) - self.reached(True)):
            if j != k and not (self.model >= 3 and j == 1):
                theta[j] = -np.inf
        out = []
        for v in at:
            t = np.array(theta)
            t[k] = v
            value, x = self.maximise(t, free, corners(len(free)))
            out.append((v, value, dict(zip(free, x[:len(free)]))))
        return out


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("command", choices=("fit", "profile", "value"))
    parser.add_argument("definition")
    parser.add_argument("pedigree")
    parser.add_argument("--model", type=int, choices=(1, 2, 3, 4), required=True)
    parser.add_argument("--copies", action="store_true")
    parser.add_argument("--populations")
    parser.add_argument("--element", type=int)
    parser.add_argument("--at")
    parser.add_argument("--theta")
    parser.add_argument("--ratios")
    args = parser.parse_args()
    study = Study(args)
    if args.command == "fit":
        supremum, null, df, values = study.fit()
        print(f"SUPREMUM {supremum:.10f}")
        print(f"NULL {null:.10f}")
        print(f"STATISTIC {2.0 * (supremum - null):.8f}")
        print(f"DF {df}")
        for k, v in sorted(values.items()):
            print(f"MFG_PAR({k}) {v if abs(v) < BOX - 1.0 else math.copysign(math.inf, v):.8f}")
    elif args.command == "profile":
        for v, value, others in study.profile(args.element, [float(x) for x in args.at.split(",")]):
            print(f"{v:g} {value:.10f} " + " ".join(f"MFG_PAR({j})={x:.4f}" for j, x in sorted(others.items())))
    else:
        theta = np.concatenate([[0.0], [float(x) for x in args.theta.split(",")]])
        theta = np.concatenate([theta, np.zeros(8 - len(theta))])
        if args.ratios:
            value = study.loglikelihood(theta, np.array([float(x) for x in args.ratios.split(",")]))
        else:
            value = study.maximise(theta, [], [[]])[0]
        print(f"LOGLIKELIHOOD {value:.10f}")


if __name__ == "__main__":
    sys.exit(main())
