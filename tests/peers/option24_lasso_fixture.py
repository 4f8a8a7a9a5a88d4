#!/usr/bin/python3
"""Builds the end-to-end fixture of the SNP association option's lasso selection, and its refit
reference.

    /usr/bin/python3 tests/peers/option24_lasso_fixture.py tests/data/option24/e2e

PLINK 1.9 (Debian plink1.9) simulates 300 unrelated persons with a quantitative trait at 100
SNPs, five of them causal (causal_0 .. causal_4, 10% of the variance each), complete genotypes.
tools/plink_to_parlix.py converts the fileset, the .fam phenotype becoming the trait of each pedigree
line and writes the locus definition file that declares it. Then, with numpy and scipy, the
ordinary least-squares refit of the trait on the five causal SNPs (coded as copies of allele 2
minus one), and for each SNP the F-test p-value of dropping it:

    OUT_DIR/study.bed, study.snpdef, study.ped, study.def   the study
    OUT_DIR/lasso_refit.tsv    "intercept VALUE", then "SNP ESTIMATE PVALUE" per causal SNP

The control file (lasso.ctl) and the golden summary section (lasso_table.sum) sit beside them; see
tests/e2e/marker_scan_lasso_test.cpp for how the golden is regenerated.
"""
import os
import subprocess
import sys
import tempfile

import numpy as np
from scipy import stats

HERE = os.path.dirname(os.path.abspath(__file__))
PERSONS = 300
SIM = "95 null 0.1 0.5 0.0 0.0\n5 causal 0.2 0.5 0.1 0.0\n"


def read_bed(path, n, snps):
    """Copies of the .bim column-6 allele per person and SNP (SNP-major .bed, no missing)."""
    raw = np.fromfile(path, dtype=np.uint8)[3:]
    per_snp = (n + 3) // 4
    codes = np.empty((n, snps))
    decode = {0: 0.0, 2: 1.0, 3: 2.0}
    for s in range(snps):
        column = raw[s * per_snp:(s + 1) * per_snp]
        for i in range(n):
            field = (column[i // 4] >> (2 * (i % 4))) & 3
            codes[i, s] = decode[field]
    return codes


def main(out_dir):
    os.makedirs(out_dir, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        sim = os.path.join(tmp, "sim.txt")
        with open(sim, "w") as f:
            f.write(SIM)
        prefix = os.path.join(tmp, "study")
        subprocess.run(["plink1.9", "--simulate-qt", sim, "--simulate-n", str(PERSONS), "--make-bed", "--out",
                        prefix, "--seed", "24105"], check=True, stdout=subprocess.DEVNULL)
        subprocess.run([sys.executable, os.path.join(os.path.dirname(os.path.dirname(HERE)), "tools",
                                        "plink_to_parlix.py"), prefix, os.path.join(out_dir, "study"),
                        "--trait-name", "TRAIT", "--overwrite"], check=True)
        with open(prefix + ".bed", "rb") as src, open(os.path.join(out_dir, "study.bed"), "wb") as dst:
            dst.write(src.read())
        with open(prefix + ".fam") as f:
            trait = [line.split()[5] for line in f if line.strip()]
        with open(prefix + ".bim") as f:
            names = [line.split()[1] for line in f if line.strip()]

    with open(os.path.join(out_dir, "study.def"), "w") as f:
        f.write("[VARIABLES]\nTRAIT\n")

    x = read_bed(os.path.join(out_dir, "study.bed"), PERSONS, len(names)) - 1.0
    y = np.array([float(v) for v in trait])
    causal = [s for s, name in enumerate(names) if name.startswith("causal")]

    def rss(columns):
        design = np.column_stack([np.ones(PERSONS)] + [x[:, s] for s in columns])
        beta, *_ = np.linalg.lstsq(design, y, rcond=None)
        r = y - design @ beta
        return beta, r @ r

    beta, full = rss(causal)
    p = len(causal) + 1
    with open(os.path.join(out_dir, "lasso_refit.tsv"), "w") as f:
        f.write("# Computed by tests/peers/option24_lasso_fixture.py (numpy %s, scipy %s).\n"
                % (np.__version__, __import__("scipy").__version__))
        f.write("intercept\t%.17g\n" % beta[0])
        for k, s in enumerate(causal):
            _, reduced = rss([c for c in causal if c != s])
            f_stat = (PERSONS - p) * (reduced - full) / full
            f.write("%s\t%.17g\t%.17g\n" % (names[s], beta[k + 1], stats.f.sf(f_stat, 1, PERSONS - p)))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "tests/data/option24/e2e")
