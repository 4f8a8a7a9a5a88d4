#!/usr/bin/python3
"""The person residual test by the conditional normal distribution, with numpy.

For the families of tests/data/scoring/likelihood_persons.txt under the cases one_trait_probands and
two_traits_probands of tests/peers/fisher_likelihood_reference.py (the same mean, covariance and
used values), in every pedigree (most of them with probands): for each non-proband with used values I, given all
other used values R of the pedigree,
  conditional residual c = r_I - Omega_IR Omega_RR^-1 r_R,   covariance S = Omega_II - Omega_IR Omega_RR^-1 Omega_RI,
  q = c' S^-1 c, predicted = y_I - c, variances = diag(S).
Writes tests/data/estimates/person_residual_reference.txt, one line per person:
  case pedigree person q degrees_of_freedom then per trait "predicted variance" ('. .' when unused).
Run: /usr/bin/python3 tests/peers/person_residual_reference.py
"""
import os
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from fisher_likelihood_reference import CASES, moments  # noqa: E402

PERSONS = os.path.join(HERE, "..", "data", "scoring", "likelihood_persons.txt")
OUT = os.path.join(HERE, "..", "data", "estimates", "person_residual_reference.txt")


def read_persons():
    rows, values = [], {}
    for line in open(PERSONS):
        if line.startswith("#"):
            continue
        f = line.split()
        rows.append(tuple(f[:6]))
        number = lambda t: None if t == "." else float(t)  # noqa: E731
        values[f[1]] = (f[6] == "1", number(f[7]), (number(f[8]), number(f[9])))
    return rows, values


def main():
    rows, values = read_persons()
    peds = {}
    for r in rows:
        peds.setdefault(r[0], []).append(r)
    lines = ["# Written by tests/peers/person_residual_reference.py: case pedigree person q df (predicted variance)..."]
    for case in CASES:
        name, traits = case[0], case[1]
        if name not in ("one_trait_probands", "two_traits_probands"):
            continue
        for ped, prow in peds.items():
            used, y, mu, _, omega, _ = moments(case, prow, values)
            r = y - mu
            for person in [p[1] for p in prow]:
                mine = [i for i, v in enumerate(used) if v[0] == person]
                if not mine or used[mine[0]][2]:
                    continue
                rest = [i for i in range(len(used)) if i not in mine]
                o_ir = omega[np.ix_(mine, rest)]
                solve = np.linalg.solve(omega[np.ix_(rest, rest)], np.column_stack([r[rest], o_ir.T]))
                c = r[mine] - o_ir @ solve[:, 0]
                s = omega[np.ix_(mine, mine)] - o_ir @ solve[:, 1:]
                q = float(c @ np.linalg.solve(s, c))
                cells = []
                for t in range(traits):
                    at = [k for k, i in enumerate(mine) if used[i][1] == t]
                    cells.append(". ." if not at else f"{y[mine[at[0]]] - c[at[0]]!r} {s[at[0], at[0]]!r}")
                lines.append(f"{name} {ped} {person} {q!r} {len(mine)} " + " ".join(cells))
    with open(OUT, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
