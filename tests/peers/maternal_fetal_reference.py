#!/usr/bin/env python3
"""Reference for option 26 (maternal-fetal genotype incompatibility): the likelihood of the
genotypes given affection, written independently of parlix, and where its supremum lies.

Regenerate (from the repository root; needs python3-numpy and python3-scipy):
    /usr/bin/python3 tests/peers/maternal_fetal_reference.py

Writes tests/data/maternal_fetal/reference.txt.

The likelihood of a pedigree is the sum, over every ordered genotype of every member at the
first locus of the definition file (its given frequencies), of the founders' Hardy-Weinberg
priors times random transmission times, for each affected child with its mother in the pedigree,
exp(mfg_par(k)) for the element k of the model's cell of the mother's and the child's genotypes;
the sum over the genotypes the typed members show, divided by the sum over all genotypes. The
log-likelihood is then sum over pedigrees of logsumexp(a_c + n_c . theta) over the typed
configurations minus the same over all configurations (n_c counts the weighted transmissions per
element), so that the score and information are exact (differences of means and covariances of
n_c).

For each case: the elements no configuration weights are "held"; an element on which the
likelihood does not depend at all is "flat"; an element that no typed configuration weights but
some configuration of the divisor does has the likelihood rise as it falls, whatever the others,
and is taken at minus infinity (weight 0). The others are fitted by L-BFGS-B with the exact score
inside the boxes [-24, 24] and [-48, 48] (models 3 and 4: element 1 is the reference, 0). An
element whose fitted value moves with the box has no finite estimate; of the others, those on
which the exact information does not curve are sorted by pushing them far along that flat
(analyse() says how), and the rest have their estimate and standard error. The supremum is the
likelihood at the fit in the larger box; the test of every fitted element = 0 is 2 (supremum -
log-likelihood at 0) on as many degrees of freedom. A ray line gives the log-likelihood 1, 2, 4 and 8 along a
direction from the fit in the smaller box, less its value there. An estimated frequency that the
box moves runs to its bound with the elements it moves with ("frequency 2 no_finite_estimate
falls": p2 tends to 0); else it has its estimate and standard error (delta method).

Linked cases: nuclear families typed at the first locus and at a second one linked to it (Haldane,
the map distance in cM of the map file), the likelihood summed over both parents' ordered
two-locus genotypes (their phases) and, for each child in turn, over the child's, model 1 with
given frequencies, maximised by scipy (BFGS on the value, standard errors from a central-difference
Hessian); and the same families with the second locus left out. The two maxima differ, and each
is compared with option 26 with and without the map file.
"""
import itertools
import math
import os

import numpy as np
from scipy.optimize import minimize
from scipy.special import logsumexp
from scipy.stats import chi2

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DATA = os.path.join(ROOT, "tests", "data", "maternal_fetal")
OUT = os.path.join(DATA, "reference.txt")

ELEMENTS = {1: 2, 2: 4, 3: 7, 4: 4}

# (case, definition file, pedigree file, model, rays: (label, direction over the fitted elements))
CASES = [
    ("absent_model_4", "absent.def", "families.ped", 4, []),
    ("untyped_mothers_model_2", "unknown.def", "untyped_mothers.ped", 2, []),
    ("daughters_model_1", "biallelic.def", "daughters.ped", 1, []),
    ("families_model_1", "biallelic.def", "families.ped", 1, []),
    ("families_model_2", "biallelic.def", "families.ped", 2,
     [("3+4+", (1, 1)), ("3+", (1, 0)), ("4+", (0, 1))]),
    ("families_model_3", "biallelic.def", "families.ped", 3,
     [("2+4+5+7+", (1, 1, 1, 1)), ("2+", (1, 0, 0, 0)), ("5+", (0, 0, 1, 0))]),
    ("families_model_4", "biallelic.def", "families.ped", 4, []),
    ("untyped_model_1", "biallelic.def", "untyped.ped", 1, []),
    ("sons_model_1", "biallelic.def", "sons.ped", 1, [("1+", (1, 0)), ("2+", (0, 1))]),
    ("valley_model_2", "biallelic.def", "valley.ped", 2, []),
    ("xtrios_model_1", "xtrios.def", "xtrios.ped", 1, []),
    ("xtrios_model_2", "xtrios.def", "xtrios.ped", 2, []),
    ("trios3_model_1", "unknown.def", "trios3.ped", 1, []),
    ("trios2_model_1", "unknown.def", "trios2.ped", 1, []),
    ("held_cell_model_4", "held_cell.def", "held_cell.ped", 4, []),
]


def read_locus(name, which=0):
    """Locus `which` (0 the first) of a definition file: its allele frequencies (None when they are
    not given), whether it is X-linked, and its number of alleles."""
    lines = [l.split() for l in open(os.path.join(DATA, name)) if l.strip() and not l.startswith("!")]
    at = 0
    for _ in range(which):
        at += 1 + int(lines[at][2])
    alleles = int(lines[at][2])
    rows = lines[at + 1:at + 1 + alleles]
    freq = None if len(rows[0]) < 2 else [float(r[1]) for r in rows]
    return freq, lines[at][1] == "X", alleles


def read_pedigrees(name, loci=1):
    """Members per pedigree: (name, father, mother, male, genotype or None, affected), the genotype
    of the first locus, or with loci = 2 a pair of them (the affection status is the last
    column)."""
    peds = {}
    for line in open(os.path.join(DATA, name)):
        if not line.strip() or line.startswith("!"):
            continue
        w = line.split()
        ped, person, father, mother, sex = w[:5]
        genotypes = [None if g == "." else tuple(int(a) for a in g.split("/")) for g in w[6:6 + loci]]
        peds.setdefault(ped, []).append((person, father, mother, sex == "M",
                                         genotypes[0] if loci == 1 else tuple(genotypes), w[-1] == "2"))
    return peds


def cell_element(model, m, c, male):
    """The element (0: unweighted) of a mother (m1, m2) and child (c1, c2) under the model."""
    m2, c2 = m.count(2), c.count(2)
    if model == 1:
        return 0 if m2 > 0 or c2 == 0 else (1 if male else 2)
    if model == 2:
        if m2 == 0:
            return 3 if c2 > 0 else 0
        if c2 == 0:
            return 1 if male else 2
        return 3 if c2 == 1 else 4
    if model == 3:
        if m2 == 0:
            return 1 if c2 == 0 else 2
        if m2 == 1:
            return 3 + c2
        return 7 if c2 == 2 else 6
    if sorted(c) == sorted(m):
        return 1
    if m[0] == m[1]:
        return 2
    return 3 if c[0] == c[1] else 4


def pedigree_terms(members, alleles, x_linked, model):
    """Per configuration of ordered genotypes: log transmission probability, typed flag, element
    counts and the founders' allele counts. At an X-linked locus a male carries one allele,
    written (a, a): a founder's prior is f(a), his mother transmits it and his father nothing; a
    daughter has her father's allele."""
    index = {m[0]: i for i, m in enumerate(members)}
    diploid = [(a, b) for a in range(1, alleles + 1) for b in range(1, alleles + 1)]
    hemizygous = [(a, a) for a in range(1, alleles + 1)]
    choices = [hemizygous if x_linked and m[3] else diploid for m in members]
    trans, typed, counts, founders = [], [], [], []
    for config in itertools.product(*choices):
        p = 1.0
        n = np.zeros(8)
        carried = np.zeros(alleles)
        ok = True
        for i, (_, father, mother, male, g, affected) in enumerate(members):
            mat, pat = config[i]
            if g is not None and sorted(g) != sorted((mat, pat)):
                ok = False
            hemizygote = x_linked and male
            if mother == ".":
                carried[mat - 1] += 1
                if not hemizygote:
                    carried[pat - 1] += 1
                continue
            mg, fg = config[index[mother]], config[index[father]]
            p *= 0.5 * mg.count(mat) * (1.0 if hemizygote else 0.5 * fg.count(pat))
            if affected:
                n[cell_element(model, mg, (mat, pat), male)] += 1
        if p > 0.0:
            trans.append(math.log(p))
            typed.append(ok)
            counts.append(n[1:])
            founders.append(carried)
    return np.array(trans), np.array(typed), np.array(counts), np.array(founders)


def sigmoid(x):
    return 1.0 / (1.0 + math.exp(-x)) if x >= 0 else math.exp(x) / (1.0 + math.exp(x))


class Likelihood:
    """The log-likelihood over x: the 7 elements, then (with estimated frequencies) the log ratio
    log(p2 / p1) of the frequencies of a biallelic locus."""

    def __init__(self, peds, locus, model):
        freq, x_linked, alleles = locus
        self.estimated = freq is None
        assert not self.estimated or alleles == 2
        self.freq = freq
        self.terms = [pedigree_terms(m, alleles, x_linked, model) for m in peds.values()]
        self.k = ELEMENTS[model]

    def parts(self, term, x):
        """The exponents of the configurations, their gradients over x and their second
        derivatives in the log ratio."""
        trans, _, counts, founders = term
        theta = x[:7]
        if self.estimated:
            p2 = sigmoid(x[7])
            log_p = np.array([math.log1p(-p2) if p2 < 1.0 else -np.inf, math.log(p2) if p2 > 0.0 else -np.inf])
        else:
            p2 = 0.0
            log_p = np.array([math.log(f) if f > 0.0 else -np.inf for f in self.freq])
        with np.errstate(invalid="ignore"):
            prior = np.where(founders > 0, founders * log_p, 0.0).sum(axis=1)
        finite = np.isfinite(theta)
        e = trans + prior + counts[:, finite] @ theta[finite]
        e[(counts[:, ~finite] > 0).any(axis=1)] = -np.inf
        grad = np.zeros((len(e), 8))
        grad[:, :7] = counts
        second = np.zeros(len(e))
        if self.estimated:
            total = founders.sum(axis=1)
            grad[:, 7] = founders[:, 1] - total * p2
            second = -total * p2 * (1.0 - p2)
        return e, grad, second

    def value_and_score(self, x):
        total, score = 0.0, np.zeros(8)
        for term in self.terms:
            e, grad, _ = self.parts(term, x)
            for sign, mask in ((1.0, term[1]), (-1.0, np.ones_like(term[1]))):
                keep = mask & np.isfinite(e)
                lse = logsumexp(e[keep])
                w = np.exp(e[keep] - lse)
                total += sign * lse
                score += sign * (w @ grad[keep])
        return total, score

    def information(self, x):
        info = np.zeros((8, 8))
        for term in self.terms:
            e, grad, second = self.parts(term, x)
            for sign, mask in ((-1.0, term[1]), (1.0, np.ones_like(term[1]))):
                keep = mask & np.isfinite(e)
                g = grad[keep]
                w = np.exp(e[keep] - logsumexp(e[keep]))
                mean = w @ g
                hessian = (g * w[:, None]).T @ g - np.outer(mean, mean)
                hessian[7, 7] += w @ second[keep]
                info += sign * hessian
        return info


def theta_of(values, free, pinned=(), base=None):
    theta = np.zeros(8) if base is None else np.array(base, dtype=float)
    theta[list(free)] = values
    theta[list(pinned)] = -np.inf
    return theta


def fit(lik, free, pinned, box, base=None):
    if not free:
        return np.zeros(0)

    def f(x):
        v, g = lik.value_and_score(theta_of(x, free, pinned, base))
        return -v, -g[free]

    start = np.zeros(len(free)) if base is None else np.array(base)[free]
    best = minimize(f, start, jac=True, method="L-BFGS-B", bounds=[(-box, box)] * len(free),
                    options={"ftol": 1e-16, "gtol": 1e-14, "maxiter": 5000, "maxcor": 20})
    return best.x


def ray(lik, theta, direction, free):
    """The log-likelihood minus its value at theta, 1, 2, 4 and 8 along the direction (on `free`)."""
    d = np.zeros(8)
    d[free] = direction
    base = lik.value_and_score(theta)[0]
    return " ".join(f"{lik.value_and_score(theta + t * d)[0] - base:+.3e}" for t in (1.0, 2.0, 4.0, 8.0))


def null_point(lik):
    """The elements at 0 and an estimated frequency at its best there."""
    base = np.zeros(8)
    if lik.estimated:
        best = minimize(lambda y: -lik.value_and_score(np.concatenate([np.zeros(7), y]))[0], [0.0],
                        method="Nelder-Mead", options={"xatol": 1e-12, "fatol": 1e-14})
        base[7] = best.x[0]
    return base


def analyse(name, def_file, ped_file, model, rays):
    lik = Likelihood(read_pedigrees(ped_file), read_locus(def_file), model)
    k = lik.k
    base = null_point(lik)
    # The elements that some configuration of non-zero probability weights.
    weighted = [j for j in range(k) if any(t[2][np.isfinite(lik.parts(t, base)[0]), j].any() for t in lik.terms)]
    candidates = [j for j in weighted if not (model >= 3 and j == 0)]
    l0 = lik.value_and_score(base)[0]
    lines = [f"case {name} model {model} loglikelihood_at_0 {l0:.10f}"]
    status = {j: "held" for j in range(k) if j not in weighted}
    if model >= 3:
        status[0] = "reference"
    # The likelihood does not depend on the element (or the frequency): the data do not inform it.
    for j in candidates + ([7] if lik.estimated else []):
        step = np.zeros(8)
        step[j] = 3.0
        if all(abs(lik.value_and_score(base + s * step)[0] - l0) < 1e-12 for s in (-1.0, 1.0)):
            status[j] = "flat"
    # No typed configuration weights the element, some configuration of the divisor does: the
    # likelihood rises as it falls, whatever the others, so its supremum has it at minus infinity.
    pinned = [j for j in candidates if j not in status and
              not any(t[2][t[1] & np.isfinite(lik.parts(t, base)[0]), j].any() for t in lik.terms)]
    for j in pinned:
        status[j] = "no_finite_estimate falls (no pair in its cells)"
    free = [j for j in candidates if j not in status] + ([7] if lik.estimated and 7 not in status else [])
    if not any(j < 7 for j in free) and not pinned:
        lines.append("fitted none")
        if free:
            p2 = sigmoid(base[7])
            status[7] = f"estimate {p2:.6f} se {p2 * (1.0 - p2) / math.sqrt(lik.information(base)[7, 7]):.6f}"
    else:
        x24 = fit(lik, free, pinned, 24.0, base)
        x48 = fit(lik, free, pinned, 48.0, base)
        theta = theta_of(x48, free, pinned, base)
        supremum = lik.value_and_score(theta)[0]
        info = lik.information(theta)
        # An element runs off when the box moves it. Of the others, those with a nearly null
        # curvature (an eigenvector of the exact information under 1e-6 on which they lie by more
        # than a hundredth in squared length) run off too when the likelihood still rises 40
        # further along their projection on those eigenvectors (the optimiser stopped on a ridge
        # whose score fell below its tolerance); else they lie in a valley of the likelihood, along
        # which it stays as high: with some element running off (the supremum is not attained)
        # their values along the ways to it are not bounded, else they have no unique estimate.
        # An estimated frequency takes part like an element.
        moved = [i for i in range(len(free)) if abs(x48[i] - x24[i]) > 1.0]
        grows = {i: x48[i] > x24[i] for i in moved}
        values, vectors = np.linalg.eigh(info[np.ix_(free, free)])
        null = vectors[:, values < 1e-6]
        valley = []
        for i in range(len(free)):
            if i in moved or null[i] @ null[i] <= 0.01:
                continue
            u = null @ null[i]
            u /= np.linalg.norm(u)
            pushed = [lik.value_and_score(theta_of(x48 + t * u, free, pinned, base))[0] for t in (40.0, -40.0)]
            if max(pushed) > supremum + 1e-12 * abs(supremum):
                moved.append(i)
                grows[i] = pushed[0] > pushed[1]
            else:
                valley.append(i)
        if moved:
            moved, valley = moved + valley, []
        kept = [i for i in range(len(free)) if i not in moved and i not in valley]
        covariance = np.linalg.inv(info[np.ix_([free[i] for i in kept], [free[i] for i in kept])]) if kept else None
        for i, j in enumerate(free):
            if i in moved:
                together = [free[m] + 1 for m in moved if m != i and free[m] < 7]
                frequency = [m for m in moved if free[m] == 7 and m != i]
                sign = "grows" if grows.get(i, True) else "falls"
                status[j] = f"no_finite_estimate {sign}" + (f" with {together}" if together else "")
                if frequency:
                    status[j] += " frequency " + ("grows" if grows.get(frequency[0], True) else "falls")
            elif i in valley:
                status[j] = f"no_unique_estimate {x48[i]:.6f}"
            elif j == 7:
                p2 = sigmoid(x48[i])
                se = p2 * (1.0 - p2) * math.sqrt(covariance[kept.index(i), kept.index(i)])
                status[j] = f"estimate {p2:.6f} se {se:.6f}"
            else:
                se = math.sqrt(covariance[kept.index(i), kept.index(i)])
                status[j] = f"estimate {x48[i]:.6f} se {se:.6f}"
        statistic = 2.0 * (supremum - l0)
        df = len([j for j in free if j < 7]) + len(pinned)
        lines.append(f"supremum {supremum:.10f}")
        lines.append(f"test {statistic:.6f} df {df} p {chi2.sf(statistic, df):.6e}")
        start = theta_of(x24, free, pinned, base)
        for label, direction in rays:
            lines.append(f"ray {label} from the fit in [-24, 24]: {ray(lik, start, np.array(direction, float), free)}")
    for j in range(k):
        lines.append(f"element {j + 1} {status[j]}")
    if lik.estimated:
        lines.append(f"frequency 2 {status.get(7, 'held')}")
    return lines


# Linked cases: (case, definition file, pedigree file of nuclear families with two genotype
# columns, map file).
LINKED_CASES = [("linked_families_model_1", "linked_families.def", "linked_families.ped", "linked_families.map")]


def haldane(cm):
    return 0.5 * (1.0 - math.exp(-2.0 * cm / 100.0))


class NuclearFamily:
    """A nuclear family's likelihood at the first `loci` loci (haplotypes: one allele per locus from
    each parent), summed over the ordered genotypes of the two parents and of each child in turn:
    the parents' Hardy-Weinberg priors, the transmissions (recombination fraction r between the
    loci) and the model-1 weights exp(theta[k]) of the affected children of a mother without allele
    2 who carry it; as typed (the genotypes the typed members show) or with every genotype
    unknown. Each child's sum given the parents is a + b exp(theta[k]) for its sex's k: a and b
    are kept per pair of parental genotypes."""

    def __init__(self, members, freqs, r, loci, typed):
        haplotypes = list(itertools.product(*[range(1, len(f) + 1) for f in freqs[:loci]]))
        genotypes = [(m, p) for m in haplotypes for p in haplotypes]

        def shows(person, g):
            if not typed or person[4] is None:
                return True
            return all(want is None or sorted(want) == sorted((g[0][l], g[1][l]))
                       for l, want in enumerate(person[4][:loci]))

        def prior(g):
            return math.prod(freqs[l][h[l] - 1] for h in g for l in range(loci))

        def gamete(parent, h):
            same = (parent[0] == h) + (parent[1] == h)
            if loci == 1:
                return 0.5 * same
            crossed = ((parent[0][0], parent[1][1]) == h) + ((parent[1][0], parent[0][1]) == h)
            return 0.5 * ((1.0 - r) * same + r * crossed)

        father = next(m for m in members if m[2] == "." and m[3])
        mother = next(m for m in members if m[2] == "." and not m[3])
        children = [m for m in members if m[2] != "."]
        self.k = [0 if c[3] else 1 for c in children]
        self.prior, self.a, self.b = [], [], []
        for gf in (g for g in genotypes if shows(father, g)):
            for gm in (g for g in genotypes if shows(mother, g)):
                mother_2 = 2 in (gm[0][0], gm[1][0])
                a, b = [], []
                for child in children:
                    plain = weighted = 0.0
                    for gc in genotypes:
                        if not shows(child, gc):
                            continue
                        t = gamete(gm, gc[0]) * gamete(gf, gc[1])
                        if child[5] and not mother_2 and 2 in (gc[0][0], gc[1][0]):
                            weighted += t
                        else:
                            plain += t
                    a.append(plain)
                    b.append(weighted)
                self.prior.append(prior(gf) * prior(gm))
                self.a.append(a)
                self.b.append(b)
        self.prior, self.a, self.b = np.array(self.prior), np.array(self.a), np.array(self.b)

    def loglikelihood(self, theta):
        w = np.exp(np.array([theta[k] for k in self.k]))
        return math.log(self.prior @ np.prod(self.a + self.b * w, axis=1))


def analyse_linked(name, def_file, ped_file, map_file):
    """Model 1 on nuclear families with the second locus linked (loci = 2) and left out (1)."""
    peds = read_pedigrees(ped_file, loci=2)
    freqs = [read_locus(def_file, 0)[0], read_locus(def_file, 1)[0]]
    positions = [float(l.split()[2]) for l in open(os.path.join(DATA, map_file)) if l.strip() and not l.startswith("!")]
    r = haldane(abs(positions[1] - positions[0]))
    lines = []
    for loci, label in ((2, "linked"), (1, "unlinked")):
        families = [(NuclearFamily(m, freqs, r, loci, True), NuclearFamily(m, freqs, r, loci, False))
                    for m in peds.values()]

        def loglikelihood(theta):
            return sum(typed.loglikelihood(theta) - unknown.loglikelihood(theta) for typed, unknown in families)

        best = minimize(lambda t: -loglikelihood(t), np.zeros(2), method="BFGS", options={"gtol": 1e-10})
        best = minimize(lambda t: -loglikelihood(t), best.x, method="Nelder-Mead",
                        options={"xatol": 1e-10, "fatol": 1e-13, "maxiter": 20000})
        h = 1e-4
        hessian = np.zeros((2, 2))
        for i in range(2):
            for j in range(2):
                def at(di, dj):
                    t = np.array(best.x)
                    t[i] += di
                    t[j] += dj
                    return loglikelihood(t)
                hessian[i, j] = (at(h, h) - at(h, -h) - at(-h, h) + at(-h, -h)) / (4 * h * h)
        covariance = np.linalg.inv(-hessian)
        l0 = loglikelihood(np.zeros(2))
        supremum = -best.fun
        lines.append(f"case {name}_{label} model 1 loglikelihood_at_0 {l0:.10f}")
        lines.append(f"supremum {supremum:.10f}")
        lines.append(f"test {2.0 * (supremum - l0):.6f} df 2 p {chi2.sf(2.0 * (supremum - l0), 2):.6e}")
        for k in range(2):
            lines.append(f"element {k + 1} estimate {best.x[k]:.6f} se {math.sqrt(covariance[k, k]):.6f}")
        lines.append("")
    return lines


def main():
    out = ["# tests/peers/maternal_fetal_reference.py: the likelihood of option 26 written independently"]
    for case in CASES:
        out += analyse(*case)
        out.append("")
    for case in LINKED_CASES:
        out += analyse_linked(*case)
    with open(OUT, "w") as f:
        f.write("\n".join(out))
    print("\n".join(out))


if __name__ == "__main__":
    main()
