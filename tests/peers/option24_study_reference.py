#!/usr/bin/python3
"""Least-squares references of option 24 on a study of unrelated persons, run live by the
end-to-end tests of option 24 (numpy and scipy only, nothing of parlix).

Usage: /usr/bin/python3 tests/peers/option24_study_reference.py STEM TRAIT COMMAND NAME...

STEM.ped is a list-directed pedigree file of one person a line (pedigree, person, father, mother,
sex, twin designator, then the variables in the order of STEM.def's [VARIABLES] section; "." is a
missing value), STEM.snpdef the SNP definition file and STEM.bed the SNP-major PLINK genotypes of
the persons in file order. A SNP is scored by the copies of its second allele minus one (-1, 0,
+1), a variable by its value. Every predictor named must be known in every person (the commands
fit no missing value). COMMAND is one of

    refit NAME...          the least-squares fit of TRAIT on an intercept and the predictors: one
                           line per predictor, "NAME estimate p", p the F test (1 and n - p degrees
                           of freedom) of the fit without it against the whole fit;
    pair BASE PARTNER      the fits on (1, BASE, PARTNER) and on (1, BASE, PARTNER, BASE*PARTNER):
                           one line "p intercept base partner product", p the F test of the product
                           (1 and n - 4 degrees of freedom), the coefficients of the larger fit;
    slope NAME             scipy.stats.linregress of TRAIT on the predictor: "slope stderr p".
"""
import sys

import numpy as np
from scipy import stats


def variable_names(stem):
    names, inside = [], False
    for line in open(stem + ".def"):
        text = line.split("!")[0].strip()
        if text.upper() == "[VARIABLES]":
            inside = True
        elif inside and text:
            names.append(text.split()[0])
    return names


def snp_names(stem):
    lines = open(stem + ".snpdef").read().split("\n")
    return [line.split()[0] for line in lines[2:] if line.strip()]


def genotypes(stem, persons, count):
    data = open(stem + ".bed", "rb").read()[3:]
    width = (persons + 3) // 4
    copies = {0: 0.0, 2: 1.0, 3: 2.0, 1: np.nan}  # PLINK codes: 01 is a missing call
    return [np.array([copies[(data[s * width + i // 4] >> (2 * (i % 4))) & 3] for i in range(persons)]) - 1.0
            for s in range(count)]


def study(stem):
    rows = [line.split() for line in open(stem + ".ped") if line.strip()]
    columns = {}
    for k, name in enumerate(variable_names(stem)):
        columns[name] = np.array([np.nan if r[6 + k] == "." else float(r[6 + k]) for r in rows])
    snps = snp_names(stem)
    columns.update(zip(snps, genotypes(stem, len(rows), len(snps))))
    return columns


def rss(x, y):
    coefficients = np.linalg.lstsq(x, y, rcond=None)[0]
    residual = y - x @ coefficients
    return residual @ residual, coefficients


def main(stem, trait, command, names):
    columns = study(stem)
    y = columns[trait]
    ones = np.ones_like(y)
    if command == "refit":
        x = np.column_stack([ones] + [columns[n] for n in names])
        whole, coefficients = rss(x, y)
        df = len(y) - x.shape[1]
        for k, name in enumerate(names, start=1):
            without, _ = rss(np.delete(x, k, axis=1), y)
            p = stats.f.sf((without - whole) / (whole / df), 1, df)
            print(f"{name} {coefficients[k]:.17g} {p:.17g}")
    elif command == "pair":
        base, partner = columns[names[0]], columns[names[1]]
        smaller, _ = rss(np.column_stack([ones, base, partner]), y)
        larger, coefficients = rss(np.column_stack([ones, base, partner, base * partner]), y)
        df = len(y) - 4
        p = stats.f.sf((smaller - larger) / (larger / df), 1, df)
        print(" ".join(f"{v:.17g}" for v in [p, *coefficients]))
    elif command == "slope":
        fit = stats.linregress(columns[names[0]], y)
        print(f"{fit.slope:.17g} {fit.stderr:.17g} {fit.pvalue:.17g}")
    else:
        sys.exit("unknown command " + command)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:])
