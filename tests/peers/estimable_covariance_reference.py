#!/usr/bin/python3
"""The covariance of estimable functions of a singular information, by a reduced model in numpy.

Each case is an information matrix J of the parameters (GRAND, F1, F2, X, A, E) of one trait with
the constraint F1 + F2 = 0, where the data cannot separate some of them:
- "factor": the only level F1 present in the data copies GRAND (F2's column is 0), X a covariate in
  units of 1e4 (its information dwarfs the others), A and E separable (related persons);
- "unrelated": as "factor", and A and E enter the covariance alike (unrelated persons), so only
  A + E is determined.
The mean block is X'X / s2 for the design columns, the covariance block a given positive (or rank
one) matrix. The directions the data cannot tell apart are known from the design: (1, -1, 1, 0, 0,
0) (GRAND up, F1 down and F2 up, keeping F1 + F2 = 0) and, for "unrelated", (0, 0, 0, 0, 1, -1). A
function c'theta is estimable when c is orthogonal to them; its variance then comes from the
reduced model that merges what the data cannot separate (theta = T phi with phi the intercept
GRAND + F1, X, and A and E or, for "unrelated", the total variance A + E): c' T (T'JT)^-1 T' c.

Writes tests/data/optimize/estimable_covariance.txt: "information case i values" (row i of J),
"function case estimable|flat variance c..." (the variance is 0 for a flat function).
Run: /usr/bin/python3 tests/peers/estimable_covariance_reference.py
"""
import os

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "data", "optimize", "estimable_covariance.txt")


def information(unrelated):
    rng = np.random.default_rng(20250611)
    n = 40
    x = rng.normal(size=n) * 1.0e4
    design = np.column_stack([np.ones(n), np.ones(n), np.zeros(n), x])
    s2 = 2.5
    mean = design.T @ design / s2
    if unrelated:
        covariance = 0.5 * n / s2**2 * np.ones((2, 2))
    else:
        covariance = np.array([[9.0, 4.0], [4.0, 7.0]])
    j = np.zeros((6, 6))
    j[:4, :4] = mean
    j[4:, 4:] = covariance
    return j


def flat_directions(unrelated):
    flat = [[1.0, -1.0, 1.0, 0.0, 0.0, 0.0]]
    if unrelated:
        flat.append([0.0, 0.0, 0.0, 0.0, 1.0, -1.0])
    return np.array(flat)


def reduced_map(unrelated):
    e = np.eye(6)
    columns = [e[0], e[3]]
    columns += [0.5 * (e[4] + e[5])] if unrelated else [e[4], e[5]]
    return np.column_stack(columns)


FUNCTIONS = [
    [1, 0, 0, 0, 0, 0],  # GRAND
    [0, 1, 0, 0, 0, 0],  # F1
    [1, 1, 0, 0, 0, 0],  # the mean of the persons: GRAND + F1
    [0, 0, 0, 1, 0, 0],  # X
    [0, 0, 0, 0, 1, 0],  # A
    [0, 0, 0, 0, 1, 1],  # A + E
    [0, 0, 0, 0, 1, -1],  # A - E
]


def main():
    lines = ["# Written by tests/peers/estimable_covariance_reference.py."]
    for case, unrelated in (("factor", False), ("unrelated", True)):
        j = information(unrelated)
        for i, row in enumerate(j, start=1):
            lines.append(f"information {case} {i} " + " ".join(repr(float(v)) for v in row))
        t = reduced_map(unrelated)
        covariance = t @ np.linalg.inv(t.T @ j @ t) @ t.T
        flat = flat_directions(unrelated)
        for c in FUNCTIONS:
            c = np.array(c, dtype=float)
            estimable = not np.any(flat @ c)
            variance = float(c @ covariance @ c) if estimable else 0.0
            kind = "estimable" if estimable else "flat"
            lines.append(f"function {case} {kind} {variance!r} " + " ".join(str(int(v)) for v in c))
    with open(OUT, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
