#!/usr/bin/python3
"""Small simulated two-trait null studies and their independent maximum log-likelihoods.

Each study: 36 (--families) nuclear families (two unrelated parents, a son and a daughter), every family in one
of six strains (STRAIN, a factor without effect), two traits Y1 and Y2 without any mean effect but
a grand mean, with an additive genetic covariance G and an environmental covariance E drawn for
the study (heritabilities between 0.05 and 0.7, genetic correlations between -0.9 and 0.9,
environmental ones between -0.6 and 0.6), and about 3% of the values missing. The reference of
each study is the maximum log-likelihood of the model TRAIT = Yk, GRAND, SEX for both traits under
the classes ADDITIVE and ENVIRONMENTAL with two factors each, by the independent maximiser of
multitrait_maximum.py (the null model of the strain score test is the same model).

Writes into --out: studies.def (an untyped marker M1, the factor STRAIN, the variables Y1 and Y2),
studyNN.ped for NN = 01 .. --studies, and reference.txt with the lines "studyNN loglik VALUE".
Run: /usr/bin/python3 tests/peers/two_trait_null_studies.py [--studies 30] [--families 36]
     [--seed 2026121601] [--out DIR]
"""
import argparse
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import multitrait_maximum  # noqa: E402

STRAINS = 6
MEMBERS = [("FA", ".", ".", "M"), ("MO", ".", ".", "F"), ("K1", "FA", "MO", "M"), ("K2", "FA", "MO", "F")]


def covariance(rng, variances, low, high):
    rho = rng.uniform(low, high)
    sd = np.sqrt(variances)
    return np.array([[variances[0], rho * sd[0] * sd[1]], [rho * sd[0] * sd[1], variances[1]]])


def simulate(rng, count):
    """(strain, rows) per family; rows (name, father, mother, sex, [y1, y2] with None missing)."""
    total = rng.uniform(0.5, 3.0, 2)
    heritability = rng.uniform(0.05, 0.7, 2)
    g = covariance(rng, total * heritability, -0.9, 0.9)
    e = covariance(rng, total * (1.0 - heritability), -0.6, 0.6)
    lg = np.linalg.cholesky(g)
    le = np.linalg.cholesky(e)
    families = []
    for f in range(count):
        parents = rng.standard_normal((2, 2)) @ lg.T
        kids = parents.mean(axis=0) + np.sqrt(0.5) * rng.standard_normal((2, 2)) @ lg.T
        values = np.array([10.0, 5.0]) + np.vstack([parents, kids]) + rng.standard_normal((4, 2)) @ le.T
        values = np.round(values, 4)
        rows = []
        for (name, fa, mo, sex), y in zip(MEMBERS, values):
            rows.append((name, fa, mo, sex, [None if rng.random() < 0.03 else float(v) for v in y]))
        families.append((f % STRAINS, rows))
    return families


def write_study(out, name, families):
    with open(os.path.join(out, name + ".ped"), "w") as f:
        f.write("! pedigree person father mother sex twin M1 STRAIN Y1 Y2\n")
        for k, (strain, rows) in enumerate(families):
            for person, fa, mo, sex, y in rows:
                values = " ".join("." if v is None else f"{v:.4f}" for v in y)
                f.write(f"F{k + 1:03d} {person} {fa} {mo} {sex} . . S{strain + 1} {values}\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--studies", type=int, default=30)
    parser.add_argument("--families", type=int, default=36)
    parser.add_argument("--seed", type=int, default=2026121601)
    parser.add_argument("--out", default=".")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    with open(os.path.join(args.out, "studies.def"), "w") as f:
        f.write("! Two-trait null studies (tests/peers/two_trait_null_studies.py).\n")
        f.write("M1 1 2 0\n1 0.5\n2 0.5\n[FACTORS]\nSTRAIN %d\n" % STRAINS)
        f.write("".join("S%d\n" % (s + 1) for s in range(STRAINS)))
        f.write("[VARIABLES]\nY1\nY2\n")
    rng = np.random.default_rng(args.seed)
    lines = []
    for s in range(1, args.studies + 1):
        name = f"study{s:02d}"
        families = simulate(rng, args.families)
        write_study(args.out, name, families)
        study = multitrait_maximum.Study([rows for _, rows in families], 2)
        value, _ = study.maximise()
        lines.append(f"{name} loglik {value:.8f}\n")
    with open(os.path.join(args.out, "reference.txt"), "w") as f:
        f.writelines(lines)


if __name__ == "__main__":
    main()
