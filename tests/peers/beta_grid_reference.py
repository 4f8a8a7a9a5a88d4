#!/usr/bin/python3
"""Reference table of the regularised incomplete beta function over extreme arguments.

Regenerate (from the repository root; needs the Debian python3-scipy and g++ packages and git):

    /usr/bin/python3 tests/peers/beta_grid_reference.py

This writes tests/data/prob_dists/beta_grid.tsv, read by the prob_dists unit test. Each line
holds a, b, x, the term-by-term series and scipy.special.betainc(a, b, x), separated by tabs.

The grid: a and b from 0.5 to 1e6, and for each pair x = 1e-10, 1/2, 1 - 1e-10 and the x (to six
significant digits) where I_x(a, b) is 1e-300, 1e-100, 1e-30, 1e-8, 0.01, 0.3, 0.5, 0.7, 0.99 and
1 - 1e-8; kept where scipy's value lies in [1e-300, 1 - 1e-15]. The point a = b, x = 1/2 is left
out: I is exactly 1/2 there, and scipy 1.10 is off by 8e-7 at a = b = 1e6.

The series column is I_x(a, b) summed term by term until a term falls below 1e-10 times the
first, however many terms that takes (up to 5e7 here): `beta` as of commit 704599a, before its
long sums were handed to a continued fraction. The script builds that commit's prob_dists.cpp
with a small driver and runs it over the grid.
"""
import math
import os
import subprocess
import tempfile

import scipy
from scipy import special

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = os.path.join(ROOT, "tests", "data", "prob_dists", "beta_grid.tsv")
SERIES_COMMIT = "704599a"

PARAMETERS = [0.5, 1.0, 3.5, 30.0, 2499.0, 1e5, 1e6]
TARGETS = [1e-300, 1e-100, 1e-30, 1e-8, 0.01, 0.3, 0.5, 0.7, 0.99, 1 - 1e-8]

DRIVER = r"""
#include <cstdio>
#include "probability/prob_dists.h"
int main() {
  double a, b, x;
  while (std::scanf("%lf %lf %lf", &a, &b, &x) == 3) std::printf("%.17g\n", parlix::prob_dists::beta(a, b, x));
}
"""


def grid():
    points = set()
    for a in PARAMETERS:
        for b in PARAMETERS:
            xs = [1e-10, 0.5, 1 - 1e-10] + [float(special.betaincinv(a, b, p)) for p in TARGETS]
            for x in xs:
                x = float("%.6g" % x)
                if 0.0 < x < 1.0 and not (a == b and x == 0.5):
                    points.add((a, b, x))
    rows = []
    for a, b, x in sorted(points):
        value = float(special.betainc(a, b, x))
        if 1e-300 <= value <= 1 - 1e-15:
            rows.append((a, b, x, value))
    return rows


def series_values(rows):
    with tempfile.TemporaryDirectory() as tmp:
        archive = subprocess.run(["git", "-C", ROOT, "archive", SERIES_COMMIT, "analysis"], check=True,
                                 capture_output=True).stdout
        subprocess.run(["tar", "-x", "-C", tmp], input=archive, check=True)
        with open(os.path.join(tmp, "driver.cpp"), "w") as f:
            f.write(DRIVER)
        source = os.path.join(tmp, "analysis")
        binary = os.path.join(tmp, "series")
        subprocess.run(["g++", "-O2", "-std=c++20", "-I", source, os.path.join(tmp, "driver.cpp"),
                        os.path.join(source, "probability", "prob_dists.cpp"), "-o", binary], check=True)
        text = "".join("%r %r %r\n" % (a, b, x) for a, b, x, _ in rows)
        out = subprocess.run([binary], input=text, capture_output=True, text=True, check=True).stdout
    return [float(v) for v in out.split()]


rows = grid()
series = series_values(rows)
assert len(series) == len(rows)
with open(OUT, "w") as out:
    out.write("# Computed by tests/peers/beta_grid_reference.py with scipy %s.\n" % scipy.__version__)
    out.write("# a\tb\tx\tseries\tscipy\n")
    for (a, b, x, value), s in zip(rows, series):
        assert math.isfinite(s) and s > 0.0, (a, b, x, s)
        out.write("%r\t%r\t%r\t%r\t%r\n" % (a, b, x, s, value))
print("wrote %d rows to %s" % (len(rows), OUT))
