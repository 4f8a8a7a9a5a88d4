#!/usr/bin/python3
"""The near copies of tests/data/near_copies: one trait recorded again in other units, but for a
little noise, and the independent maxima that the fits must reach.

From two_units.ped (60 nuclear families; Y2 = 2.54 Y1, both written to 2 decimals) it writes
noise4.ped and noise6.ped, whose Y2 is 2.54 Y1 + 7 plus normal noise of 1e-4 and 1e-6 of Y1's
standard deviation (fixed seeds), written to 15 significant digits; then, for each study and
for unrelated100.ped (100 unrelated persons, noise of 1e-4), the maximum of the likelihood under
ADDITIVE and ENVIRONMENTAL with both traits on GRAND, fitted by tests/peers/frame_maximum.py in the
decorrelated frame (unrelated100: G + E, the ENVIRONMENTAL variances of a fit with that class
alone), into reference.txt:
  STUDY loglik VALUE
  STUDY G|E Y1Y1 Y2Y1 Y2Y2

  /usr/bin/python3 tests/peers/near_copies_fixture.py tests/data/near_copies
"""
import os
import subprocess
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))


def write_noisy(folder, name, share, seed):
    rng = np.random.default_rng(seed)
    lines = open(os.path.join(folder, "two_units.ped")).read().splitlines()
    y1 = [float(l.split()[9]) for l in lines if l.split() and not l.startswith("!")]
    spread = float(np.std(y1))
    out = []
    for line in lines:
        w = line.split()
        if not w or line.startswith("!"):
            out.append(line)
            continue
        w[10] = "%.15g" % (2.54 * float(w[9]) + 7.0 + share * spread * rng.standard_normal())
        out.append(" ".join(w))
    comment = "! Y2 = 2.54 Y1 + 7 + noise of %g of Y1's standard deviation (tests/peers/near_copies_fixture.py)" % share
    open(os.path.join(folder, name), "w").write("\n".join([comment] + [l for l in out if not l.startswith("!")]) + "\n")


def reference(folder, name, columns, unrelated=False, extra=()):
    """The reference rows of one study (`extra`: further arguments of frame_maximum.py, such as
    its covariates); among unrelated persons only G + E is determined, the ENVIRONMENTAL variances
    of a fit with that class alone."""
    text = subprocess.run([sys.executable, os.path.join(HERE, "frame_maximum.py"), os.path.join(folder, name),
                           "--traits"] + [str(c) for c in columns] + ["--grand"] + list(extra),
                          check=True, capture_output=True, text=True).stdout
    study = name.split(".")[0]
    rows = []
    found = {}
    for line in text.splitlines():
        w = line.split()
        if w[0] == "loglik":
            rows.append("%s loglik %s" % (study, w[1]))
        elif w[0] in ("G", "E"):
            found[w[0]] = [float(v) for v in w[1:]]
    if unrelated:
        found = {"E": [g + e for g, e in zip(found["G"], found["E"])]}
    for kind, values in found.items():
        rows.append("%s %s %s" % (study, kind, " ".join("%.10g" % v for v in values)))
    return rows


def main():
    folder = sys.argv[1]
    write_noisy(folder, "noise4.ped", 1e-4, 4)
    write_noisy(folder, "noise6.ped", 1e-6, 6)
    rows = []
    for name in ("two_units.ped", "noise4.ped", "noise6.ped"):
        rows += reference(folder, name, [9, 10])
    rows += reference(folder, "unrelated100.ped", [7, 8], unrelated=True)
    open(os.path.join(folder, "reference.txt"), "w").write("\n".join(rows) + "\n")


if __name__ == "__main__":
    main()
