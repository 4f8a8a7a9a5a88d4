#!/usr/bin/env python3
"""Converts a PLINK binary study (.bed/.bim/.fam) into the files a Parlix run reads.

    tools/plink_to_parlix.py PLINK_PREFIX OUT_PREFIX [--unknown-sex-as female|male] [--trait-name NAME]
        [--pheno FILE [--pheno-name A,B]] [--covar FILE [--covar-name C,D]] [--twins FILE]
        [--loci [--extract FILE | --snps LIST] [--map] [--check-inheritance]] [--overwrite]

SNP data (the default) writes
  OUT_PREFIX.snpdef  the SNP definition file: its two header lines, then per .bim line
                     "name chromosome position allele1 allele2", allele 1 = .bim column 5, so
                     that the codes of the .bed keep their meaning (code = copies of allele 2);
                     a SNP whose .bim alleles are 0 0 takes the names 1 (the allele of the
                     homozygote code 00) and 2 (code 11), here and as model loci;
  OUT_PREFIX.ped     the pedigree file, list-directed, one line per .fam line in .fam order:
                     family, person, father, mother (.fam columns 3 and 4, 0 = none), sex (M or F),
                     the MZ twin designator, then the TYPED factor (when some person is untyped), the
                     trait and the variables of the phenotype and covariate files;
  OUT_PREFIX.def     the locus definition file declaring the TYPED factor and the variables;
  OUT_PREFIX.bed     only when some .fam person has no call at any SNP: the .bed of the typed persons.
The .bed is otherwise read as it is (SNP_DATA_FILE = PLINK_PREFIX.bed); its header and size are
checked against the .bim and .fam counts.

The trait is the .fam phenotype (column 6). When every value is 0, 1, 2, -9 or NA it is PLINK's
affection status and becomes the case-control variable CASE (1 for a case, .fam 2; 0 for a
control, .fam 1; missing for 0, -9 and NA); otherwise the quantitative variable TRAIT (-9 and NA
missing). --trait-name names it otherwise. A study whose phenotypes are all missing gets no trait.

--pheno and --covar read PLINK phenotype and covariate files: a header line FID IID NAME ... (or
plink2's #FID IID NAME ..., the header of plink2 --pca's .eigenvec, or #IID NAME ... of a file without
an FID column, whose persons are of family 0 as plink2 reads them) or none (plink1.9 --pca's
.eigenvec, a classic phenotype file: every line FID IID and values, the columns named COV1, COV2,
... or PHENO1, ... as plink1.9 and plink2 name them), then one line per person, -9, NA, nan or .
for a missing value; any other value is a number written with ASCII digits, an optional point and
an optional exponent (not inf, Infinity or 1_000), below 1E+20 (the program's mark of an absent
value) and of at most 64 characters. Every column (or those named by --pheno-name, --covar-name)
becomes a variable of that name; a phenotype column of PLINK affection codes becomes a 0/1
variable like CASE. Persons of the .fam without a line get missing values; lines of persons not in
the .fam are ignored and counted.

--twins names MZ twin sets, one per line: a family and two or more of its persons (FID IID1 IID2),
after an optional header line FID IID1 IID2; a header FID IID1 IID2 TYPE adds a column of twin
types, MZ on every line (other types are refused by line).
They share a twin designator MZ1, MZ2, ...; a set across families, of two sexes or of different
parents is refused.

A parent named in the .fam without a line of its own is added to its family as an untyped
founder. A .fam person without a call at any SNP is untyped too: it keeps its line and its links,
and the .bed written for the study holds the typed persons only. The factor TYPED (YES, NO) then
marks them, and the control file names it: SNPS_TYPED_FACTOR = TYPED, SNPS_TYPED_DESIGNATOR = YES.

--loci writes the chosen SNPs (--extract FILE: the SNP names in its first column; --snps: names
and name1-name2 ranges of the .bim, comma-separated; all SNPs without either) as codominant model
loci in place of SNP data: OUT_PREFIX.def declares one locus per SNP (its alleles without
frequencies, estimated by gene counting, and its position), OUT_PREFIX.ped carries the genotypes,
and a .fam affection status becomes the factor STATUS (CONTROL, CASE). The loci take the SNP
names when they have at most 8 bytes and are unique, otherwise S and the SNP's .bim line
number (S0000042); OUT_PREFIX.key maps the locus names to the SNP names. A SNP without an id ('.',
as a VCF import leaves it) is named so in both modes, and the report says it. A SNP name on several .bim
lines chooses each of them (as plink1.9 --extract and plink2 --snps do); a --snps range starts and
ends at SNPs named once. --map also writes
OUT_PREFIX.map with the .bim base-pair positions; --check-inheritance writes OUT_PREFIX.inherit,
the children whose genotype their typed parents cannot give, per SNP (they are reported, not
changed); at a SNP on an X-linked chromosome (X, 23, chrX, chr23) a son is compared with his mother
alone, and Y, XY and MT SNPs are checked as autosomal, as the program reads them.

A byte-order mark at the start of a text file read is skipped; one anywhere else is refused. Header
lines at the start of the .fam and the .bim, those whose first field starts with # (plink2 writes #FID
IID PAT MAT SEX PHENOTYPE; a .bim may start with #CHROM ID CM POS ALT REF), are skipped, as plink1.9
and plink2 skip them. As they read a .bim, a first SNP line of 5 columns gives the layout without the
cM for every line, and columns past the sixth of a .bim or .fam are not read; plink2's absent allele
'.' is read as plink1.9's 0, and a chromosome of one character written with a leading 0 (plink
--output-chr 0M: 01, 0X, 0M) as the code without it (0X is X), as both peers read them.

Refused, with a message and exit status 1, and nothing written (every check comes before the first
file is written): a .bed whose header is not SNP-major PLINK or whose size does not match, or whose
blocks hold more persons than the .fam lists (bits past the last person that differ from the
writer's fill, the same in every block: 0 or the missing code); a file
read that is not UTF-8 text, or a byte-order mark past the start of one; a SNP without an id whose
name S0000042 is the id of another SNP; --pheno-name or --covar-name for a file without a header
line; a .fam or .bim line starting with #
after a person's (SNP's) line (plink2 refuses it; plink1.9 skips it, so a person commented out there
would leave his genotypes in the .bed to the next person); a .bim line of other columns than its
first SNP's line's layout, or a .fam line of fewer than 6; a #IID phenotype or covariate file none of
whose persons is in the .fam; a person on two .fam lines (both named), named
as his own parent or with one person as both parents; a twins line naming a person twice, or twins
of a type other than MZ; an --extract file naming no SNP; an option given an empty text (--snps '',
--extract '', ...), or a list holding an empty name (--snps rs1, or --pheno-name Q,); a --snps range
whose first or last SNP is on two .bim lines; an OUT_PREFIX without a file name ('', folder/, or
one whose last part is dots or blanks alone: ., .., ..., '   '); an OUT_PREFIX that starts with a
blank, or whose file name starts or ends with one (the control file reads a file name without the
blanks around it, so ' o.def' would be read as o.def); a column of the phenotype and covariate
files named SEX, GRAND, GRAND_MEAN or STRAIN in any case, words a TRAIT line takes for the
pedigree's sex, the grand mean and the strains, so that the variable could not be a predictor; a
value the pedigree file would refuse or cut
(above); names longer than the program's fields, in bytes of UTF-8 (8 for family and person names
and chromosomes, 16 for SNP and variable names, 4 for SNP alleles, 8 for locus alleles, 10 for a
locus genotype allele/allele) or holding a blank, comma, quote or '!'; a .bim position that is not a
whole number from 0 to 2147483647; with --loci, a heterozygous male at an X-linked SNP; a family
whose lines are not together; a person with one parent only; a person without a sex (.fam column 5
not 1 or 2) unless --unknown-sex-as gives one, for analyses in which sex plays no part; a file to be
written that is one of the files read; a file to be written that exists already in any form (a link
to nothing included), unless --overwrite is given (the files read are never written over); a file to
be written that cannot be written; an OUT_PREFIX whose folder does not exist. A write that fails
all the same (a full disk) names the file and leaves the folder as it was: each file is written
beside its place first and takes it once all are written.

Standard-library Python 3 only.
"""
import argparse
import os
import re
import sys

from plink_conversion import alleles, loci
from plink_conversion.bed import Bed
from plink_conversion.bim import NO_ID, generated_name, read_bim, without_ids, without_ids_line
from plink_conversion.files import (MISSING, PERSON_NAME_LENGTH, Refused, check_name, check_outputs, text_writer,
                                    write_outputs)
from plink_conversion.pedigree import (added_parents, check_persons, families_together, pedigree_lines, read_fam,
                                       sexes, twin_designators)
from plink_conversion.values import ValueFile, check_distinct, fam_trait

SNP_NAME_LENGTH = 16
CHROMOSOME_NAME_LENGTH = 8
# A base-pair position as the program reads one: a whole number within its 32-bit integers.
POSITION = re.compile(r"\+?[0-9]+")
LARGEST_POSITION = 2 ** 31 - 1
ALLELE_NAME_LENGTH = 4
TYPED_FACTOR = "TYPED"
STATUS_FACTOR = "STATUS"
DEFAULT_LINE_LENGTH = 16384


def snpdef_lines(bim):
    lines = ["%8.2f  = FILE FORMAT VERSION NUMBER." % 2.4, "%8d  = NUMBER OF SNPS LISTED HERE." % len(bim)]
    ids = {row[1] for row in bim}
    for k, (chrom, name, _cm, bp, a1, a2) in enumerate(bim):
        if name == NO_ID:
            name = generated_name(k)
            if name in ids:
                raise Refused("SNP %d of the .bim has the id '.' (none) and would be named %s, the id of another SNP: "
                              "give the SNPs ids of their own first (plink2 --set-missing-var-ids @:#)" % (k + 1, name))
        check_name("the SNP", name, SNP_NAME_LENGTH)
        check_name("allele of SNP %s" % name, a1, ALLELE_NAME_LENGTH)
        check_name("allele of SNP %s" % name, a2, ALLELE_NAME_LENGTH)
        lines.append("%-16s %-8s %10s %-4s %-4s" % (name, chrom, bp, a1, a2))
    return lines


def header_line(prefix):
    return "! The locus definition file of the PLINK study %s, made by tools/plink_to_parlix.py." % prefix


def variable_lines(variables):
    return ["[VARIABLES]"] + [v.definition() for v in variables]


class Study:
    """The .bim, .fam and .bed of a study with the persons' sexes, added parents, twins and values."""

    def __init__(self, args):
        self.prefix = args.plink_prefix
        bim = read_bim(self.prefix + ".bim")
        self.bim, self.bed_named = alleles.name_missing_alleles([fields for _, fields in bim])
        self.bed_named = set(self.bed_named)
        for number, (chrom, name, _cm, bp, *_) in bim:
            check_name("chromosome of SNP %s" % name, chrom, CHROMOSOME_NAME_LENGTH)
            if not POSITION.fullmatch(bp) or int(bp) > LARGEST_POSITION:
                raise Refused("%s.bim line %d: the position %s of SNP %s is not a whole number from 0 to %d, the "
                              "positions the program reads" % (self.prefix, number, bp, name, LARGEST_POSITION))
        fam = read_fam(self.prefix + ".fam")
        self.fam = [fields for _, fields in fam]
        fam_lines = [number for number, _ in fam]
        self.bed = Bed(self.prefix + ".bed", len(self.bim), len(self.fam))
        for fid, iid, *_ in self.fam:
            check_name("family", fid, PERSON_NAME_LENGTH)
            check_name("person", iid, PERSON_NAME_LENGTH)
        check_persons(self.fam, fam_lines, self.prefix + ".fam")
        families_together(self.fam)
        self.sex, self.unknown_sex = sexes(self.fam, args.unknown_sex_as)
        self.unknown_sex_as = args.unknown_sex_as
        self.added = added_parents(self.fam)
        self.twins = (twin_designators(args.twins, self.fam, self.sex) if args.twins
                      else [MISSING] * len(self.fam))
        self.trait = fam_trait(self.fam, fam_lines, self.prefix + ".fam", args.trait_name)
        self.files = [ValueFile(path, kind, names, self.fam)
                      for path, kind, names in ((args.pheno, "phenotype", args.pheno_name),
                                                (args.covar, "covariate", args.covar_name)) if path]
        self.inputs = [self.prefix + s for s in (".bed", ".bim", ".fam")] + [
            p for p in (args.pheno, args.covar, args.twins, args.extract) if p]

    def variables(self, with_trait=True):
        values = ([self.trait] if with_trait and self.trait.present else []) + [
            v for f in self.files for v in f.variables]
        check_distinct(values)
        return values

    def report(self, written, persons, snps):
        """The report's lines on the files written, of the SNPs `snps` (.bim rows) written."""
        lines = ["converted %s.bed/.bim/.fam into %s" % (self.prefix, ", ".join(written)),
                 "  %d SNPs, %s in %d families" % (len(snps), persons, len({row[0] for row in self.fam})),
                 "  %d parents added as untyped founders" % len(self.added)]
        bed_named = sum(k in self.bed_named for k in snps)
        if bed_named:
            lines.append(alleles.report_line(bed_named))
        unnamed = without_ids(self.bim, snps)
        if unnamed:
            lines.append(without_ids_line(unnamed))
        if self.unknown_sex:
            lines.append("  %d persons without a sex given sex %s (--unknown-sex-as)"
                         % (self.unknown_sex, self.unknown_sex_as))
        twins = sorted({t for t in self.twins if t != MISSING})
        if twins:
            lines.append("  %d MZ twin sets of %d persons" % (len(twins), sum(t != MISSING for t in self.twins)))
        lines.append("  " + (self.trait.summary() if self.trait.present else "no trait: every phenotype is missing"))
        for f in self.files:
            lines += f.summary()
        return lines


def text_outputs(out, files):
    """The text files (suffix, lines) of OUT_PREFIX `out` as outputs of files.write_outputs."""
    return [(out + suffix, text_writer(lines)) for suffix, lines in files]


def line_length_lines(ped):
    longest = max(len(line) for line in ped) + 1
    return ["  MAX_LINE_LEN_PED      = %d" % longest] if longest > DEFAULT_LINE_LENGTH else []


def convert_snp_data(study, out, overwrite):
    """The SNP definition, pedigree and definition files (and the .bed of the typed persons when some
    person has no call)."""
    called = study.bed.called()
    untyped = called.count(False)
    typed = called if study.added or untyped else None
    variables = study.variables()
    snpdef = snpdef_lines(study.bim)
    ped = pedigree_lines(study.fam, study.sex, study.twins, typed, study.added, [v.texts for v in variables])
    definition = [header_line(study.prefix)]
    if typed is not None:
        definition += ["[FACTORS]", "%s 2" % TYPED_FACTOR, "YES", "NO"]
    definition += variable_lines(variables)
    files = [(".snpdef", snpdef), (".ped", ped), (".def", definition)]
    bed = out + ".bed" if untyped else study.prefix + ".bed"
    if untyped == len(called):
        raise Refused("no person of %s.fam has a call at any SNP of %s.bed" % (study.prefix, study.prefix))
    check_outputs(study.inputs, [out + s for s, _ in files] + ([bed] if untyped else []), overwrite)
    outputs = text_outputs(out, files)
    if untyped:
        kept = [k for k, c in enumerate(called) if c]
        outputs.append((bed, lambda f: study.bed.write_persons(f, kept)))
    write_outputs(outputs)
    report = study.report([out + s for s, _ in files] + ([bed] if untyped else []),
                          "%d persons typed at them" % (len(called) - untyped), range(len(study.bim)))
    if untyped:
        report.append("  %d persons without a call at any SNP kept untyped; %s holds the %d typed persons"
                      % (untyped, bed, len(called) - untyped))
    report += ["control file lines:", "  LOCUS_FILE    = %s.def" % out, "  PEDIGREE_FILE = %s.ped" % out,
               "  SNP_DEF_FILE  = %s.snpdef" % out, "  SNP_DATA_FILE = %s" % bed]
    if typed is not None:
        report += ["  SNPS_TYPED_FACTOR     = %s" % TYPED_FACTOR, "  SNPS_TYPED_DESIGNATOR = YES"]
    return report + line_length_lines(ped)


def convert_loci(study, out, args):
    """The definition and pedigree files of the chosen SNPs as model loci, with the key file and, as
    asked, the map file and the inheritance errors."""
    chosen = loci.chosen_snps(study.bim, args.extract, args.snps)
    status = study.trait.affection and study.trait.present
    names = loci.locus_names(study.bim, chosen, [STATUS_FACTOR] if status else [])
    variables = study.variables(with_trait=not status)
    columns = loci.genotype_texts(study.bed, study.bim, chosen, study.fam, study.sex)
    if status:
        columns.append(["CASE" if t == "1" else "CONTROL" if t == "0" else MISSING for t in study.trait.texts])
    columns += [v.texts for v in variables]
    definition = [header_line(study.prefix)] + loci.definition_lines(study.bim, chosen, names)
    if status:
        definition += ["[FACTORS]", "%s 2" % STATUS_FACTOR, "CONTROL", "CASE"]
    definition += variable_lines(variables)
    ped = pedigree_lines(study.fam, study.sex, study.twins, None, study.added, columns)
    files = [(".def", definition), (".ped", ped), (".key", loci.key_lines(study.bim, chosen, names, study.bed_named))]
    if args.map:
        files.append((".map", loci.map_lines(study.bim, chosen, names)))
    errors = None
    if args.check_inheritance:
        errors, families = loci.inheritance_errors(study.bed, study.bim, study.fam, study.sex, chosen, names)
        files.append((".inherit", ["! locus    SNP              family   child"] + errors))
    check_outputs(study.inputs, [out + s for s, _ in files], args.overwrite)
    write_outputs(text_outputs(out, files))
    report = study.report([out + s for s, _ in files], "%d persons" % len(study.fam), chosen)
    renamed = sum(name != study.bim[k][1] for k, name in zip(chosen, names))
    report.append("  %d SNPs written as model loci, %d of them under a name of the key file %s.key"
                  % (len(chosen), renamed, out))
    if errors is not None:
        report.append("  inheritance errors: %d children in %d families at %d loci (listed in %s.inherit)"
                      % (len(errors), len({f for fs in families.values() for f in fs}), len(families), out))
    report += ["control file lines:", "  LOCUS_FILE    = %s.def" % out, "  PEDIGREE_FILE = %s.ped" % out]
    if args.map:
        report += ["  MAP_FILE      = %s.map" % out, "  MAP_DISTANCE_UNITS    = BASES"]
    if status:
        report += ["  AFFECTED_LOCUS_OR_FACTOR = %s" % STATUS_FACTOR, "  AFFECTED_DESIGNATOR      = CASE"]
    return report + line_length_lines(ped)


def check_not_empty(args):
    """An option given an empty text names nothing: refused rather than taken as not given. An
    OUT_PREFIX without a file name (an unset shell variable: '' or 'folder/') would write hidden
    files .ped, .def, ...; one whose last part is dots alone (. and .. name folders) would write the
    hidden files ..ped, ...ped, ....ped, ...; one whose last part is blanks alone would write
    '   .ped': refused too. A prefix whose text or file name starts with a blank writes files that the
    control lines printed do not name (the control file reads a file name without the blanks around
    it: ' o' would write ' o.def' and print LOCUS_FILE =  o.def, which names o.def), and one whose
    file name ends with a blank puts it before every suffix ('o .def'): both refused."""
    prefix = args.out_prefix
    name = os.path.basename(prefix)
    if not name.strip(".") or not name.strip():
        raise Refused("OUT_PREFIX '%s' names no file: give the folder and the name the files written begin with "
                      "(OUT_PREFIX.ped, ...)" % prefix)
    if prefix[0].isspace():
        raise Refused("OUT_PREFIX '%s' starts with a blank: the control file reads a file name without its leading "
                      "blanks, so the control lines printed would not name the files written; give it without the "
                      "blank" % prefix)
    if name[0].isspace() or name[-1].isspace():
        where = "start with a blank" if name[0].isspace() else "hold a blank before the suffix"
        raise Refused("OUT_PREFIX '%s' would write files whose names %s ('%s.ped', ...); give it without the blank"
                      % (prefix, where, name))
    for flag, value in (("--pheno", args.pheno), ("--pheno-name", args.pheno_name), ("--covar", args.covar),
                        ("--covar-name", args.covar_name), ("--twins", args.twins), ("--extract", args.extract),
                        ("--snps", args.snps), ("--trait-name", args.trait_name)):
        if value is not None and not value.strip():
            raise Refused("%s '%s' names nothing: give what it names, or leave the option out" % (flag, value))


def main(argv):
    parser = argparse.ArgumentParser(
        description="Converts a PLINK .bed/.bim/.fam study into Parlix definition and pedigree files.")
    parser.add_argument("plink_prefix", help="the study's files without .bed/.bim/.fam")
    parser.add_argument("out_prefix", help="the files written: OUT_PREFIX.snpdef, .ped, .def, ...")
    parser.add_argument("--unknown-sex-as", choices=("female", "male"),
                        help="the sex given to persons whose .fam sex is unknown (analyses without sex)")
    parser.add_argument("--trait-name", help="the name of the trait variable (default CASE or TRAIT)")
    parser.add_argument("--pheno",
                        help="a PLINK phenotype file (FID IID and values, after a header FID IID NAME ... or none)")
    parser.add_argument("--pheno-name", help="the phenotype columns written, comma-separated (default all)")
    parser.add_argument("--covar",
                        help="a PLINK covariate file (FID IID and values, after a header FID IID NAME ... or none)")
    parser.add_argument("--covar-name", help="the covariate columns written, comma-separated (default all)")
    parser.add_argument("--twins", help="MZ twin sets, one per line: FID IID1 IID2 ...")
    parser.add_argument("--loci", action="store_true", help="write the SNPs as model loci in the pedigree file")
    parser.add_argument("--extract", help="--loci: a file of the SNP names written (first column)")
    parser.add_argument("--snps", help="--loci: the SNPs written, names and name1-name2 ranges, comma-separated")
    parser.add_argument("--map", action="store_true", help="--loci: also write OUT_PREFIX.map from the .bim")
    parser.add_argument("--check-inheritance", action="store_true",
                        help="--loci: list the children in inheritance error per SNP in OUT_PREFIX.inherit")
    parser.add_argument("--overwrite", action="store_true",
                        help="write over output files that exist already (never over the files read)")
    args = parser.parse_args(argv)
    loci_only = [flag for flag, given in (("--extract", args.extract is not None), ("--snps", args.snps is not None),
                                         ("--map", args.map), ("--check-inheritance", args.check_inheritance))
                 if given]
    if loci_only and not args.loci:
        parser.error("%s needs --loci" % loci_only[0])
    if args.extract is not None and args.snps is not None:
        parser.error("--extract and --snps choose the SNPs each; give one")
    for flag, names, path in (("--pheno-name", args.pheno_name, args.pheno), ("--covar-name", args.covar_name,
                                                                           args.covar)):
        if names is not None and path is None:
            parser.error("%s needs %s" % (flag, flag[:-5]))
    try:
        check_not_empty(args)
        study = Study(args)
        report = convert_loci(study, args.out_prefix, args) if args.loci else convert_snp_data(study,
                                                                                              args.out_prefix,
                                                                                              args.overwrite)
    except Refused as refusal:
        print("plink_to_parlix: %s" % refusal, file=sys.stderr)
        return 1
    except OSError as failure:
        print("plink_to_parlix: %s: %s" % (failure.filename or "", failure.strerror or failure), file=sys.stderr)
        return 1
    print("\n".join(report))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
