"""The SNP lines of a .bim as plink1.9 and plink2 read them."""
from plink_conversion.alleles import as_read
from plink_conversion.files import Refused, after_header_lines, read_rows

# The layouts of a .bim line: chromosome, id, genetic position (cM), position, allele 1, allele 2;
# or the same without the genetic position.
FULL = 6
WITHOUT_CM = 5


def read_bim(path):
    """The SNP lines of a .bim (number, [chromosome, id, cM, position, allele 1, allele 2]) after its
    header lines (files.after_header_lines). The first SNP's line gives the layout of every line, as
    plink1.9 and plink2 take it: 6 fields or more (those past the sixth are not read), or 5 without
    the genetic position, which then reads as 0. Alleles are read by alleles.as_read."""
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
        lines.append((number, fields[:4] + [as_read(a) for a in fields[4:6]]))
    return lines
