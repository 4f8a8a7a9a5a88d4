#!/usr/bin/python3
"""Least-squares reference of option 24's marginal SNP tests, run live by tests/e2e/option24_test.cpp.

Usage: /usr/bin/python3 tests/peers/option24_linear_reference.py STUDY.txt
STUDY.txt holds one line per person: the trait value, then the genotype code of each SNP (0, 1, 2
copies of the second allele, 3 missing). For every SNP, the persons typed at it, scored -1, 0, +1
(codominant), give one line on standard output, tab-separated: the SNP's number (from 1), the
slope, its standard error and the two-sided p-value of scipy.stats.linregress (the F test of the
slope on 1 and n - 2 degrees of freedom).
"""
import sys

import numpy as np
from scipy.stats import linregress


def main(path):
    rows = np.loadtxt(path, ndmin=2)
    y = rows[:, 0]
    for s in range(1, rows.shape[1]):
        codes = rows[:, s]
        typed = codes != 3
        fit = linregress(codes[typed] - 1.0, y[typed])
        print(f"{s}\t{fit.slope:.17g}\t{fit.stderr:.17g}\t{fit.pvalue:.17g}")


if __name__ == "__main__":
    main(sys.argv[1])
