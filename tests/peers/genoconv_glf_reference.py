#!/usr/bin/env python3
"""Makes the GLF fixture of the genoconv tests and the tables genoconv must write for it.

    /usr/bin/python3 tests/peers/genoconv_glf_reference.py

needs plink1.9, plink2, bcftools and python3-numpy. Writes into tests/data/tools/genoconv/:
  glf.info           the GLF info file: a PLINK set of 8 SNPs (plink1.9 --dummy, three SNPs moved to
                     chromosomes 23, 26 and 25) exported with plink2 --export vcf and printed with
                     bcftools query -f '%CHROM\\t%POS\\t%ID\\t%REF\\t%ALT\\n' (so chromosomes read X,
                     MT and XY);
  glf.data           8 lines of 3 x 5 synthetic GLF values v (10 log10 of a likelihood): the edge
                     values -30, -40, 0 and neighbours of the 0.001 floor, the rest random;
  glf_expected.info  and glf_expected.data: the two tables, computed here with numpy float32:
                     p = float32(10 ** float64(float32(v) / float32(10))), the value log_epsilon =
                     float32(log(float64(float32(0.001)))) when p < float32(0.001), else
                     float32(log(float64(p))); written with '%.6g' (six significant digits).
"""
import os
import subprocess
import tempfile

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "data", "tools", "genoconv")
PERSONS = 5
CHROMOSOMES = {"X": 23, "Y": 24, "XY": 25, "MT": 26}
F32 = np.float32


def natural_log(x):
    return F32(np.log(np.float64(x)))


LOG_EPSILON = natural_log(F32(0.001))


def glf_value(text):
    tenth = F32(text) / F32(10)
    p = F32(10.0 ** np.float64(tenth))
    return LOG_EPSILON if p < F32(0.001) else natural_log(p)


def info_lines(work):
    def run(*args):
        subprocess.run(args, cwd=work, check=True, stdout=subprocess.DEVNULL)

    run("plink1.9", "--dummy", "4", "8", "0.0", "acgt", "--make-bed", "--seed", "11", "--out", "g")
    with open(os.path.join(work, "g.bim")) as f:
        bim = [line.split() for line in f]
    for row, chromosome in ((5, "23"), (6, "26"), (7, "25")):
        bim[row][0] = chromosome
    with open(os.path.join(work, "g.bim"), "w") as f:
        f.writelines("\t".join(row) + "\n" for row in bim)
    run("plink2", "--bfile", "g", "--export", "vcf", "--out", "g")
    query = subprocess.run(["bcftools", "query", "-f", "%CHROM\\t%POS\\t%ID\\t%REF\\t%ALT\\n", "g.vcf"], cwd=work,
                           check=True, capture_output=True, text=True)
    return query.stdout.splitlines()


def data_lines(snps):
    rng = np.random.default_rng(69)
    edges = ["-30", "-40", "0", "-29.99", "-30.01", "-29.9999", "-0.0043", "-3.5", "-10", "-60", "-1e-3",
             "-12.345", "-25", "-35", "-0"]
    lines = [edges]
    for _ in range(snps - 1):
        lines.append(["%.4g" % v for v in rng.uniform(-50, 0, 3 * PERSONS)])
    return lines


def main():
    with tempfile.TemporaryDirectory() as work:
        info = info_lines(work)
    data = data_lines(len(info))
    with open(os.path.join(OUT, "glf.info"), "w") as f:
        f.writelines(line + "\n" for line in info)
    with open(os.path.join(OUT, "glf.data"), "w") as f:
        f.writelines(" ".join(values) + "\n" for values in data)
    with open(os.path.join(OUT, "glf_expected.info"), "w") as f:
        f.write("chr\tid\tgenpos\tphypos\ta1\ta2\n")
        for line in info:
            chromosome, position, snp, ref, alt = line.split("\t")
            f.write("%d\t%s\t0\t%s\t%s\t%s\n" % (CHROMOSOMES.get(chromosome) or int(chromosome), snp, position, ref,
                                                 alt))
    with open(os.path.join(OUT, "glf_expected.data"), "w") as f:
        f.write("%d\t%d\n" % (PERSONS, len(info)))
        for values in data:
            f.write("\t".join("%.6g" % glf_value(v) for v in values) + "\n")


if __name__ == "__main__":
    main()
