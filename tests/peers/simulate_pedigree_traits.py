#!/usr/bin/python3
"""Simulated three-generation families with polygenic quantitative traits, for the polygenic fit.

Each family: two founder grandparents; one married child (random sex) with a founder spouse of the
other sex, and with probability 0.2 an unmarried sibling; the married couple has one child, two
with probability 0.3. About 5.5 persons per family, parents before children.

Traits (sex coded +1 male, -1 female), a the additive genetic value with covariance
G (x) 2*Phi over the family (Phi the kinship matrix), e independent across persons:
  Y1 = 10 + 0.5 sex + a1 + e1,            var(a1) = 3, var(e1) = 5
  Y2 =  5 - 0.3 sex + a2 + e2,            G = [[3, 1.2], [1.2, 2]], E = [[5, 1], [1, 4]] with Y1
  Y3 =  2 + e3 - 0.3 * (family mean of e3),  var(e3) = 4: a negative correlation within families,
       so the additive variance has its maximum at 0
  Y4 = 10 + 0.5 sex + (a + e) * sqrt(6 / w),  var(a) = 3, var(e) = 5, w ~ chi-square(6) drawn once
       per family: the multivariate t model with nu = 6
About 3% of each trait's values are missing (written ".").

Writes into --out: polygenic.def (an untyped marker M1 and the variables), polygenic.ped (pedigree,
person, father, mother, sex, twin, M1, then Y1..Y4), and the control files one_trait.ctl (Y1), two_traits.ctl (Y1 and Y2),
bound.ctl (Y3) and t_model.ctl (Y4), each with the classes ADDITIVE and ENVIRONMENTAL and the
predictors GRAND and SEX.
Run: /usr/bin/python3 tests/peers/simulate_pedigree_traits.py [--families 300] [--seed 20250301]
     [--out tests/data/polygenic]
"""
import argparse
import os

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))


def family_members(rng, f):
    """(name, father, mother, sex) rows of family f, parents first."""
    rows = [("GF", ".", ".", "M"), ("GM", ".", ".", "F")]
    child_sex = "M" if rng.random() < 0.5 else "F"
    rows.append(("C1", "GF", "GM", child_sex))
    rows.append(("SP", ".", ".", "F" if child_sex == "M" else "M"))
    if rng.random() < 0.2:
        rows.append(("C2", "GF", "GM", "M" if rng.random() < 0.5 else "F"))
    father, mother = ("C1", "SP") if child_sex == "M" else ("SP", "C1")
    for k in range(1 + (rng.random() < 0.3)):
        rows.append((f"G{k + 1}", father, mother, "M" if rng.random() < 0.5 else "F"))
    return rows


def twice_kinship(rows):
    """2 * kinship matrix of a family without inbreeding, persons in the order of rows."""
    index = {r[0]: i for i, r in enumerate(rows)}
    n = len(rows)
    phi = np.zeros((n, n))
    for j, (_, fa, mo, _) in enumerate(rows):
        if fa == ".":
            phi[j, j] = 0.5
        else:
            f, m = index[fa], index[mo]
            phi[j, j] = 0.5 * (1.0 + phi[f, m])
            for i in range(j):
                phi[i, j] = phi[j, i] = 0.5 * (phi[i, f] + phi[i, m])
    return 2.0 * phi


def simulate(families, seed):
    rng = np.random.default_rng(seed)
    g = np.array([[3.0, 1.2], [1.2, 2.0]])
    e = np.array([[5.0, 1.0], [1.0, 4.0]])
    lines = []
    for f in range(1, families + 1):
        rows = family_members(rng, f)
        n = len(rows)
        k = twice_kinship(rows)
        lk = np.linalg.cholesky(k)
        sex = np.array([1.0 if r[3] == "M" else -1.0 for r in rows])
        a = lk @ rng.standard_normal((n, 2)) @ np.linalg.cholesky(g).T
        eps = rng.standard_normal((n, 2)) @ np.linalg.cholesky(e).T
        y1 = 10.0 + 0.5 * sex + a[:, 0] + eps[:, 0]
        y2 = 5.0 - 0.3 * sex + a[:, 1] + eps[:, 1]
        e3 = 2.0 * rng.standard_normal(n)
        y3 = 2.0 + e3 - 0.3 * e3.mean()
        a4 = lk @ rng.standard_normal(n) * np.sqrt(3.0)
        e4 = rng.standard_normal(n) * np.sqrt(5.0)
        w = rng.chisquare(6.0)
        y4 = 10.0 + 0.5 * sex + (a4 + e4) * np.sqrt(6.0 / w)
        values = np.column_stack([y1, y2, y3, y4])
        values[rng.random(values.shape) < 0.03] = np.nan
        for i, (name, fa, mo, sx) in enumerate(rows):
            texts = ["." if np.isnan(v) else f"{v:.6f}" for v in values[i]]
            lines.append(f"F{f:04d} {name} {fa} {mo} {sx} . . " + " ".join(texts))
    return lines


CONTROL = """! {comment}
OPTION           = 20
MODEL            = 1
VERBOSE          = NO
LOCUS_FILE       = polygenic.def
PEDIGREE_FILE    = polygenic.ped
OUTPUT_FILE      = {name}.out
{traits}"""


def write(out, families, seed):
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "polygenic.def"), "w") as f:
        f.write("! The simulated traits (tests/peers/simulate_pedigree_traits.py) and an untyped marker.\n"
                "M1 1 2 0\n1 0.5\n2 0.5\n[VARIABLES]\nY1\nY2\nY3\nY4\n")
    with open(os.path.join(out, "polygenic.ped"), "w") as f:
        f.write(f"! {families} simulated families, seed {seed}: pedigree person father mother sex twin M1 Y1 Y2 Y3 Y4\n")
        f.write("\n".join(simulate(families, seed)) + "\n")
    controls = {
        "one_trait": ("Y1 under the classes ADDITIVE and ENVIRONMENTAL.", ["Y1"]),
        "two_traits": ("Y1 and Y2, each class with two factors.", ["Y1", "Y2"]),
        "bound": ("Y3, whose additive variance is estimated at its bound 0.", ["Y3"]),
        "t_model": ("Y4 under the multivariate t model.", ["Y4"]),
    }
    for name, (comment, traits) in controls.items():
        lines = "".join(f"TRAIT            = {t}, GRAND, SEX\n" for t in traits)
        if name == "t_model":
            lines += "MULTIVARIATE_NORMAL = NO\n"
        with open(os.path.join(out, f"{name}.ctl"), "w") as f:
            f.write(CONTROL.format(comment=comment, name=name, traits=lines))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--families", type=int, default=300)
    parser.add_argument("--seed", type=int, default=20250301)
    parser.add_argument("--out", default=os.path.join(HERE, "..", "data", "polygenic"))
    args = parser.parse_args()
    write(args.out, args.families, args.seed)


if __name__ == "__main__":
    main()
