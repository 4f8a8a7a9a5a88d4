#!/usr/bin/python3
"""Reference values for the prob_dists unit test.

Regenerate (from the repository root; needs the Debian python3-scipy and r-base-core packages):

    /usr/bin/python3 tests/peers/prob_dists_reference.py

This writes tests/data/prob_dists/scipy_reference.tsv itself and runs
tests/peers/prob_dists_reference.R (Rscript), which writes tests/data/prob_dists/r_reference.tsv.
The test reads both files; neither scipy nor R is needed to run it.

Line format: function name, its arguments in the order the C++ function takes them, and the
expected value, separated by tabs. Lines starting with '#' are comments.
"""
import math
import os
import subprocess

import numpy as np
import scipy
from scipy import special, stats

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = os.path.join(ROOT, "tests", "data", "prob_dists")

rows = []


def add(name, args, value):
    value = float(value)
    assert math.isfinite(value), (name, args, value)
    rows.append((name, list(args), value))


# Special functions over 0.3 .. 100.
xs = [0.3, 0.5, 0.75, 1.0, 1.5, 2.0, 2.5, 3.7, 5.0, 7.25, 10.0, 15.5, 25.0, 42.3, 60.0, 77.7, 100.0]
for x in xs:
    add("gamlog", [x], special.gammaln(x))
    add("digam", [x], special.digamma(x))
    add("trigam", [x], special.polygamma(1, x))
for n, k in [(5, 2), (10, 3), (20.5, 7.25), (50, 25), (99, 1), (99, 49.5), (3.5, 0.3), (7.7, 6.0)]:
    add("log_combinations", [n, k], np.log(special.binom(n, k)))

# Normal family: (mean, variance, x).
for x in [-8.0, -5.0, -3.3, -2.5, -1.96, -1.0, -0.4, 0.0, 0.3, 1.0, 1.5, 1.7, 2.2, 3.0, 4.5, 7.0]:
    add("normal", [x], stats.norm.cdf(x))
for mean, var, x in [(0.0, 1.0, 0.5), (1.5, 4.0, -0.7), (-2.0, 0.25, -1.1), (10.0, 9.0, 16.5), (0.3, 2.0, 0.3)]:
    add("log_normal_density", [mean, var, x], stats.norm.logpdf(x, mean, math.sqrt(var)))
    add("normal_dist", [mean, var, x], stats.norm.cdf(x, mean, math.sqrt(var)))
for mean, var, x in [(0.0, 1.0, 0.5), (1.0, 0.5, 4.0), (-1.0, 2.0, 0.1), (0.5, 0.09, 2.0), (2.0, 1.0, 30.0)]:
    dist = stats.lognorm(s=math.sqrt(var), scale=math.exp(mean))
    add("log_lognormal_density", [mean, var, x], dist.logpdf(x))
    add("lognormal", [mean, var, x], dist.cdf(x))
for mean, scale, x in [(0.0, 1.0, 0.0), (0.0, 1.0, 2.5), (3.0, 0.5, 1.2), (-1.0, 2.0, -7.0), (5.0, 3.0, 20.0)]:
    dist = stats.logistic(loc=mean, scale=scale)
    add("log_logistic_density", [mean, scale, x], dist.logpdf(x))
    add("logistic", [mean, scale, x], dist.cdf(x))
# Inverse Gaussian with mean mu and shape lambda = mu * phi.
for mu, phi, x in [(1.0, 1.0, 0.5), (1.0, 1.0, 2.0), (2.0, 0.5, 1.0), (0.5, 2.0, 0.7), (3.0, 1.5, 6.0),
                   (1.5, 0.2, 0.1)]:
    lam = mu * phi
    dist = stats.invgauss(mu / lam, scale=lam)
    add("log_inverse_gaussian_density", [mu, phi, x], dist.logpdf(x))
    add("inverse_gaussian", [mu, phi, x], dist.cdf(x))
# Gamma: (shape, scale, x).
for shape, scale, x in [(0.5, 1.0, 0.2), (1.0, 2.0, 3.0), (2.5, 0.5, 1.0), (7.0, 3.0, 15.0), (30.0, 0.1, 2.7),
                        (0.8, 4.0, 12.0)]:
    add("log_gamma_density", [shape, scale, x], stats.gamma.logpdf(x, shape, scale=scale))
for x, df in [(0.5, 1), (3.84, 1), (2.0, 2), (7.3, 5), (25.0, 17), (60.0, 40), (0.01, 3)]:
    add("log_chisquare_density", [x, df], stats.chi2.logpdf(x, df))
for df, x in [(1.0, 0.3), (3.0, -2.0), (4.7, 1.1), (10.0, 0.0), (30.0, -3.5), (2.0, 12.0)]:
    add("log_t_density", [df, x], stats.t.logpdf(x, df))
# log_f_density(m, n, x) is the F density with n numerator degrees of freedom.
for m, n, x in [(1.0, 1.0, 0.5), (3.0, 7.0, 1.2), (7.0, 3.0, 1.2), (10.0, 20.0, 0.4), (2.5, 4.0, 3.0),
                (30.0, 5.0, 0.9)]:
    add("log_f_density", [m, n, x], stats.f.logpdf(x, n, m))
for a, b, x in [(0.5, 0.5, 0.3), (2.0, 3.0, 0.4), (5.5, 1.5, 0.9), (10.0, 10.0, 0.55), (1.0, 7.0, 0.01)]:
    add("log_beta_density", [a, b, x], stats.beta.logpdf(x, a, b))
for a, b in [(0.5, 0.5), (1.0, 1.0), (2.0, 3.0), (3.0, 2.0), (0.7, 4.3), (5.5, 1.5), (10.0, 10.0), (25.0, 40.0),
             (1.0, 60.0), (0.2, 0.9), (50.5, 3.0)]:
    for x in [0.01, 0.1, 0.3, 0.5, 0.7, 0.9, 0.99]:
        add("beta", [a, b, x], special.betainc(a, b, x))
for rate, x in [(1.0, 0.5), (0.25, 3.0), (4.0, 0.1), (2.0, 10.0)]:
    dist = stats.expon(scale=1.0 / rate)
    add("log_exponential_density", [rate, x], dist.logpdf(x))
    add("exponential", [rate, x], dist.cdf(x))

path = os.path.join(OUT, "scipy_reference.tsv")
with open(path, "w") as out:
    out.write("# Computed by tests/peers/prob_dists_reference.py with scipy %s, numpy %s.\n"
              % (scipy.__version__, np.__version__))
    out.write("# function\targuments...\texpected\n")
    for name, args, value in rows:
        out.write("\t".join([name] + [repr(float(a)) if isinstance(a, float) else str(a) for a in args]
                            + [repr(value)]) + "\n")
print("wrote %d rows to %s" % (len(rows), path))

subprocess.run(["Rscript", os.path.join(ROOT, "tests", "peers", "prob_dists_reference.R"),
                os.path.join(OUT, "r_reference.tsv")], check=True)
