#!/usr/bin/env python3
"""Random small studies for option 26 (maternal-fetal incompatibility), each run from several
starting values, and the studies whose reports differ from start to start.

    mfgi_starts.py PARLIX_BINARY FIRST COUNT [--keep DIR] [--jobs N]

Study s (s = FIRST .. FIRST + COUNT - 1, Python's random.Random(s)) is 3 to 20 nuclear families
(father, mother and one or two affected children of random sex) at one biallelic locus of
allele-2 frequency q uniform in [0.15, 0.85], the parents drawn by Hardy-Weinberg, the children
by random transmission; each mother is untyped with a probability of 0, 0.3, 0.6 or 0.9 and each
father with 0, 0.2 or 0.5 (fixed per study). The definition file gives the frequencies (4 studies
in 10) or leaves them to be estimated; the model is 1, 2, 3 (twice as often) or 4. Each study runs
from MFG_PAR = 0 and from seven other starts, each element uniform in [-6, 6] or, one time in
three, one of -300, -20, 20 and 300.

A start differs when its exit status or any line of its summary file from the table of the
estimates on is not that of the start 0, as printed: every number (estimates, standard errors,
limits, frequencies, log-likelihoods, the test) to its last digit. The one number a start may
change is the value of an element held at its start ("HELD AT ITS START"), which is that start.
Prints each study that differs, with its lines from 0 and the lines that differ, and at the end
"N of COUNT studies differ". With --keep the definition and pedigree files of those studies are
written to DIR.
"""
import argparse
import os
import random
import re
import sys
from concurrent.futures import ThreadPoolExecutor

# Option 26 on a study in a folder of its own, as the peer of the frequencies' profiles runs it.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "peers"))
from maternal_fetal_profiles import run as run_option26  # noqa: E402

ELEMENTS = {1: 2, 2: 4, 3: 7, 4: 4}


def study(seed):
    """The model, the definition file, the pedigree file and the starts of study `seed`."""
    r = random.Random(seed)
    model = r.choice([1, 2, 3, 3, 4])
    q = r.uniform(0.15, 0.85)
    given = r.random() < 0.4
    families = r.randint(3, 20)
    untyped_mother = r.choice([0.0, 0.3, 0.6, 0.9])
    untyped_father = r.choice([0.0, 0.2, 0.5])

    def genotype():
        return tuple(sorted((1 + (r.random() < q), 1 + (r.random() < q))))

    lines = []
    for f in range(1, families + 1):
        father, mother = genotype(), genotype()
        name = f"R{f:03d}"
        lines.append(f"{name} fa . . M . {'.' if r.random() < untyped_father else '%d/%d' % father} 1")
        lines.append(f"{name} mo . . F . {'.' if r.random() < untyped_mother else '%d/%d' % mother} 1")
        for c in range(1, 1 + r.choice([1, 1, 1, 2])):
            child = tuple(sorted((r.choice(mother), r.choice(father))))
            lines.append(f"{name} c{c} fa mo {r.choice('MF')} . {child[0]}/{child[1]} 2")
    definition = "M1 1 2 0\n" + (f"1 {1 - q:.6f}\n2 {q:.6f}\n" if given else "1\n2\n") + "[FACTORS]\nSTATUS 0\n"
    starts = ["0"]
    for _ in range(7):
        values = [r.choice([r.uniform(-6, 6), r.uniform(-6, 6), r.choice([-300, -20, 20, 300])])
                  for _ in range(ELEMENTS[model])]
        starts.append(",".join(f"{v:.3f}" for v in values))
    return model, definition, "\n".join(lines) + "\n", starts


HELD_VALUE = re.compile(r"^( MFG_PAR\(\d\)) +-?[\d.]+(E[-+]\d+)?( +HELD AT ITS START)")


def report(summary):
    """The lines of the summary file from the table of the estimates on, as printed, but for the
    value of an element held at its start."""
    at = summary.find(" ELEMENT  ")
    if at < 0:
        return []
    return [HELD_VALUE.sub(r"\1 (ITS START)\3", line.rstrip()) for line in summary[at:].splitlines()]


def run(binary, model, definition, pedigree, start):
    status, summary = run_option26(binary, model, definition, pedigree, start)
    return status, report(summary)


def check(binary, seed, keep):
    model, definition, pedigree, starts = study(seed)
    results = [run(binary, model, definition, pedigree, s) for s in starts]
    differ = [(s, r) for s, r in zip(starts[1:], results[1:]) if r != results[0]]
    if not differ:
        return None
    if keep:
        for suffix, text in (("def", definition), ("ped", pedigree)):
            with open(os.path.join(keep, f"s{seed}.{suffix}"), "w") as f:
                f.write(text)
    out = [f"study {seed}, model {model}: {len(differ)} of {len(starts) - 1} starts differ from 0",
           f"  from 0: exit {results[0][0]}"] + ["    " + row for row in results[0][1]]
    for s, r in differ:
        out.append(f"  from {s}: exit {r[0]}")
        out += ["    " + row for i, row in enumerate(r[1]) if i >= len(results[0][1]) or row != results[0][1][i]]
    return "\n".join(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("binary")
    parser.add_argument("first", type=int)
    parser.add_argument("count", type=int)
    parser.add_argument("--keep")
    parser.add_argument("--jobs", type=int, default=3)
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)
    if args.keep:
        os.makedirs(args.keep, exist_ok=True)
    differ = 0
    with ThreadPoolExecutor(args.jobs) as pool:
        for text in pool.map(lambda s: check(binary, s, args.keep), range(args.first, args.first + args.count)):
            if text:
                differ += 1
                print(text, flush=True)
    print(f"{differ} of {args.count} studies differ")


if __name__ == "__main__":
    sys.exit(main())
