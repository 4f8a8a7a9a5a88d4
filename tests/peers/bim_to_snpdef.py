#!/usr/bin/env python3
"""Converts a PLINK .bim file into a SNP definition file of ours, as tools/plink_to_parlix.py writes
it: the two header lines, then per SNP its name, chromosome, base-pair position and the two alleles
in the .bim's order (allele 1 of the .bim is the allele whose homozygote has code 0 in the .bed
file, as in our binary data).

Used once to make tests/data/definition/study.snpdef from study.bim:
    python3 tests/peers/bim_to_snpdef.py tests/data/definition/study.bim > tests/data/definition/study.snpdef
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from plink_conversion.files import read_columns  # noqa: E402
from plink_to_parlix import snpdef_lines  # noqa: E402


if __name__ == "__main__":
    print("\n".join(snpdef_lines(read_columns(sys.argv[1], 6))))
