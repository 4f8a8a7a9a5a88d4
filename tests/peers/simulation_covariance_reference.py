#!/usr/bin/python3
"""Covariance matrices of simulated trait values in two small pedigrees, by numpy.

The fixture: pedigrees FAM1 (three generations, six persons) and FAM2 (seven persons with an MZ
twin pair and a married-in spouse), a household text per person (some blank), two traits LDL and
HDL, and two strains B6 and DBA with a strain sharing for every pair of persons and of strains.

For the values (person a, trait s) and (person b, trait t) of one pedigree the covariance is

    sum over the classes j of M_j(s, t) * B_j(a, b)
    + sum over strains u, v of M_IS((s - 1) P + u, (t - 1) P + v) * sharing(u, v, a, b)

that is, over all (person, trait) pairs, sum_j kron(B_j, M_j) plus the inbred-strain term, with
B by class: ADDITIVE 2 x kinship, HOUSEHOLD 1 for the same person or an equal non-blank household
text, X-ADDITIVE the X-linked kinship c (on the diagonal c + (1 - c) x dosage), ENVIRONMENTAL the
identity. Kinships come from tests/peers/kinship_reference.py (recursive definition, exact
fractions; MZ twins are one person there). The sharing of each pedigree is G = A A' / 16 over the
(strain, person) pairs for an integer matrix A, so that every matrix here is positive
semi-definite, and so is their sum.

Writes tests/data/trait_simulation/: persons.txt (the pedigree file lines), sharing.txt,
parameters.txt (a trait-simulation parameter file holding every M_j) and covariances.txt.
Run: /usr/bin/python3 tests/peers/simulation_covariance_reference.py
"""
import os
import random
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from kinship_reference import coefficients  # noqa: E402

DATA = os.path.join(HERE, "..", "data", "trait_simulation")

# pedigree, person, father, mother, sex, twin, household ("-" blank), LDL, HDL
PERSONS = [
    ("FAM1", "gf", "0", "0", "M", "-", "H1", 3.1, 1.2),
    ("FAM1", "gm", "0", "0", "F", "-", "H1", 2.9, 1.5),
    ("FAM1", "dad", "gf", "gm", "M", "-", "H2", 3.4, 1.1),
    ("FAM1", "mom", "0", "0", "F", "-", "H2", 2.7, 1.6),
    ("FAM1", "kid1", "dad", "mom", "F", "-", "H2", 2.5, 1.4),
    ("FAM1", "kid2", "dad", "mom", "M", "-", "-", 2.8, 1.3),
    ("FAM2", "f", "0", "0", "M", "-", "A", 3.3, 1.0),
    ("FAM2", "m", "0", "0", "F", "-", "A", 3.0, 1.7),
    ("FAM2", "c1", "f", "m", "F", "T1", "A", 2.6, 1.5),
    ("FAM2", "c2", "f", "m", "F", "T1", "-", 2.6, 1.4),
    ("FAM2", "c3", "f", "m", "M", "-", "B", 3.5, 1.1),
    ("FAM2", "sp", "0", "0", "F", "-", "B", 2.4, 1.8),
    ("FAM2", "g", "c3", "sp", "M", "-", "B", 3.2, 1.2),
]
TRAITS = ["LDL", "HDL"]
STRAINS = ["B6", "DBA"]
DOSAGE = 0.2  # par(xx_additive_parameter)

# The class matrices over the traits, and over (trait, strain) pairs for INBRED-STRAIN.
CLASSES = {
    "ADDITIVE": np.array([[1.2, 0.3], [0.3, 0.8]]),
    "HOUSEHOLD": np.array([[0.5, -0.1], [-0.1, 0.4]]),
    "X-ADDITIVE": np.array([[0.3, 0.05], [0.05, 0.2]]),
    "ENVIRONMENTAL": np.array([[1.0, 0.25], [0.25, 0.9]]),
}
STRAIN_LOADINGS = np.array([[1.0, 0, 0, 0], [0.5, 0.75, 0, 0], [-0.25, 0.5, 0.5, 0], [0.125, -0.5, 0.25, 0.625]])
INBRED = STRAIN_LOADINGS @ STRAIN_LOADINGS.T


def pedigrees():
    out = {}
    for p in PERSONS:
        out.setdefault(p[0], []).append(p)
    return out


def kinship_matrices(rows):
    names = [r[1] for r in rows]
    index = {n: i for i, n in enumerate(names)}
    n = len(rows)
    auto, xlinked = np.zeros((n, n)), np.zeros((n, n))
    pedigree = [(r[1], r[2], r[3], r[4], r[5]) for r in rows]
    for target, x in ((auto, 0), (xlinked, 1)):
        for a, b, k, _ in coefficients(pedigree, x):
            target[index[a], index[b]] = target[index[b], index[a]] = float(k)
    return auto, xlinked


def sharing(n, rng):
    """G over (strain, person) pairs, strain-major: G[u n + a, v n + b] = sharing(u, v, a, b)."""
    a = np.array([[rng.randint(-3, 4) for _ in range(3)] for _ in range(len(STRAINS) * n)], dtype=float)
    return a @ a.T / 16.0


def covariance(rows, g):
    n, traits, strains = len(rows), len(TRAITS), len(STRAINS)
    auto, xlinked = kinship_matrices(rows)
    house = np.array([[1.0 if i == k or (ra[6] != "-" and ra[6] == rb[6]) else 0.0
                       for k, rb in enumerate(rows)] for i, ra in enumerate(rows)])
    xadd = xlinked + np.diag((1.0 - np.diag(xlinked)) * DOSAGE)
    b = {"ADDITIVE": 2.0 * auto, "HOUSEHOLD": house, "X-ADDITIVE": xadd, "ENVIRONMENTAL": np.eye(n)}
    total = sum(np.kron(b[j], CLASSES[j]) for j in CLASSES)
    # (person, trait) rows and columns: sum over strains u, v of M((s, u), (t, w)) G((u, a), (w, b)).
    m = INBRED.reshape(traits, strains, traits, strains)
    gg = g.reshape(strains, n, strains, n)
    total = total + np.einsum("sutv,uavb->asbt", m, gg).reshape(n * traits, n * traits)
    return total


def parameter_file():
    lines = ["1                 ! mean effects", "LDL GRAND 0", "0                 ! no genotype effects"]
    effects = []
    for kind, m in CLASSES.items():
        for s in range(2):
            for t in range(s, 2):
                effects.append(f"{kind} {TRAITS[s]} {TRAITS[t]} {m[s, t]!r}")
    size = INBRED.shape[0]
    for r in range(size):
        for c in range(r, size):
            (s, u), (t, v) = divmod(r, len(STRAINS)), divmod(c, len(STRAINS))
            effects.append(f"INBRED-STRAIN {TRAITS[s]} {STRAINS[u]} {TRAITS[t]} {STRAINS[v]} {INBRED[r, c]!r}")
    return lines + [str(len(effects))] + effects


def main():
    os.makedirs(DATA, exist_ok=True)
    rng = random.Random(20240617)
    families = pedigrees()
    shares = {ped: sharing(len(rows), rng) for ped, rows in families.items()}
    with open(os.path.join(DATA, "persons.txt"), "w") as f:
        f.write("# pedigree person father mother sex twin household LDL HDL"
                " (tests/peers/simulation_covariance_reference.py)\n")
        for p in PERSONS:
            f.write(" ".join(str(x) for x in p) + "\n")
    with open(os.path.join(DATA, "sharing.txt"), "w") as f:
        f.write("# pedigree person_a person_b strain_a strain_b sharing(strain_a, strain_b, a, b)\n")
        for ped, rows in families.items():
            n = len(rows)
            for i, ra in enumerate(rows):
                for k, rb in enumerate(rows):
                    for u in range(len(STRAINS)):
                        for v in range(len(STRAINS)):
                            f.write(f"{ped} {ra[1]} {rb[1]} {u + 1} {v + 1} {shares[ped][u * n + i, v * n + k]!r}\n")
    with open(os.path.join(DATA, "parameters.txt"), "w") as f:
        f.write("\n".join(parameter_file()) + "\n")
    with open(os.path.join(DATA, "covariances.txt"), "w") as f:
        f.write(f"# dosage {DOSAGE!r}; pedigree person_a trait_a person_b trait_b covariance\n")
        for ped, rows in families.items():
            total = covariance(rows, shares[ped])
            assert np.allclose(total, total.T) and np.linalg.eigvalsh(total).min() > -1e-12
            for i, ra in enumerate(rows):
                for s in range(2):
                    for k, rb in enumerate(rows):
                        for t in range(2):
                            f.write(f"{ped} {ra[1]} {s + 1} {rb[1]} {t + 1} {total[2 * i + s, 2 * k + t]!r}\n")


if __name__ == "__main__":
    main()
