#!/usr/bin/env python3
"""Converts a PLINK binary study (.bed/.bim/.fam) into the files a Parlix run reads.

    tools/plink_to_parlix.py PLINK_PREFIX OUT_PREFIX [--unknown-sex-as female|male]
                             [--trait-name NAME]

writes
  OUT_PREFIX.snpdef  the SNP definition file: its two header lines, then per .bim line
                     "name chromosome position allele1 allele2", allele 1 = .bim column 5, so
                     that the codes of the .bed keep their meaning (code = copies of allele 2);
  OUT_PREFIX.ped     the pedigree file, list-directed, one line per .fam line in .fam order:
                     family, person, father, mother (.fam columns 3 and 4, 0 = none), sex (M or F),
                     no twin, then the TYPED factor (only when parents were added) and the trait;
  OUT_PREFIX.def     the locus definition file declaring the TYPED factor and the trait.
The .bed is read as it is (SNP_DATA_FILE = PLINK_PREFIX.bed); its header and size are checked
against the .bim and .fam counts.

The trait is the .fam phenotype (column 6). When every value is 0, 1, 2 or -9 it is PLINK's
affection status and becomes the case-control variable CASE (1 for a case, .fam 2; 0 for a
control, .fam 1; missing for 0 and -9); otherwise the quantitative variable TRAIT (-9 and NA
missing). --trait-name names it otherwise. A study whose phenotypes are all missing gets no trait.

A parent named in the .fam without a line of its own is added to its family as an untyped
founder. The persons of the .fam are then marked typed by the factor TYPED (YES; the added
parents NO), which the control file names: SNPS_TYPED_FACTOR = TYPED, SNPS_TYPED_DESIGNATOR = YES.

Refused, with a message and exit status 1: a .bed whose header is not SNP-major PLINK or whose
size does not match; names longer than the program's fields (8 characters for family and person
names, 16 for SNP names, 4 for alleles) or holding a blank, comma, quote or '!'; a family whose
lines are not together; a person with one parent only; a person without a sex (.fam column 5
not 1 or 2) unless --unknown-sex-as gives one, for analyses in which sex plays no part.

Standard-library Python 3 only.
"""
import argparse
import os
import sys

PERSON_NAME_LENGTH = 8
SNP_NAME_LENGTH = 16
ALLELE_NAME_LENGTH = 4
FORBIDDEN = set(" \t,'\"!")
MISSING = "."
TYPED_FACTOR = "TYPED"


class Refused(Exception):
    """A study the converter cannot convert; the message says why and what to do."""


def check_name(kind, name, length):
    if len(name) > length or FORBIDDEN & set(name) or name in (".", "/"):
        raise Refused("%s %r cannot be a name of the program: at most %d characters, no blank, comma, "
                      "quote or '!', and not '.' or '/'" % (kind, name, length))


def read_columns(path, columns):
    if not os.path.exists(path):
        raise Refused("%s does not exist" % path)
    rows = []
    with open(path) as f:
        for number, line in enumerate(f, 1):
            fields = line.split()
            if not fields:
                continue
            if len(fields) != columns:
                raise Refused("%s line %d has %d columns, not %d" % (path, number, len(fields), columns))
            rows.append(fields)
    return rows


def check_bed(path, snps, persons):
    if not os.path.exists(path):
        raise Refused("%s does not exist" % path)
    with open(path, "rb") as f:
        magic = f.read(3)
    if magic[:2] != b"\x6c\x1b" or magic[2:] != b"\x01":
        raise Refused("%s is not a SNP-major PLINK .bed file (its first bytes are %s, not 6c 1b 01)"
                      % (path, magic.hex(" ")))
    expected = 3 + snps * ((persons + 3) // 4)
    size = os.path.getsize(path)
    if size != expected:
        raise Refused("%s holds %d bytes; %d SNPs of the .bim and %d persons of the .fam need %d"
                      % (path, size, snps, persons, expected))


def snpdef_lines(bim):
    lines = ["%8.2f  = FILE FORMAT VERSION NUMBER." % 2.4, "%8d  = NUMBER OF SNPS LISTED HERE." % len(bim)]
    for chrom, name, _cm, bp, a1, a2 in bim:
        check_name("the SNP", name, SNP_NAME_LENGTH)
        check_name("allele of SNP %s" % name, a1, ALLELE_NAME_LENGTH)
        check_name("allele of SNP %s" % name, a2, ALLELE_NAME_LENGTH)
        lines.append("%-16s %-8s %10s %-4s %-4s" % (name, chrom, bp, a1, a2))
    return lines


def number(text):
    try:
        return float(text)
    except ValueError:
        return None


class Trait:
    """The .fam phenotype as a case-control or a quantitative variable."""

    def __init__(self, values, name):
        parsed = [number(v) for v in values]
        self.affection = all(v in (0.0, 1.0, 2.0, -9.0) for v in parsed)
        self.name = name or ("CASE" if self.affection else "TRAIT")
        check_name("the trait", self.name, 16)
        if self.affection:
            self.texts = ["1" if v == 2.0 else "0" if v == 1.0 else MISSING for v in parsed]
        else:
            self.texts = [MISSING if v is None or v == -9.0 or v != v else t for v, t in zip(parsed, values)]
            bad = [t for v, t in zip(parsed, values) if v is None and t.upper() not in ("NA", "NAN")]
            if bad:
                raise Refused("the phenotype %r of the .fam is not a number" % bad[0])
        self.present = any(t != MISSING for t in self.texts)

    def definition(self):
        return "%s, 0, 1" % self.name if self.affection else self.name

    def summary(self):
        missing = self.texts.count(MISSING)
        if self.affection:
            return "case-control trait %s: %d cases, %d controls, %d missing" % (
                self.name, self.texts.count("1"), self.texts.count("0"), missing)
        return "quantitative trait %s: %d values, %d missing" % (self.name, len(self.texts) - missing, missing)


def families_together(fam):
    seen = set()
    previous = None
    for fid, iid, *_ in fam:
        if fid != previous:
            if fid in seen:
                raise Refused("the lines of family %s are not together in the .fam; sort it by family "
                              "(plink --indiv-sort f --make-bed sorts the .bed with it)" % fid)
            seen.add(fid)
            previous = fid


def sexes(fam, unknown_sex_as):
    known = {"1": "M", "2": "F"}
    unknown = [row for row in fam if row[4] not in known]
    if unknown and unknown_sex_as is None:
        raise Refused("%d of %d persons have no sex (.fam column 5 is not 1 or 2; the first is %s %s). "
                      "The pedigree file needs one: for an analysis in which sex plays no part, rerun with "
                      "--unknown-sex-as female or --unknown-sex-as male" % (len(unknown), len(fam), unknown[0][0],
                                                                            unknown[0][1]))
    assigned = "F" if unknown_sex_as == "female" else "M"
    return [known.get(row[4], assigned) for row in fam], len(unknown)


def added_parents(fam):
    """The parents named in the .fam without a line of their own: (family, name, sex) in order of
    first mention, each before the first line of its family."""
    members = {(row[0], row[1]) for row in fam}
    added = []
    known = set()
    for fid, iid, father, mother, *_ in fam:
        if (father == "0") != (mother == "0"):
            raise Refused("person %s of family %s has one parent only; the pedigree file needs both or none"
                          % (iid, fid))
        for parent, sex in ((father, "M"), (mother, "F")):
            if parent == "0" or (fid, parent) in members or (fid, parent) in known:
                continue
            check_name("parent", parent, PERSON_NAME_LENGTH)
            known.add((fid, parent))
            added.append((fid, parent, sex))
    return added


def pedigree_lines(fam, sex, trait, added):
    typed = bool(added)
    first_line = {}
    for k, row in enumerate(fam):
        first_line.setdefault(row[0], k)
    before = {}
    for fid, name, parent_sex in added:
        before.setdefault(first_line[fid], []).append((fid, name, parent_sex))
    lines = []

    def line(fid, iid, father, mother, person_sex, is_typed, value):
        fields = ["%-8s" % fid, "%-8s" % iid, father, mother, person_sex, MISSING]
        if typed:
            fields.append("YES" if is_typed else "NO")
        if trait.present:
            fields.append(value)
        return " ".join(fields)

    for k, (fid, iid, father, mother, _sex, _pheno) in enumerate(fam):
        for afid, aname, asex in before.get(k, []):
            lines.append(line(afid, aname, MISSING, MISSING, asex, False, MISSING))
        lines.append(line(fid, iid, MISSING if father == "0" else father, MISSING if mother == "0" else mother,
                          sex[k], True, trait.texts[k]))
    return lines


def definition_lines(prefix, trait, added):
    lines = ["! The locus definition file of the PLINK study %s, made by tools/plink_to_parlix.py." % prefix]
    if added:
        lines += ["[FACTORS]", "%s 2" % TYPED_FACTOR, "YES", "NO"]
    lines.append("[VARIABLES]")
    if trait.present:
        lines.append(trait.definition())
    return lines


def convert(prefix, out, unknown_sex_as=None, trait_name=None):
    """Writes the three files and returns the lines of the report."""
    bim = read_columns(prefix + ".bim", 6)
    fam = read_columns(prefix + ".fam", 6)
    check_bed(prefix + ".bed", len(bim), len(fam))
    for fid, iid, father, mother, *_ in fam:
        check_name("family", fid, PERSON_NAME_LENGTH)
        check_name("person", iid, PERSON_NAME_LENGTH)
    families_together(fam)
    sex, unknown = sexes(fam, unknown_sex_as)
    added = added_parents(fam)
    trait = Trait([row[5] for row in fam], trait_name)
    snpdef = snpdef_lines(bim)
    ped = pedigree_lines(fam, sex, trait, added)
    definition = definition_lines(prefix, trait, added)
    for suffix, lines in ((".snpdef", snpdef), (".ped", ped), (".def", definition)):
        with open(out + suffix, "w") as f:
            f.write("\n".join(lines) + "\n")

    report = ["converted %s.bed/.bim/.fam into %s.snpdef, %s.ped and %s.def" % (prefix, out, out, out),
              "  %d SNPs, %d persons typed at them in %d families" % (len(bim), len(fam),
                                                                       len({row[0] for row in fam})),
              "  %d parents added as untyped founders" % len(added)]
    if unknown:
        report.append("  %d persons without a sex given sex %s (--unknown-sex-as)" % (unknown, unknown_sex_as))
    report.append("  " + (trait.summary() if trait.present else "no trait: every phenotype is missing"))
    report += ["control file lines:", "  LOCUS_FILE    = %s.def" % out, "  PEDIGREE_FILE = %s.ped" % out,
               "  SNP_DEF_FILE  = %s.snpdef" % out, "  SNP_DATA_FILE = %s.bed" % prefix]
    if added:
        report += ["  SNPS_TYPED_FACTOR     = %s" % TYPED_FACTOR, "  SNPS_TYPED_DESIGNATOR = YES"]
    return report


def main(argv):
    parser = argparse.ArgumentParser(
        description="Converts a PLINK .bed/.bim/.fam study into a Parlix SNP definition, pedigree and "
                    "locus definition file.")
    parser.add_argument("plink_prefix", help="the study's files without .bed/.bim/.fam")
    parser.add_argument("out_prefix", help="the files written: OUT_PREFIX.snpdef, .ped and .def")
    parser.add_argument("--unknown-sex-as", choices=("female", "male"),
                        help="the sex given to persons whose .fam sex is unknown (analyses without sex)")
    parser.add_argument("--trait-name", help="the name of the trait variable (default CASE or TRAIT)")
    args = parser.parse_args(argv)
    try:
        report = convert(args.plink_prefix, args.out_prefix, args.unknown_sex_as, args.trait_name)
    except Refused as refusal:
        print("plink_to_parlix: %s" % refusal, file=sys.stderr)
        return 1
    print("\n".join(report))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
