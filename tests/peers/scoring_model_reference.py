#!/usr/bin/python3
"""Means and covariance matrices of the scoring engine's models on a small fixture, by numpy.

The fixture: two nuclear families (F1 with an MZ twin pair, F2 with household groups, some of them
blank) and a person of unknown sex alone in F3. Each person has a covariate, a household text, two
strain proportions, three expected allele counts and, within a pedigree, a strain sharing for
every pair of persons and pair of strain levels.

Covariances: for two values (person a, trait s) and (person b, trait t) of one pedigree the
covariance is the sum over the classes of kappa(a, b) * (L L')(s, t), L the class's loadings
(one trait: the class's variance), kappa by kind: ADDITIVE 2 x kinship, DOMINANCE delta-7,
X-ADDITIVE the X-linked kinship c0 (on the diagonal c0 + (1 - c0) x dosage), HOUSEHOLD 1 for the
same person or an equal non-blank group text, ENVIRONMENTAL 1 for the same person (MZ twins are
two persons). INBRED-STRAIN: sum over strain levels of sharing x (L L') of trait-strain pairs.
The kinship, delta-7 and X-linked kinship come from tests/peers/kinship_reference.py (recursive
definition, exact fractions).

Means: the design row of every person and trait (GRAND, FEMALE, MALE, the covariate, the household
levels H1 and H2, strain levels 1 and 2 for trait 1; GRAND and the covariate for trait 2; three
expected allele counts per trait last) times the parameter vector; a row is missing when the
covariate, the household text (trait 1) or an expected count (1e20) is missing.

Writes tests/data/scoring/model_persons.txt, model_sharing.txt, model_covariances.txt and
model_means.txt. Run: /usr/bin/python3 tests/peers/scoring_model_reference.py
"""
import os
import random
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from kinship_reference import coefficients  # noqa: E402

DATA = os.path.join(HERE, "..", "data", "scoring")
ABSENT = 1.0e20

# pedigree, person, father, mother, sex, twin, group, covariate, expected counts (3), strain (2)
PERSONS = [
    ("F1", "dad", "0", "0", "M", "-", "A", 1.5, (0.0, 1.0, 1.0), (0.25, 0.5)),
    ("F1", "mom", "0", "0", "F", "-", "A", -0.5, (1.0, 1.0, 0.0), (0.75, 0.25)),
    ("F1", "kid1", "dad", "mom", "F", "T1", "-", 0.25, (0.5, 1.0, 0.5), (0.5, 0.375)),
    ("F1", "kid2", "dad", "mom", "F", "T1", "-", 2.0, (0.5, 1.0, 0.5), (0.5, 0.375)),
    ("F1", "kid3", "dad", "mom", "M", "-", "B", None, (1.0, 0.0, 1.0), (0.5, 0.375)),
    ("F2", "dad2", "0", "0", "M", "-", "H1", 0.75, (2.0, 0.0, 0.0), (1.0, 0.0)),
    ("F2", "mom2", "0", "0", "F", "-", "H1", 1.25, (0.0, 2.0, 0.0), (0.0, 1.0)),
    ("F2", "c1", "dad2", "mom2", "M", "-", "H2", -1.0, (1.0, 1.0, 0.0), (0.5, 0.5)),
    ("F2", "c2", "dad2", "mom2", "F", "-", "-", 0.5, (1.0, ABSENT, 0.0), (0.5, 0.5)),
    ("F2", "c3", "dad2", "mom2", "F", "-", "-", 3.0, (1.0, 1.0, 0.0), (0.5, 0.5)),
    ("F3", "loner", "0", "0", "U", "-", "H2", 0.0, (0.0, 0.0, 2.0), (0.125, 0.875)),
]
LEVELS = 2  # strain levels (populations - 1)


def pedigrees():
    out = {}
    for p in PERSONS:
        out.setdefault(p[0], []).append(p)
    return out


def kinships(rows):
    """(kinship, delta7, X-linked kinship) of every ordered pair of names."""
    table = {}
    auto = coefficients([(r[1], r[2], r[3], r[4], r[5]) for r in rows], 0)
    xlin = coefficients([(r[1], r[2], r[3], r[4], r[5]) for r in rows], 1)
    for (a, b, k, d), (_, _, kx, _) in zip(auto, xlin):
        table[(a, b)] = table[(b, a)] = (float(k), float(d), float(kx))
    return table


def sharing(rows, rng):
    """Strain sharing g[(a, b)][s, t] with g[(b, a)] = g[(a, b)]', and 1 + something on a diagonal."""
    g = {}
    names = [r[1] for r in rows]
    for i, a in enumerate(names):
        for b in names[: i + 1]:
            m = np.array([[rng.randint(0, 8) / 8.0 for _ in range(LEVELS)] for _ in range(LEVELS)])
            if a == b:
                m = (m + m.T) / 2.0
            g[(a, b)] = m
            g[(b, a)] = m.T
    return g


def loadings(par, offset, b, traits):
    """L (traits x b) of a class whose parameters start after par[offset] (0-based offset)."""
    L = np.zeros((traits, b))
    pos = offset
    for t in range(1, traits + 1):
        for m in range(1, min(t, b) + 1):
            L[t - 1, m - 1] = par[pos]
            pos += 1
    return L


def strain_loadings(par, offset, b):
    L = np.zeros((b, b))
    pos = offset
    for r in range(1, b + 1):
        for m in range(1, r + 1):
            L[r - 1, m - 1] = par[pos]
            pos += 1
    return L


def class_count(kind, b, traits):
    return b * (b + 1) // 2 if kind == "INBRED-STRAIN" else b * (b + 1) // 2 + (traits - b) * b


# name, traits, mean parameters, classes (kind, b), dosage position (1-based, 0 none), par
CASES = [
    ("one_trait", 1, 1, [("ADDITIVE", 1), ("ENVIRONMENTAL", 1)], 0, [0.0, 2.5, 1.25]),
    ("two_traits", 2, 2, [("ADDITIVE", 2), ("ENVIRONMENTAL", 1)], 0, [0.0, 0.0, 1.1, -0.6, 0.9, 0.8, 1.3]),
    ("mixed", 2, 2,
     [("ADDITIVE", 1), ("DOMINANCE", 1), ("X-ADDITIVE", 1), ("HOUSEHOLD", 2), ("ENVIRONMENTAL", 2)], 15,
     [0.0, 0.0, 1.2, 0.7, 0.5, -0.4, 0.9, 0.6, 0.8, 0.3, 1.1, 1.05, -0.2, 0.95, 0.35]),
    ("inbred_strain", 2, 2, [("INBRED-STRAIN", 4), ("ENVIRONMENTAL", 2)], 0,
     [0.0, 0.0, 1.0, 0.3, 0.8, -0.2, 0.4, 0.9, 0.5, -0.3, 0.2, 0.7, 1.1, 0.25, 0.6]),
]


def covariance_case(name, traits, mean_parameters, classes, dosage, par, families, shares):
    par = np.array(par)
    offset = mean_parameters
    terms = []  # (kind, matrix over traits or trait-strain pairs)
    for kind, b in classes:
        if kind == "INBRED-STRAIN":
            L = strain_loadings(par, offset, b)
            V = L @ L.T
        elif traits == 1:
            V = np.array([[par[offset]]])  # one trait: the class's parameter is its variance
        else:
            L = loadings(par, offset, b, traits)
            V = L @ L.T
        terms.append((kind, V))
        offset += class_count(kind, b, traits)
    lines = []
    for ped, rows in families.items():
        kin = kinships(rows)
        for i, ra in enumerate(rows):
            for rb in rows[i:]:
                a, b = ra[1], rb[1]
                k, d7, kx = kin[(a, b)]
                for s in range(1, traits + 1):
                    for t in range(1, traits + 1):
                        if a == b and t < s:
                            continue
                        cov = 0.0
                        for kind, V in terms:
                            if kind == "INBRED-STRAIN":
                                g = shares[ped][(a, b)]
                                for lev_a in range(LEVELS):
                                    for lev_s in range(LEVELS):
                                        R = (s - 1) * LEVELS + lev_s
                                        S = (t - 1) * LEVELS + lev_a
                                        cov += V[R, S] * g[lev_s, lev_a]
                                continue
                            if kind == "ADDITIVE":
                                kappa = 2.0 * k
                            elif kind == "DOMINANCE":
                                kappa = d7
                            elif kind == "X-ADDITIVE":
                                kappa = kx + (1.0 - kx) * par[dosage - 1] if a == b else kx
                            elif kind == "HOUSEHOLD":
                                kappa = 1.0 if a == b or (ra[6] != "-" and ra[6] == rb[6]) else 0.0
                            else:
                                kappa = 1.0 if a == b else 0.0
                            cov += kappa * V[s - 1, t - 1]
                        lines.append(f"{name} {ped} {a} {s} {b} {t} {cov!r}")
    return lines


def mean_rows():
    # parameters: trait 1 at 1..8, trait 2 at 9..10, expected allele effects 11..13 (trait 1), 14..16
    beta = np.array([1.5, 0.4, -0.3, 0.75, 0.6, -1.1, 2.2, -0.9, -2.0, 0.35, 0.1, -0.2, 0.3, 0.45, 0.05, -0.15])
    lines = []
    for p in PERSONS:
        ped, name, _, _, sex, _, group, cov, expected, strain = p
        for trait in (1, 2):
            x = np.zeros(16)
            missing = False
            if trait == 1:
                x[0] = 1.0
                x[1] = 1.0 if sex == "F" else 0.0
                x[2] = 1.0 if sex == "M" else 0.0
                if cov is None:
                    missing = True
                else:
                    x[3] = cov
                if group == "-":
                    missing = True
                else:
                    x[4] = 1.0 if group == "H1" else 0.0
                    x[5] = 1.0 if group == "H2" else 0.0
                x[6], x[7] = strain
                first = 10
            else:
                x[8] = 1.0
                if cov is None:
                    missing = True
                else:
                    x[9] = cov
                first = 13
            if any(e >= ABSENT for e in expected):
                missing = True
            else:
                x[first:first + 3] = expected
            mu = float(x @ beta)
            xs = " ".join(repr(float(v)) for v in x)
            lines.append(f"{ped} {name} {trait} {int(missing)} {mu!r} {xs}")
    return beta, lines


def main():
    os.makedirs(DATA, exist_ok=True)
    families = pedigrees()
    rng = random.Random(20240611)
    shares = {ped: sharing(rows, rng) for ped, rows in families.items()}
    with open(os.path.join(DATA, "model_persons.txt"), "w") as f:
        f.write("# pedigree person father mother sex twin group covariate e1 e2 e3 s1 s2"
                " (tests/peers/scoring_model_reference.py)\n")
        for p in PERSONS:
            ped, name, fa, mo, sex, twin, group, cov, e, s = p
            cov_text = "." if cov is None else repr(cov)
            f.write(f"{ped} {name} {fa} {mo} {sex} {twin} {group} {cov_text} "
                    + " ".join(repr(v) for v in e) + " " + " ".join(repr(v) for v in s) + "\n")
    with open(os.path.join(DATA, "model_sharing.txt"), "w") as f:
        f.write("# pedigree person_a person_b level_a level_b sharing(level_a, level_b, a, b)\n")
        for ped, table in shares.items():
            for (a, b), m in table.items():
                for la in range(LEVELS):
                    for lb in range(LEVELS):
                        f.write(f"{ped} {a} {b} {la + 1} {lb + 1} {m[la, lb]!r}\n")
    with open(os.path.join(DATA, "model_covariances.txt"), "w") as f:
        f.write("# case: name traits mean_parameters dosage par... ; class lines: name kind factors\n")
        f.write("# covariance lines: name pedigree person_a trait_a person_b trait_b covariance\n")
        for name, traits, mean_parameters, classes, dosage, par in CASES:
            f.write(f"case {name} {traits} {mean_parameters} {dosage} " + " ".join(repr(v) for v in par) + "\n")
            for kind, b in classes:
                f.write(f"class {name} {kind} {b}\n")
        for case in CASES:
            for line in covariance_case(*case, families, shares):
                f.write("cov " + line + "\n")
    beta, lines = mean_rows()
    with open(os.path.join(DATA, "model_means.txt"), "w") as f:
        f.write("# beta, then per person and trait: pedigree person trait missing mu x1..x16\n")
        f.write("beta " + " ".join(repr(float(v)) for v in beta) + "\n")
        for line in lines:
            f.write(line + "\n")


if __name__ == "__main__":
    main()
