#!/usr/bin/python3
"""The score statistic restricted to C delta = 0, the reference of the optimiser's bordered table.

For a fixed positive definite information J (5 x 5), a score s and two constraint rows C, the
statistic is s' Z (Z'JZ)^-1 Z' s and the constrained Fisher step Z (Z'JZ)^-1 Z' s, Z an
orthonormal basis of the null space of C (from the SVD). Writes tests/data/optimize/score_table.txt:
lines "information i values", "score values", "constraint r values", "statistic value",
"step values".
Run: /usr/bin/python3 tests/peers/score_table_reference.py
"""
import os

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "data", "optimize", "score_table.txt")

rng = np.random.default_rng(7)
a = rng.normal(size=(5, 5))
information = a @ a.T + 0.5 * np.eye(5)
score = rng.normal(size=5)
constraint = np.array([[0.0, 1.0, 1.0, 0.0, 0.0], [1.0, 0.0, 0.0, 2.0, -1.0]])
_, _, vt = np.linalg.svd(constraint)
z = vt[2:].T
middle = np.linalg.inv(z.T @ information @ z)
step = z @ middle @ z.T @ score
statistic = score @ step

with open(OUT, "w") as f:
    f.write("# Written by tests/peers/score_table_reference.py.\n")
    for i, row in enumerate(information, 1):
        f.write(f"information {i} " + " ".join(f"{x:.17g}" for x in row) + "\n")
    f.write("score " + " ".join(f"{x:.17g}" for x in score) + "\n")
    for r, row in enumerate(constraint, 1):
        f.write(f"constraint {r} " + " ".join(f"{x:.17g}" for x in row) + "\n")
    f.write(f"statistic {statistic:.17g}\n")
    f.write("step " + " ".join(f"{x:.17g}" for x in step) + "\n")
