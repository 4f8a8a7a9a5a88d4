#!/usr/bin/python3
"""A pedigree file of tests/data/polygenic (pedigree, person, father, mother, sex, twin, M1, Y1..Y4)
with its traits changed as a user might record them, for the checks of the variance-component
search against an independent maximiser (tests/peers/multitrait_maximum.py):

  /usr/bin/python3 tests/peers/rescaled_traits.py IN OUT [--correlation R] [--mix W] [--copy DIGITS]
      [--near-copy SHARE] [--noise] [--scale C] [--shift S] [--round DIGITS] [--seed SEED]
      [--families N]

--correlation R  Y2 becomes Y1 + k (Y2 - b Y1), b the least-squares slope of Y2 on Y1 and k set so
                 that Y1 and the new Y2 correlate at exactly R over the persons measured for both;
--mix W          Y2 becomes Y1 + W Y2;
--copy DIGITS    Y2 becomes 2.54 Y1 rounded to DIGITS decimals (a trait converted to other units);
--near-copy SHARE  Y2 becomes Y1 plus normal noise of SHARE times the standard deviation of Y1;
--noise          Y4 becomes normal noise of mean 5 and variance 1 (a trait without additive variance);
then Y1 and Y2 are multiplied by C and S is added to them. --round DIGITS rounds Y1 and Y2 to DIGITS
decimals before that and writes them with DIGITS decimals after it, so that a whole number S is added
exactly as the text shows it (1e11 + 12.3599 is written 100000000012.3599). --families N keeps the first N pedigrees
(the draws are made for them alone). The draws come from numpy's generator with the seed of --seed
(20250917 when not given). A missing value (".") stays missing. The comment lines are kept.
"""
import argparse

import numpy as np


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("source")
    parser.add_argument("out")
    parser.add_argument("--correlation", type=float)
    parser.add_argument("--mix", type=float)
    parser.add_argument("--copy", type=int)
    parser.add_argument("--near-copy", type=float)
    parser.add_argument("--noise", action="store_true")
    parser.add_argument("--scale", type=float, default=1.0)
    parser.add_argument("--shift", type=float, default=0.0)
    parser.add_argument("--round", type=int)
    parser.add_argument("--seed", type=int, default=20250917)
    parser.add_argument("--families", type=int)
    args = parser.parse_args()
    rng = np.random.default_rng(args.seed)

    lines = open(args.source).read().splitlines()
    if args.families is not None:
        kept, seen = [], []
        for line in lines:
            if line.strip() and not line.startswith("!"):
                pedigree = line.split()[0]
                if pedigree not in seen:
                    seen.append(pedigree)
                if len(seen) > args.families:
                    break
            kept.append(line)
        lines = kept
    records = [line.split() for line in lines if line.strip() and not line.startswith("!")]
    values = np.array([[float(v) if v != "." else np.nan for v in r[7:11]] for r in records])
    y1, y2 = values[:, 0].copy(), values[:, 1].copy()
    both = ~np.isnan(y1) & ~np.isnan(y2)
    if args.correlation is not None:
        slope = np.cov(y1[both], y2[both])[0, 1] / np.var(y1[both], ddof=1)
        rest = y2 - slope * y1
        sd1 = np.std(y1[both], ddof=1)
        sdr = np.std(rest[both], ddof=1)
        # corr(y1, y1 + k rest) = sd1 / sqrt(sd1^2 + k^2 sdr^2), rest uncorrelated with y1.
        k = sd1 / sdr * np.sqrt(1.0 / args.correlation ** 2 - 1.0)
        y2 = y1 + k * rest
    if args.mix is not None:
        y2 = y1 + args.mix * y2
    if args.copy is not None:
        y2 = np.round(2.54 * y1, args.copy)
    if args.near_copy is not None:
        y2 = y1 + rng.normal(0.0, args.near_copy * np.nanstd(y1), size=y1.size)
    if args.noise:
        noise = rng.normal(5.0, 1.0, size=y1.size)
        values[:, 3] = np.where(np.isnan(values[:, 3]), np.nan, noise)
    if args.round is not None:
        y1, y2 = np.round(y1, args.round), np.round(y2, args.round)
    values[:, 0] = y1 * args.scale + args.shift
    values[:, 1] = y2 * args.scale + args.shift

    with open(args.out, "w") as out:
        k = 0
        for line in lines:
            if not line.strip() or line.startswith("!"):
                out.write(line + "\n")
                continue
            r = records[k]
            cells = ["." if np.isnan(v) else repr(float(v)) for v in values[k]]
            if args.round is not None:
                cells[:2] = ["." if np.isnan(v) else f"{v:.{args.round}f}" for v in values[k, :2]]
            out.write(" ".join(r[:7] + cells) + "\n")
            k += 1


if __name__ == "__main__":
    main()
