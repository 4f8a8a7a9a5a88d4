#!/usr/bin/python3
"""Kuiper's V and Watson's U^2 of the deviates of tests/data/estimates/edf_reference.txt, by a
numpy transcription of their definitions (sorted z(1..n)):
  D+ = max(i/n - z(i)), D- = max(z(i) - (i-1)/n), V = D+ + D-,
  W^2 = sum (z(i) - (2i-1)/(2n))^2 + 1/(12n), U^2 = W^2 - n (mean z - 1/2)^2.
Writes tests/data/estimates/edf_numpy_reference.txt: "V", "U2".
Run: /usr/bin/python3 tests/peers/edf_reference.py   (after tests/peers/edf_reference.R)
"""
import os

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "data", "estimates")

with open(os.path.join(DATA, "edf_reference.txt")) as f:
    for line in f:
        if line.startswith("deviates "):
            z = np.sort(np.array([float(x) for x in line.split()[1:]]))
n = len(z)
i = np.arange(1, n + 1)
v = max(0.0, np.max(i / n - z)) + max(0.0, np.max(z - (i - 1) / n))
w2 = np.sum((z - (2 * i - 1) / (2 * n)) ** 2) + 1 / (12 * n)
u2 = w2 - n * (z.mean() - 0.5) ** 2
with open(os.path.join(DATA, "edf_numpy_reference.txt"), "w") as f:
    f.write("# Written by tests/peers/edf_reference.py.\n")
    f.write(f"V {v:.17g}\nU2 {u2:.17g}\n")
