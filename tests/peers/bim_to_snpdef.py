#!/usr/bin/env python3
"""Converts a PLINK .bim file into a SNP definition file of ours: the two header lines, then per
SNP its name, chromosome, base-pair position and the two alleles in the .bim's order (allele 1 of
the .bim is the allele whose homozygote has code 0 in the .bed file, as in our binary data).

Used once to make tests/data/definition/study.snpdef from study.bim:
    python3 tests/peers/bim_to_snpdef.py tests/data/definition/study.bim > tests/data/definition/study.snpdef
"""
import sys


def snpdef_lines(path):
    """The lines of the SNP definition file made from the .bim at path."""
    rows = [line.split() for line in open(path) if line.strip()]
    out = ["%8.2f  = FILE FORMAT VERSION NUMBER." % 2.4, "%8d  = NUMBER OF SNPS LISTED HERE." % len(rows)]
    for chrom, name, _cm, bp, a1, a2 in rows:
        out.append("%-16s %-8s %10s %-4s %-4s" % (name, chrom, bp, a1, a2))
    return out


def main(path):
    print("\n".join(snpdef_lines(path)))


if __name__ == "__main__":
    main(sys.argv[1])
