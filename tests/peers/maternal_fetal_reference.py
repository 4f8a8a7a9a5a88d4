#!/usr/bin/env python3
"""Reference for option 26 (maternal-fetal genotype incompatibility): the likelihood of the
genotypes given affection, written independently of parlix, and where its supremum lies.

Regenerate (from the repository root; needs python3-numpy and python3-scipy):
    /usr/bin/python3 tests/peers/maternal_fetal_reference.py

Writes tests/data/maternal_fetal/reference.txt.

The likelihood of a pedigree is the sum, over every ordered genotype of every member at the
biallelic locus of the definition file (its given frequencies), of the founders' Hardy-Weinberg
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
direction from the fit in the smaller box, less its value there.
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
]


def read_locus(name):
    """The allele frequencies of the first locus and whether it is X-linked."""
    lines = [l.split() for l in open(os.path.join(DATA, name)) if l.strip() and not l.startswith("!")]
    return [float(lines[1][1]), float(lines[2][1])], lines[0][1] == "X"


def read_pedigrees(name):
    """Members per pedigree: (name, father, mother, male, genotype or None, affected)."""
    peds = {}
    for line in open(os.path.join(DATA, name)):
        if not line.strip() or line.startswith("!"):
            continue
        ped, person, father, mother, sex, _twin, geno, status = line.split()
        g = None if geno == "." else tuple(int(a) for a in geno.split("/"))
        peds.setdefault(ped, []).append((person, father, mother, sex == "M", g, status == "2"))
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


def pedigree_terms(members, freq, x_linked, model):
    """Per configuration of ordered genotypes: log base probability, typed flag, element counts.
    At an X-linked locus a male carries one allele, written (a, a): a founder's prior is f(a), his
    mother transmits it and his father nothing; a daughter has her father's allele."""
    index = {m[0]: i for i, m in enumerate(members)}
    diploid = [(a, b) for a in (1, 2) for b in (1, 2)]
    hemizygous = [(1, 1), (2, 2)]
    choices = [hemizygous if x_linked and m[3] else diploid for m in members]
    base, typed, counts = [], [], []
    for config in itertools.product(*choices):
        p = 1.0
        n = np.zeros(8)
        ok = True
        for i, (_, father, mother, male, g, affected) in enumerate(members):
            mat, pat = config[i]
            if g is not None and sorted(g) != sorted((mat, pat)):
                ok = False
            hemizygote = x_linked and male
            if mother == ".":
                p *= freq[mat - 1] * (1.0 if hemizygote else freq[pat - 1])
                continue
            mg, fg = config[index[mother]], config[index[father]]
            p *= 0.5 * mg.count(mat) * (1.0 if hemizygote else 0.5 * fg.count(pat))
            if affected:
                n[cell_element(model, mg, (mat, pat), male)] += 1
        if p > 0.0:
            base.append(math.log(p))
            typed.append(ok)
            counts.append(n[1:])
    return np.array(base), np.array(typed), np.array(counts)


class Likelihood:
    def __init__(self, peds, locus, model):
        self.terms = [pedigree_terms(m, *locus, model) for m in peds.values()]
        self.k = ELEMENTS[model]

    @staticmethod
    def exponents(base, counts, theta):
        """base + counts . theta, an element at minus infinity giving weight 0 where it counts."""
        finite = np.isfinite(theta)
        e = base + counts[:, finite] @ theta[finite]
        e[(counts[:, ~finite] > 0).any(axis=1)] = -np.inf
        return e

    def value_and_score(self, theta):
        total, score = 0.0, np.zeros(7)
        for base, typed, counts in self.terms:
            e = self.exponents(base, counts, theta)
            for sign, mask in ((1.0, typed), (-1.0, np.ones_like(typed))):
                lse = logsumexp(e[mask])
                w = np.exp(e[mask] - lse)
                total += sign * lse
                score += sign * (w @ counts[mask])
        return total, score

    def information(self, theta):
        info = np.zeros((7, 7))
        for base, typed, counts in self.terms:
            e = self.exponents(base, counts, theta)
            for sign, mask in ((-1.0, typed), (1.0, np.ones_like(typed))):
                c = counts[mask]
                w = np.exp(e[mask] - logsumexp(e[mask]))
                mean = w @ c
                info += sign * ((c * w[:, None]).T @ c - np.outer(mean, mean))
        return info


def theta_of(values, free, pinned=()):
    theta = np.zeros(7)
    theta[list(free)] = values
    theta[list(pinned)] = -np.inf
    return theta


def fit(lik, free, pinned, box):
    if not free:
        return np.zeros(0)

    def f(x):
        v, g = lik.value_and_score(theta_of(x, free, pinned))
        return -v, -g[free]

    best = minimize(f, np.zeros(len(free)), jac=True, method="L-BFGS-B", bounds=[(-box, box)] * len(free),
                    options={"ftol": 1e-16, "gtol": 1e-14, "maxiter": 5000, "maxcor": 20})
    return best.x


def ray(lik, theta, direction, free):
    """The log-likelihood minus its value at theta, 1, 2, 4 and 8 along the direction (on `free`)."""
    d = np.zeros(7)
    d[free] = direction
    base = lik.value_and_score(theta)[0]
    return " ".join(f"{lik.value_and_score(theta + t * d)[0] - base:+.3e}" for t in (1.0, 2.0, 4.0, 8.0))


def analyse(name, def_file, ped_file, model, rays):
    lik = Likelihood(read_pedigrees(ped_file), read_locus(def_file), model)
    k = lik.k
    weighted = [j for j in range(k) if any(c[:, j].any() for _, _, c in lik.terms)]
    candidates = [j for j in weighted if not (model >= 3 and j == 0)]
    l0 = lik.value_and_score(np.zeros(7))[0]
    lines = [f"case {name} model {model} loglikelihood_at_0 {l0:.10f}"]
    status = {j: "held" for j in range(k) if j not in weighted}
    if model >= 3:
        status[0] = "reference"
    # The likelihood does not depend on the element: the data do not inform it.
    for j in candidates:
        step = np.zeros(7)
        step[j] = 3.0
        if all(abs(lik.value_and_score(s * step)[0] - l0) < 1e-12 for s in (-1.0, 1.0)):
            status[j] = "flat"
    # No typed configuration weights the element, some configuration of the divisor does: the
    # likelihood rises as it falls, whatever the others, so its supremum has it at minus infinity.
    pinned = [j for j in candidates if j not in status and not any(c[t, j].any() for _, t, c in lik.terms)]
    for j in pinned:
        status[j] = "no_finite_estimate falls (no pair in its cells)"
    free = [j for j in candidates if j not in status]
    if not free and not pinned:
        lines.append("fitted none")
    else:
        x24 = fit(lik, free, pinned, 24.0)
        x48 = fit(lik, free, pinned, 48.0)
        theta = theta_of(x48, free, pinned)
        supremum = lik.value_and_score(theta)[0]
        info = lik.information(theta)
        # An element runs off when the box moves it. Of the others, those with a nearly null
        # curvature (an eigenvector of the exact information under 1e-6 on which they lie by more
        # than a hundredth in squared length) run off too when the likelihood still rises 40
        # further along their projection on those eigenvectors (the optimiser stopped on a ridge
        # whose score fell below its tolerance); else they lie in a valley of the likelihood, along
        # which it stays as high: with some element running off (the supremum is not attained)
        # their values along the ways to it are not bounded, else they have no unique estimate.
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
            pushed = [lik.value_and_score(theta_of(x48 + t * u, free, pinned))[0] for t in (40.0, -40.0)]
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
                together = [free[m] + 1 for m in moved if m != i]
                sign = "grows" if grows.get(i, True) else "falls"
                status[j] = f"no_finite_estimate {sign}" + (f" with {together}" if together else "")
            elif i in valley:
                status[j] = f"no_unique_estimate {x48[i]:.6f}"
            else:
                se = math.sqrt(covariance[kept.index(i), kept.index(i)])
                status[j] = f"estimate {x48[i]:.6f} se {se:.6f}"
        statistic = 2.0 * (supremum - l0)
        df = len(free) + len(pinned)
        lines.append(f"supremum {supremum:.10f}")
        lines.append(f"test {statistic:.6f} df {df} p {chi2.sf(statistic, df):.6e}")
        base = theta_of(x24, free, pinned)
        for label, direction in rays:
            lines.append(f"ray {label} from the fit in [-24, 24]: {ray(lik, base, np.array(direction, float), free)}")
    for j in range(k):
        lines.append(f"element {j + 1} {status[j]}")
    return lines


def main():
    out = ["# tests/peers/maternal_fetal_reference.py: the likelihood of option 26 written independently"]
    for case in CASES:
        out += analyse(*case)
        out.append("")
    with open(OUT, "w") as f:
        f.write("\n".join(out))
    print("\n".join(out))


if __name__ == "__main__":
    main()
