"""Allele names for the SNPs whose .bim line gives none.

A .bim whose allele columns are 0 0 (as many exported studies have them) names no allele, while
its .bed still tells the two apart: code 00 is the homozygote of allele 1, code 11 that of allele
2. Such a SNP takes the allele names 1 and 2 after these codes, so that its genotypes keep their
meaning in every file written."""

NO_ALLELE = "0"
BED_ALLELES = ("1", "2")
# plink2 writes the absent allele of a monomorphic SNP as '.', where plink1.9 writes 0.
PLINK2_NO_ALLELE = "."


def as_read(allele):
    """A .bim allele, with plink2's absent allele '.' read as plink1.9's 0."""
    return NO_ALLELE if allele == PLINK2_NO_ALLELE else allele


def name_missing_alleles(bim):
    """The .bim rows with the alleles of every 0 0 SNP named 1 and 2, and the row numbers (0-based)
    of those SNPs."""
    named = [k for k, row in enumerate(bim) if row[4] == NO_ALLELE and row[5] == NO_ALLELE]
    rows = list(bim)
    for k in named:
        rows[k] = rows[k][:4] + list(BED_ALLELES)
    return rows, named


def report_line(count):
    return ("  %d SNPs without allele names in the .bim (0 0) take the alleles 1 (homozygote .bed code 00) "
            "and 2 (code 11)" % count)
