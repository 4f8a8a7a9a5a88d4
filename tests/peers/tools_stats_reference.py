#!/usr/bin/python3
"""Reference values for tools::stats, computed by numpy/scipy on the values repeated by their
integer weights (values at or above 1e20 are missing; weight 0 leaves a value out).

Writes tests/data/tools/stats_reference.txt: one case per line,
  name present missing mean sd skewness kurtosis minimum median maximum
Run: /usr/bin/python3 tests/peers/tools_stats_reference.py > tests/data/tools/stats_reference.txt
"""
import numpy as np
from scipy import stats

ABSENT = 1e20

CASES = {
    # name: (weights, values)
    "weighted": ([1, 2, 0, 3, 1, 1, 2, 1],
                 [3.5, -1.25, 100.0, 2.0, 1e20, 7.75, 0.5, 12.0]),
    "unweighted_even": ([1] * 6, [4.0, 1.0, 3.0, 2.0, 6.0, 5.0]),
    "skewed": ([5, 1, 1, 2, 1], [0.001, 0.01, 10.0, 1000.0, 1e21]),
}

for name, (w, x) in CASES.items():
    w = np.array(w)
    x = np.array(x)
    present_mask = x < ABSENT
    present = int(w[present_mask].sum())
    missing = int(w[~present_mask].sum())
    v = np.repeat(x[present_mask], w[present_mask])
    row = [
        np.mean(v),
        np.std(v, ddof=1),
        stats.skew(v, bias=True),
        stats.kurtosis(v, fisher=True, bias=True),
        np.min(v),
        np.quantile(v, 0.5, method="lower"),
        np.max(v),
    ]
    print(name, present, missing, " ".join(repr(float(r)) for r in row))
