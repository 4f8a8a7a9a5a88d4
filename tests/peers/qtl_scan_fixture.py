#!/usr/bin/python3
"""Simulated families with marker loci and quantitative traits, for the QTL association scan.

The families are those of simulate_pedigree_traits.py (grandparents, a married child with a
founder spouse, sometimes an unmarried sibling, one or two grandchildren). 32 marker loci, every
person typed: L01..L27 with two alleles, L28..L30 with three (A, B, C), the 31st, RARE_ALLELE_LOCI (16 characters), with a rare
second allele that two grandfathers carry (4 copies in all), L32 with two alleles.
Founders draw their genotypes from the allele frequencies; children get one allele of each parent.

Traits (sex +1 male, -1 female; a additive with covariance 2*Phi, e independent):
  Y1 = 10 + 0.5 sex + 1.0 x (copies of allele 2 at L05) + a1 + e1,  var(a1) = 3, var(e1) = 5
  Y2 =  5 - 0.3 sex + 0.8 x (copies of allele B at L29) + a2 + e2,  var(a2) = 2, var(e2) = 4
About 3% of each trait's values are missing. A factor HOUSE (H1, H2) defines the permutation groups.

Writes into tests/data/qtl_scan: qtl.def, qtl.ped, qtl.key (the allele-key file), qtl.aef (the
allele-count file: the counts of the genotypes, 0/1/2), and the control files model1.ctl (Y1,
allele-count file, new pedigree and definition files) and model2.ctl
(the permutation test with GROUP_FACTOR = HOUSE); for the counts by peeling qtl_masked.ped (each
genotype untyped with probability 0.35) and peeling.ctl (five model loci, new files).
Run: /usr/bin/python3 tests/peers/qtl_scan_fixture.py [--families 70] [--seed 20250611]
"""
import argparse
import os
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import simulate_pedigree_traits  # noqa: E402

OUT = os.path.join(HERE, "..", "data", "qtl_scan")
RARE = "RARE_ALLELE_LOCI"


def loci():
    """(name, short name, allele names, frequencies, base-pair position, founder frequencies)."""
    out = []
    for i in range(1, 28):
        p = 0.2 + 0.6 * ((i * 37) % 27) / 27.0
        out.append((f"L{i:02d}", f"L{i:02d}", ["1", "2"], [p, 1.0 - p], 1000 * i if i % 3 else 0))
    out.append(("L28", "L28", ["A", "B", "C"], [0.5, 0.3, 0.2], 28000))
    out.append(("L29", "L29", ["A", "B", "C"], [0.4, 0.35, 0.25], 29000))
    out.append(("L30", "L30", ["A", "B", "C"], [0.6, 0.3, 0.1], 30000))
    out.append(("RARE_ALLELE_LOCI", "RARE_ALL", ["1", "2"], [0.995, 0.005], 31000))  # dropped from two carriers
    out.append(("L32", "L32", ["1", "2"], [0.5, 0.5], 32000))
    return [d + ((1.0, 0.0) if d[0] == RARE else tuple(d[3]),) for d in out]


def drop(rng, rows, freqs, carrier=False):
    """Ordered genotypes (allele indices from 0) of the family, founders from the frequencies; with
    `carrier` the grandfather carries one copy of the second allele."""
    index = {r[0]: i for i, r in enumerate(rows)}
    g = []
    for name, fa, mo, _ in rows:
        if carrier and name == "GF":
            g.append((0, 1))
        elif fa == ".":
            g.append(tuple(int(rng.choice(len(freqs), p=freqs)) for _ in range(2)))
        else:
            g.append((g[index[mo]][rng.integers(2)], g[index[fa]][rng.integers(2)]))
    return g


def simulate(families, seed):
    rng = np.random.default_rng(seed)
    defs = loci()
    people = []
    for f in range(1, families + 1):
        rows = simulate_pedigree_traits.family_members(rng, f)
        n = len(rows)
        genotypes = [drop(rng, rows, np.array(d[5]), d[0] == RARE and f <= 2) for d in defs]
        lk = np.linalg.cholesky(simulate_pedigree_traits.twice_kinship(rows))
        sex = np.array([1.0 if r[3] == "M" else -1.0 for r in rows])
        c05 = np.array([sum(1 for a in genotypes[4][i] if a == 1) for i in range(n)])
        c29 = np.array([sum(1 for a in genotypes[28][i] if a == 1) for i in range(n)])
        y1 = 10.0 + 0.5 * sex + 1.0 * c05 + lk @ rng.standard_normal(n) * np.sqrt(3.0) + rng.standard_normal(n) * np.sqrt(5.0)
        y2 = 5.0 - 0.3 * sex + 0.8 * c29 + lk @ rng.standard_normal(n) * np.sqrt(2.0) + rng.standard_normal(n) * 2.0
        values = np.column_stack([y1, y2])
        values[rng.random(values.shape) < 0.03] = np.nan
        house = "H1" if rng.random() < 0.5 else "H2"
        for i, (name, fa, mo, sx) in enumerate(rows):
            people.append((f"F{f:03d}", name, fa, mo, sx, [g[i] for g in genotypes], values[i], house))
    return defs, people


def write(families, seed):
    defs, people = simulate(families, seed)
    os.makedirs(OUT, exist_ok=True)
    with open(os.path.join(OUT, "qtl.def"), "w") as f:
        f.write("! Marker loci of the QTL scan fixture (tests/peers/qtl_scan_fixture.py).\n")
        for name, short, alleles, freqs, pos, _ in defs:
            option = f"  POS={pos}" if pos else ""
            f.write(f"{name} 1 {len(alleles)} 0{option}\n")
            for a, p in zip(alleles, freqs):
                f.write(f"{a} {p:.6g}\n")
        f.write("[FACTORS]\nHOUSE 2\nH1\nH2\n[VARIABLES]\nY1\nY2\n")
    with open(os.path.join(OUT, "qtl.ped"), "w") as f:
        f.write(f"! {families} simulated families, seed {seed}: pedigree person father mother sex twin L01..L30 RARE_ALLELE_LOCI L32 HOUSE Y1 Y2\n")
        for ped, name, fa, mo, sx, gen, values, house in people:
            texts = [f"{d[2][m]}/{d[2][p]}" for d, (m, p) in zip(defs, gen)]
            ys = ["." if np.isnan(v) else f"{v:.6f}" for v in values]
            f.write(" ".join([ped, name, fa, mo, sx, "."] + texts + [house] + ys) + "\n")
    with open(os.path.join(OUT, "qtl.key"), "w") as f:
        for name, _, alleles, _, _, _ in defs:
            f.write(f"{name} 0.0 {len(alleles)} {' '.join(alleles)}\n")
    with open(os.path.join(OUT, "qtl.aef"), "w") as f:
        f.write("AEFversion1.2.1\nqtl.key\n")
        for ped, name, _, _, _, gen, _, _ in people:
            for d, (m, p) in zip(defs, gen):
                counts = [sum(1 for a in (m, p) if a == k) for k in range(len(d[2]))]
                f.write(f"{ped} {name} {d[0]} " + " ".join(str(c) for c in counts) + "\n")
    # The peeling fixture: the same study with each genotype untyped with probability 0.35.
    mask = np.random.default_rng(seed + 1)
    with open(os.path.join(OUT, "qtl_masked.ped"), "w") as f:
        f.write(f"! qtl.ped with genotypes untyped at random (seed {seed + 1})\n")
        for ped, name, fa, mo, sx, gen, values, house in people:
            texts = ["." if mask.random() < 0.35 else f"{d[2][m]}/{d[2][p]}" for d, (m, p) in zip(defs, gen)]
            ys = ["." if np.isnan(v) else f"{v:.6f}" for v in values]
            f.write(" ".join([ped, name, fa, mo, sx, "."] + texts + [house] + ys) + "\n")
    with open(os.path.join(OUT, "peeling.ctl"), "w") as f:
        f.write("! QTL association scan fixture: expected counts by peeling\nOPTION = 20\nMODEL = 1\n"
                "VERBOSE = NO\nLOCUS_FILE = qtl.def\nPEDIGREE_FILE = qtl_masked.ped\nOUTPUT_FILE = peeling.out\n"
                "SUMMARY_FILE = peeling.sum\nNEW_PED_FILE = new.ped\nNEW_DEF_FILE = new.def\n"
                "MODEL_LOCI = L04, L05, L28, L29, L30\nTRAIT = Y1, GRAND, SEX\n")
    common = ("VERBOSE          = NO\nLOCUS_FILE       = qtl.def\nPEDIGREE_FILE    = qtl.ped\n"
              "ALLELE_COUNT_FILE = qtl.aef\n")
    controls = {
        "model1": "MODEL = 1\nOUTPUT_FILE = model1.out\nSUMMARY_FILE = model1.sum\nNEW_PED_FILE = new.ped\n"
                  "NEW_DEF_FILE = new.def\nTRAIT = Y1, GRAND, SEX\n",
        "model2": "MODEL = 2\nOUTPUT_FILE = model2.out\nSUMMARY_FILE = model2.sum\nGROUP_FACTOR = HOUSE\n"
                  "SAMPLES = 200\nTRAIT = Y1\n",
    }
    for name, text in controls.items():
        with open(os.path.join(OUT, f"{name}.ctl"), "w") as f:
            f.write(f"! QTL association scan fixture: {name}\nOPTION = 20\n" + common + text)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--families", type=int, default=70)
    parser.add_argument("--seed", type=int, default=20250611)
    args = parser.parse_args()
    write(args.families, args.seed)


if __name__ == "__main__":
    main()
