#!/usr/bin/env python3
"""Makes the phaseprob test input and, with numpy float32, the output phaseprob must write for it.

    /usr/bin/python3 tests/peers/phaseprob_reference.py

needs python3-numpy. Writes into tests/data/tools/phaseprob/:
  probs.txt                  12 lines: an id, then 4 ordered-genotype probabilities for each of 6
                             persons (random, summing to 1, with exact zeros, tiny values and
                             exact halves);
  expected_log<L>_c<C>.txt   the output for the log switch L and the confidence C, computed as
                             float32 sums x0 + x1, x2 + x3, x0 + x2, x1 + x3, each rescaled as
                             float32(0.5 + (float64(sum) - 0.5) * float64(float32(C))) and, with L = 1,
                             turned into log_epsilon = float32(log(float64(float32(0.001)))) below
                             float32(0.001), else float32(log(float64(value))); written with '%.6g'
                             and tabs.
"""
import os

import numpy as np

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "tools", "phaseprob")
PERSONS = 6
LINES = 12
SETTINGS = [(0, "0.9"), (1, "0.9"), (0, "1"), (1, "1"), (0, "0.25")]
F32 = np.float32


def natural_log(x):
    return F32(np.log(np.float64(x)))


LOG_EPSILON = natural_log(F32(0.001))


def probabilities(rng):
    """Per line and person four probabilities that sum to at most 1 (as float32 rounds them), with
    exact zeros, tiny values and, for some persons, an exact half beside three values summing to at
    most 0.5."""
    lines = []
    for _ in range(LINES):
        values = rng.dirichlet(np.ones(4), PERSONS)
        values[rng.random((PERSONS, 4)) < 0.15] = 0.0
        for person, half in zip(values, rng.random(PERSONS) < 0.2):
            if half:
                k = rng.integers(4)
                others = [j for j in range(4) if j != k]
                total = person[others].sum()
                person[others] = person[others] * 0.5 / total if total else 0.0
                person[k] = 0.5
            elif person.sum() > 0:
                person /= person.sum()
        tiny = (rng.random((PERSONS, 4)) < 0.05) & (values > 1e-5)
        values[tiny] = 1e-5
        lines.append(values.astype(F32))
    return lines


def output_line(values, log, confidence):
    cells = []
    for x0, x1, x2, x3 in values:
        for s in (x0 + x1, x2 + x3, x0 + x2, x1 + x3):
            y = F32(0.5 + (np.float64(s) - 0.5) * np.float64(confidence))
            if log:
                y = LOG_EPSILON if y < F32(0.001) else natural_log(y)
            cells.append("%.6g" % float(y))
    return "\t".join(cells) + "\n"


def main():
    lines = probabilities(np.random.default_rng(69))
    with open(os.path.join(OUT, "probs.txt"), "w") as f:
        for i, values in enumerate(lines):
            f.write("rs%d " % (i + 1) + " ".join(str(v) for v in values.ravel()) + "\n")
    for log, confidence in SETTINGS:
        with open(os.path.join(OUT, "expected_log%d_c%s.txt" % (log, confidence)), "w") as f:
            f.writelines(output_line(values, log, F32(confidence)) for values in lines)


if __name__ == "__main__":
    main()
