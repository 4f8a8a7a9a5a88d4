"""The SNP lines of a .bim as plink1.9 and plink2 read them."""
import re

from plink_conversion.alleles import as_read
from plink_conversion.files import Refused, after_header_lines, read_rows

# The layouts of a .bim line: chromosome, id, genetic position (cM), position, allele 1, allele 2;
# or the same without the genetic position.
FULL = 6
WITHOUT_CM = 5
# A chromosome code of one character written with a leading 0, after an optional chr in any case:
# plink --output-chr 0M writes 01 to 09, 0X, 0Y and 0M, and plink1.9 and plink2 read such a code as
# the code without its 0 (0X is X, 01 is 1); they refuse 010, 0XY and 0MT.
LEADING_ZERO = re.compile(r"((?:chr)?)0([0-9XYM])", re.I)
# The id of a SNP that has none, as plink writes it (a VCF import leaves its SNPs so).
NO_ID = "."
# The names the converter gives: S and the SNP's number in the .bim (generated_name).
GENERATED = re.compile(r"S\d{7}$")


def chromosome_as_read(chrom):
    """A .bim chromosome as plink1.9 and plink2 read it: a one-character code written with a leading 0
    (LEADING_ZERO) without the 0, so that the program reads 0X as X-linked as it reads X; any other
    code as written."""
    written = LEADING_ZERO.fullmatch(chrom)
    return written.group(1) + written.group(2) if written else chrom


def generated_name(k):
    """The name of the SNP on SNP line k (from 0) of the .bim where its own id does not serve: S and its
    number (S0000042), the same in every conversion of that .bim."""
    return "S%07d" % (k + 1)


def without_ids(bim, chosen):
    """The SNPs among `chosen` (.bim rows) whose id is NO_ID."""
    return [k for k in chosen if bim[k][1] == NO_ID]


def without_ids_line(unnamed):
    """The report's line on the SNPs `unnamed` (.bim rows) without an id, which take generated names."""
    first = ", ".join(generated_name(k) for k in unnamed[:3]) + (", ..." if len(unnamed) > 3 else "")
    return ("  %d SNPs with the id '.' (none) are named S and their number in the .bim (%s); plink2 "
            "--set-missing-var-ids gives them names of their own first" % (len(unnamed), first))


def read_bim(path):
    """The SNP lines of a .bim (number, [chromosome, id, cM, position, allele 1, allele 2]) after its
    header lines (files.after_header_lines). The first SNP's line gives the layout of every line, as
    plink1.9 and plink2 take it: 6 fields or more (those past the sixth are not read), or 5 without
    the genetic position, which then reads as 0. The chromosome is read by chromosome_as_read, the
    alleles by alleles.as_read."""
    rows = after_header_lines(path, read_rows(path), "SNP", "#CHROM ID CM POS ...",
                              "a SNP is left out of a study with plink --exclude --make-bed, which leaves it out of "
                              "the .bed too")
    if not rows:
        return []
    layout = WITHOUT_CM if len(rows[0][1]) == WITHOUT_CM else FULL
    lines = []
    for number, fields in rows:
        if len(fields) < layout or (layout == WITHOUT_CM and len(fields) > layout):
            raise Refused("%s line %d has %d columns where its first SNP's line has %d: a .bim line holds 6 columns "
                          "or more (chromosome, SNP, cM, position, two alleles), or 5 without the cM, alike on every "
                          "line" % (path, number, len(fields), len(rows[0][1])))
        if layout == WITHOUT_CM:
            fields = fields[:2] + ["0"] + fields[2:]
        lines.append((number, [chromosome_as_read(fields[0])] + fields[1:4] + [as_read(a) for a in fields[4:6]]))
    return lines
