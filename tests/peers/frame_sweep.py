#!/usr/bin/python3
"""Random studies of near copies, and the independent maxima that option 31 must reach on them.

Each study is drawn from its own seed: families (15 to 34 nuclear families, ADDITIVE and
ENVIRONMENTAL) or 80 to 249 unrelated persons (ENVIRONMENTAL alone); one, two or three traits Y1..Ym
on GRAND (and SEX in some studies), a covariate X in the model of one trait or of none; the last
trait a linear function of the others (between the traits alone, or through X, which is then in the
model of that trait or of one it copies) with noise from 1e-2 of its spread down to 1e-8 (written to
17 digits), none beyond the rounding of its 6 written decimals, noise past the precision of double
arithmetic (1e-11 to 2e-10), or exact in its decimals; each trait missing in some persons or none,
and every variable in units from 1E-6 to 1E+6 (exact decimal shifts of the text). A study of one
trait, or of traits that copy nothing, is drawn as well.

For each study the maximum of the likelihood comes from tests/peers/frame_maximum.py (the values
moved into a well-conditioned frame in exact rational arithmetic), and for each order of the TRAIT
lines the smallest share of what a trait adds to the traits before it and to the predictors of
their means, against what the predictors alone leave of it (exact, over the persons measured for
every trait): a fit must be refused as past the precision below 1e-9, and an exact copy as a copy.

  /usr/bin/python3 tests/peers/frame_sweep.py FOLDER --studies N [--seed S] [--all-orders]
      [--also SEED:STUDY ...]

writes FOLDER/sNNN.ped and sNNN.def and FOLDER/reference.txt, one line per study:
  sNNN families|unrelated TRAITS X_ON grand|sex loglik VALUE|copy ORDER:SHARE ...
with X_ON the trait whose model has X (0: none), ORDER the TRAIT lines by their traits ("213":
Y2, Y1, Y3), SHARE as above ("-" for one trait). The orders listed are both of two traits and, of
three, the order of the file and one other drawn for the study (with --all-orders, all six).
--also adds study STUDY of the sweep of seed SEED, as sSEED_STUDY, in every order.

The suite's studies (tests/data/frame_sweep) are
  /usr/bin/python3 tests/peers/frame_sweep.py tests/data/frame_sweep --studies 36 --also 1390:1 1390:4
the last two from the wide sweep of seed 1390, whose maximum the search used to miss in some orders:
three traits in families, where it took a trial at a bound for the fit while the maximum lay just
inside that bound (0.90 short), and two, where it stopped at the rounding of the score without
calling it converged (1.7E-5 short).
"""
import argparse
import itertools
import math
import os
import subprocess
import sys
from decimal import Decimal
from fractions import Fraction

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from frame_maximum import residual_sum_of_squares, centred  # noqa: E402


def families_layout(rng):
    """(pedigree, person, father, mother, sex) rows of 15 to 34 nuclear families."""
    rows = []
    for f in range(int(rng.integers(15, 35))):
        name = "F%04d" % f
        rows.append((name, "FA", ".", ".", "M"))
        rows.append((name, "MO", ".", ".", "F"))
        for k in range(int(rng.integers(1, 5))):
            rows.append((name, "K%d" % k, "FA", "MO", "M" if rng.random() < 0.5 else "F"))
    return rows


def unrelated_layout(rng):
    return [("U%05d" % i, "P", ".", ".", "M" if rng.random() < 0.5 else "F") for i in range(int(rng.integers(80, 250)))]


def correlated(rng, count, variance):
    """A covariance matrix of `count` traits with these variances and correlations within +-0.5."""
    c = np.eye(count)
    for i in range(count):
        for j in range(i):
            c[i, j] = c[j, i] = rng.uniform(-0.5, 0.5) / max(1, count - 1)
    sd = np.sqrt(variance)
    return c * np.outer(sd, sd)


def base_traits(rng, rows, count, families):
    """Polygenic values of `count` traits: additive values passed from parents to children and an
    environmental part (among unrelated persons their sum)."""
    h2 = rng.uniform(0.2, 0.7, count)
    g_cov = correlated(rng, count, h2)
    e_cov = correlated(rng, count, 1.0 - h2)
    g = {}
    values = []
    for pedigree, person, father, mother, _ in rows:
        if father == ".":
            a = rng.multivariate_normal(np.zeros(count), g_cov)
        else:
            a = 0.5 * (g[(pedigree, father)] + g[(pedigree, mother)]) + rng.multivariate_normal(np.zeros(count),
                                                                                             0.5 * g_cov)
        g[(pedigree, person)] = a
        values.append(a + rng.multivariate_normal(np.zeros(count), e_cov))
    return np.array(values)


def decimal_text(value, places=None):
    """A float as decimal text: with `places` decimals, else to 17 significant digits."""
    if places is None:
        return Decimal("%.17g" % value)
    return Decimal(repr(float(value))).quantize(Decimal(1).scaleb(-places))


def draw(seed):
    """One study: its rows of values (Decimal, None for missing) and how it was drawn."""
    rng = np.random.default_rng(seed)
    families = rng.random() < 0.5
    rows = families_layout(rng) if families else unrelated_layout(rng)
    n = len(rows)
    m = int(rng.choice([1, 2, 3], p=[0.15, 0.45, 0.4]))
    relation = "none" if m == 1 else str(rng.choice(["none", "traits", "covariate", "covariate"], p=[0.1, 0.3, 0.3, 0.3]))
    sex = rng.random() < 0.3
    kind = "noise"
    if relation != "none":
        kind = str(rng.choice(["noise", "rounding", "past", "exact"], p=[0.55, 0.25, 0.12, 0.08]))
    places = {"rounding": 6, "exact": 4}.get(kind)
    x = rng.normal(0.0, 1.0, n)
    based = m if relation == "none" else m - 1
    y = base_traits(rng, rows, based, families) + 10.0
    x_on = 0
    if relation == "covariate":
        x_on = m if rng.random() < 0.5 else int(rng.integers(1, m))
    elif rng.random() < 0.5:
        x_on = int(rng.integers(1, m + 1))
    sex_value = np.array([1.0 if r[4] == "M" else -1.0 for r in rows])
    for t in range(based):
        if sex:
            y[:, t] += 0.3 * sex_value
        if x_on == t + 1:
            y[:, t] += rng.uniform(0.3, 1.5) * x
    text = {"x": [decimal_text(v, places) for v in x]}
    for t in range(based):
        text[t] = [decimal_text(v, places) for v in y[:, t]]
    if relation != "none":
        if kind == "exact":
            slopes = [Decimal(str(rng.choice([-2.5, -0.5, 0.25, 0.75, 2, 3]))) for _ in range(based)]
            c = Decimal(str(rng.choice([-1.5, 0.5, 0.6]))) if relation == "covariate" else Decimal(0)
            text[m - 1] = [sum((s * text[t][i] for t, s in enumerate(slopes)), Decimal(0)) + c * text["x"][i] +
                           Decimal(7) for i in range(n)]
        else:
            slopes = rng.uniform(-2.5, 2.5, based)
            c = rng.uniform(0.3, 1.5) * rng.choice([-1, 1]) if relation == "covariate" else 0.0
            exact = sum(s * np.array([float(v) for v in text[t]]) for t, s in enumerate(slopes)) + c * np.array(
                [float(v) for v in text["x"]]) + 7.0
            share = 0.0
            if kind == "noise":
                share = 10.0 ** rng.uniform(-8, -2)
            elif kind == "past":
                share = 10.0 ** rng.uniform(-11, math.log10(2e-10))
            noise = share * float(np.std(exact - c * np.array([float(v) for v in text["x"]]))) * rng.normal(0, 1, n)
            text[m - 1] = [decimal_text(v, places) for v in exact + noise]
    # Persons missing each trait (in some studies none), and the units.
    for t in range(m):
        if rng.random() < 0.6:
            share = rng.uniform(0.05, 0.45)
            text[t] = [None if rng.random() < share else v for v in text[t]]
    for key in ["x"] + list(range(m)):
        if rng.random() < 0.5:
            power = int(rng.integers(-6, 7))
            text[key] = [None if v is None else v.scaleb(power) for v in text[key]]
    return {"families": families, "rows": rows, "traits": m, "x_on": x_on, "sex": sex, "kind": kind, "text": text}


def write(folder, key, study):
    m = study["traits"]
    with open(os.path.join(folder, key + ".def"), "w") as f:
        f.write("! A study of tests/peers/frame_sweep.py\nM1 1 2 0\n1 0.5\n2 0.5\n[VARIABLES]\nX\n")
        f.write("".join("Y%d\n" % (t + 1) for t in range(m)))
    with open(os.path.join(folder, key + ".ped"), "w") as f:
        for i, row in enumerate(study["rows"]):
            values = [study["text"]["x"][i]] + [study["text"][t][i] for t in range(m)]
            f.write(" ".join(list(row[:4]) + [row[4], ".", "."] + ["." if v is None else str(v) for v in values]) + "\n")


def shares(study):
    """For each order of the traits, the smallest share of what a trait adds to the traits before it
    and to the predictors of their means, against what those predictors leave of it."""
    m = study["traits"]
    rows = study["rows"]
    text = study["text"]
    complete = [i for i in range(len(rows)) if all(text[t][i] is not None for t in range(m))]
    y = {t: centred([Fraction(text[t][i]) for i in complete]) for t in range(m)}
    x = centred([Fraction(text["x"][i]) for i in complete])
    sex = centred([Fraction(1 if rows[i][4] == "M" else -1) for i in complete])
    out = {}
    for order in itertools.permutations(range(m)):
        smallest = None
        for k in range(1, m):
            predictors = ([sex] if study["sex"] else []) + (
                [x] if study["x_on"] and study["x_on"] - 1 in order[:k + 1] else [])
            left, _ = residual_sum_of_squares(predictors, y[order[k]])
            rest, _ = residual_sum_of_squares([y[u] for u in order[:k]] + predictors, y[order[k]])
            share = math.sqrt(float(rest / left)) if left != 0 else 1.0
            smallest = share if smallest is None else min(smallest, share)
        out["".join(str(t + 1) for t in order)] = smallest
    return out


def maximum(folder, key, study):
    m = study["traits"]
    command = [sys.executable, os.path.join(HERE, "frame_maximum.py"), os.path.join(folder, key + ".ped"),
               "--traits"] + [str(8 + t) for t in range(m)]
    if study["x_on"]:
        command += ["--covariates", "7@%d" % study["x_on"]]
    if not study["sex"]:
        command.append("--grand")
    text = subprocess.run(command, check=True, capture_output=True, text=True).stdout
    return next(line.split()[1] for line in text.splitlines() if line.startswith("loglik"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("--studies", type=int, required=True)
    parser.add_argument("--seed", type=int, default=139)
    parser.add_argument("--all-orders", action="store_true")
    parser.add_argument("--also", nargs="*", default=[], metavar="SEED:STUDY")
    args = parser.parse_args()
    os.makedirs(args.folder, exist_ok=True)
    lines = []
    drawn = [("s%03d" % s, args.seed, s, args.all_orders) for s in range(args.studies)]
    for text in args.also:
        seed, s = (int(x) for x in text.split(":"))
        drawn.append(("s%d_%03d" % (seed, s), seed, s, True))
    for key, seed, s, all_orders in drawn:
        study = draw([seed, s])
        write(args.folder, key, study)
        m = study["traits"]
        by_order = shares(study) if m > 1 else {"1": None}
        verdict = "copy" if study["kind"] == "exact" else "loglik " + maximum(args.folder, key, study)
        orders = list(by_order)
        if m == 3 and not all_orders:
            orders = [orders[0], orders[1 + int(np.random.default_rng([seed, s, 1]).integers(len(orders) - 1))]]
        cells = ["%s:%s" % (o, "-" if by_order[o] is None else "%.3e" % by_order[o]) for o in orders]
        lines.append(" ".join([key, "families" if study["families"] else "unrelated", str(m), str(study["x_on"]),
                               "sex" if study["sex"] else "grand", verdict] + cells))
        print(lines[-1], flush=True)
    with open(os.path.join(args.folder, "reference.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
