#!/usr/bin/env python3
"""Converts a PLINK binary fileset (.bed/.bim/.fam) into the files a Parlix run reads.

    tests/tools/plink_to_parlix.py PLINK_PREFIX OUT_PREFIX

writes
  OUT_PREFIX.snpdef  the SNP definition file: the two header lines, then one line per .bim line,
                     "name chromosome position allele1 allele2" with allele 1 = .bim column 5 and
                     allele 2 = .bim column 6, so that the genotype codes of the .bed keep their
                     meaning (code = copies of allele 2);
  OUT_PREFIX.ped     a list-directed pedigree file without pedigree records: one line per .fam
                     line, in .fam order, "FID IID . . SEX ." (every person a founder, sex M or F,
                     no twin), so every person is typed at the SNPs.
The .bed file is used as it is. Names longer than the program's fields (8 characters for
pedigree and person names, 16 for SNP names, 4 for allele names) are refused.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "peers"))
from bim_to_snpdef import snpdef_lines  # noqa: E402  (the .bim conversion of the SNP definition tests)

SEX = {"1": "M", "2": "F"}


def convert(plink_prefix, out_prefix):
    with open(plink_prefix + ".bim") as f:
        bim = [line.split() for line in f if line.strip()]
    with open(plink_prefix + ".fam") as f:
        fam = [line.split() for line in f if line.strip()]

    for _chrom, name, _cm, _bp, a1, a2 in bim:
        if len(name) > 16 or len(a1) > 4 or len(a2) > 4:
            sys.exit("name or allele too long for a SNP definition line: %s" % name)
    with open(out_prefix + ".snpdef", "w") as out:
        out.write("\n".join(snpdef_lines(plink_prefix + ".bim")) + "\n")

    with open(out_prefix + ".ped", "w") as out:
        for fid, iid, _pat, _mat, sex, _pheno in fam:
            if len(fid) > 8 or len(iid) > 8:
                sys.exit("pedigree or person name longer than 8 characters: %s %s" % (fid, iid))
            if sex not in SEX:
                sys.exit("person %s %s has no sex; set column 5 of the .fam to 1 or 2" % (fid, iid))
            out.write("%-8s %-8s . . %s .\n" % (fid, iid, SEX[sex]))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    convert(sys.argv[1], sys.argv[2])
