#!/usr/bin/python3
"""Ordinary least-squares estimates of the mean parameters of two traits, by numpy.

The fixture: pedigrees present in 1 to 3 copies, with probands, sex, a covariate, a factor of
three levels (A, B, C; some blank) and two traits with missing values. Only non-probands count; a
value counts when the trait value, the covariate and (trait 1) the factor are present, and each
counted row is repeated as often as its pedigree's copies.

full_rank: trait 1 on GRAND, MALE, the covariate, levels B and C; trait 2 on GRAND and the
  covariate; numpy.linalg.lstsq of the stacked design.
constrained: trait 1 on GRAND, FEMALE, MALE, the covariate, levels A, B and C (a rank-deficient
  design), with FEMALE + MALE = 0 and A + B + C = 0; numpy's solution of the KKT system
  [[X'X, C'], [C, 0]] [beta; lambda] = [X'y; 0].

The residual standard deviation of each trait is sqrt(sum r^2 / count) over its counted values,
each value once (not repeated by copies).

Writes tests/data/scoring/least_squares_persons.txt and least_squares_expected.txt.
Run: /usr/bin/python3 tests/peers/least_squares_reference.py
"""
import os
import random

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "data", "scoring")


def simulate(rng):
    """(pedigree, copies, person, sex, proband, level, covariate, y1, y2); None for a missing value."""
    rows = []
    for p in range(1, 11):
        ped = f"L{p}"
        copies = 1 + (p % 3)
        for i in range(1, rng.randint(2, 6) + 1):
            sex = rng.choice("MF")
            level = rng.choice(["A", "B", "C", "A", "B", "C", None])
            cov = round(rng.gauss(0.0, 1.0), 6)
            effect = {"A": -0.5, "B": 0.25, "C": 0.75, None: 0.0}[level]
            y1 = round(12.0 + (0.8 if sex == "M" else -0.8) + 1.5 * cov + effect + rng.gauss(0.0, 1.0), 6)
            y2 = round(3.0 - 0.7 * cov + rng.gauss(0.0, 0.5), 6)
            rows.append((ped, copies, f"{ped}_{i}", sex, i == 1 and p % 2 == 0,
                         level, None if rng.random() < 0.08 else cov,
                         None if rng.random() < 0.1 else y1, None if rng.random() < 0.1 else y2))
    return rows


def design(rows, trait, predictors):
    X, y, w = [], [], []
    for ped, copies, name, sex, proband, level, cov, y1, y2 in rows:
        value = y1 if trait == 1 else y2
        if proband or value is None or cov is None:
            continue
        if trait == 1 and level is None:
            continue
        x = []
        for p in predictors:
            x.append({"GRAND": 1.0, "FEMALE": float(sex == "F"), "MALE": float(sex == "M"), "COV": cov,
                      "A": float(level == "A"), "B": float(level == "B"), "C": float(level == "C")}[p])
        X.append(x)
        y.append(value)
        w.append(copies)
    return np.array(X), np.array(y), np.array(w)


def stacked(rows, traits):
    """The block-diagonal design of both traits, rows repeated per copy, and each trait's rows once."""
    blocks, ys, once = [], [], []
    for t, predictors in enumerate(traits, start=1):
        X, y, w = design(rows, t, predictors)
        blocks.append(np.repeat(X, w, axis=0))
        ys.append(np.repeat(y, w))
        once.append((X, y))
    width = sum(b.shape[1] for b in blocks)
    X = np.zeros((sum(b.shape[0] for b in blocks), width))
    r = c = 0
    for b in blocks:
        X[r:r + b.shape[0], c:c + b.shape[1]] = b
        r += b.shape[0]
        c += b.shape[1]
    return X, np.concatenate(ys), once


def residual_sd(once, beta, traits):
    out, c = [], 0
    for (X, y), predictors in zip(once, traits):
        b = beta[c:c + len(predictors)]
        c += len(predictors)
        r = y - X @ b
        out.append(float(np.sqrt(np.sum(r * r) / len(r))))
    return out


CASES = [
    ("full_rank", [["GRAND", "MALE", "COV", "B", "C"], ["GRAND", "COV"]], []),
    ("constrained", [["GRAND", "FEMALE", "MALE", "COV", "A", "B", "C"], ["GRAND", "COV"]],
     [[0, 1, 1, 0, 0, 0, 0, 0, 0], [0, 0, 0, 0, 1, 1, 1, 0, 0]]),
]


def main():
    rows = simulate(random.Random(20240614))
    os.makedirs(DATA, exist_ok=True)
    text = lambda v: "." if v is None else repr(v)  # noqa: E731
    with open(os.path.join(DATA, "least_squares_persons.txt"), "w") as f:
        f.write("# pedigree copies person sex proband level covariate y1 y2 ('.' missing)"
                " (tests/peers/least_squares_reference.py)\n")
        for ped, copies, name, sex, proband, level, cov, y1, y2 in rows:
            f.write(f"{ped} {copies} {name} {sex} {int(proband)} {level or '.'} {text(cov)} {text(y1)} {text(y2)}\n")
    with open(os.path.join(DATA, "least_squares_expected.txt"), "w") as f:
        f.write("# case name; predictors name trait names...; constraint name row...;"
                " estimates name beta...; scale name sd1 sd2\n")
        for name, traits, constraints in CASES:
            X, y, once = stacked(rows, traits)
            if constraints:
                C = np.array(constraints, dtype=float)
                k = C.shape[0]
                kkt = np.block([[X.T @ X, C.T], [C, np.zeros((k, k))]])
                beta = np.linalg.solve(kkt, np.concatenate([X.T @ y, np.zeros(k)]))[:X.shape[1]]
                assert np.linalg.matrix_rank(X) < X.shape[1]
            else:
                beta = np.linalg.lstsq(X, y, rcond=None)[0]
            f.write(f"case {name}\n")
            for t, predictors in enumerate(traits, start=1):
                f.write(f"predictors {name} {t} " + " ".join(predictors) + "\n")
            for row in constraints:
                f.write(f"constraint {name} " + " ".join(str(v) for v in row) + "\n")
            f.write(f"estimates {name} " + " ".join(repr(float(b)) for b in beta) + "\n")
            f.write(f"scale {name} " + " ".join(repr(s) for s in residual_sd(once, beta, traits)) + "\n")


if __name__ == "__main__":
    main()
