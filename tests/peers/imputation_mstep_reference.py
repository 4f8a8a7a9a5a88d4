#!/usr/bin/env python3
"""Reference values of the imputation EM's penalised M-step.

For expected haplotype counts w and a fixed set L of haplotypes (those whose current frequency is
at or below the threshold t1), the update maximises

    sum_h w_h log f_h - t2 * sum_{h in L} f_h     over the simplex sum_h f_h = 1, f_h >= 0.

Each case is solved numerically with scipy (SLSQP on the simplex, analytic gradient, tight
tolerances) and then polished by Newton steps on the stationarity system in the multiplier, so
the printed frequencies carry about 1e-12 of error. Output, one case per line:
    t1 t2 n  w_1..w_n  f_1..f_n (current)  new_1..new_n
Run: python3 tests/peers/imputation_mstep_reference.py > tests/data/fill_in/mstep_reference.txt
"""
import numpy as np
from scipy.optimize import minimize, brentq

rng = np.random.default_rng(7)


def maximise(w, low, t2):
    n = len(w)
    pen = np.where(low, t2, 0.0)

    def negobj(f):
        return -(np.sum(w * np.log(np.maximum(f, 1e-300))) - np.sum(pen * f))

    def neggrad(f):
        return -(w / np.maximum(f, 1e-300) - pen)

    x0 = w / w.sum()
    res = minimize(negobj, x0, jac=neggrad, method="SLSQP",
                   bounds=[(1e-14, 1.0)] * n,
                   constraints=[{"type": "eq", "fun": lambda f: f.sum() - 1.0, "jac": lambda f: np.ones(n)}],
                   options={"ftol": 1e-16, "maxiter": 1000})
    f = res.x
    # Polish: at the optimum f_h = w_h / (lam + pen_h) with sum f = 1; solve for lam near the
    # multiplier SLSQP found.
    lam0 = np.median((w / f - pen)[w > 0])
    g = lambda lam: np.sum(w / (lam + pen)) - 1.0
    lo, hi = lam0 * 0.5, lam0 * 2.0
    while g(lo) < 0:
        lo *= 0.5
    while g(hi) > 0:
        hi *= 2.0
    lam = brentq(g, lo, hi, xtol=1e-15, rtol=1e-15)
    polished = w / (lam + pen)
    assert np.max(np.abs(polished - f)) < 1e-6, (f, polished)
    return polished


cases = []
for n, t1, t2 in [(2, 0.3, 0.5), (3, 0.2, 1.0), (4, 0.1, 2.5), (5, 0.15, 0.05), (6, 0.2, 10.0), (8, 0.1, 0.7)]:
    for _ in range(3):
        w = rng.uniform(0.0, 5.0, n)
        w[rng.integers(n)] = rng.uniform(0.0, 0.2)
        f = rng.dirichlet(np.ones(n))
        low = f <= t1
        if low.all() or (~low).all():
            f[0], low[0] = t1 + 0.2, False
            f[-1], low[-1] = t1 / 2, True
        cases.append((t1, t2, w, f, maximise(w, low, t2)))

for t1, t2, w, f, new in cases:
    fields = [repr(t1), repr(t2), str(len(w))] + [repr(float(x)) for x in np.concatenate([w, f, new])]
    print(" ".join(fields))
