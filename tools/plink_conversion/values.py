"""The persons' values: the .fam phenotype and the columns of PLINK phenotype and covariate files,
each written as a variable of the pedigree and definition files."""
import re

from plink_conversion.files import MISSING, Refused, check_name, read_rows

VARIABLE_NAME_LENGTH = 16
MISSING_TEXTS = ("NA", "NAN", MISSING)
# A number as the pedigree file reads one: ASCII digits with an optional point and exponent.
# Python's float() takes more (inf, Infinity, 1_000, digits of other scripts), none of which the
# program reads.
NUMBER = re.compile(r"[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?")
# The words of a TRAIT line that name the program's own predictors, whatever their case, with what
# they name: a variable of one of these names could never be a predictor.
PREDICTOR_WORDS = {"SEX": "the sex of the pedigree file (.fam column 5)", "GRAND": "the grand mean",
                   "GRAND_MEAN": "the grand mean", "STRAIN": "the strains of the population factor"}


# The values the pedigree file refuses or cuts: one at or above ABSENT (its mark of an absent
# value), and the characters of a value beyond VALUE_LENGTH, which it does not read.
ABSENT = 1e20
VALUE_LENGTH = 64


def number(text):
    return float(text) if NUMBER.fullmatch(text) else None


def check_not_a_predictor_word(name, where, way_out):
    if name.upper() in PREDICTOR_WORDS:
        raise Refused("%s is named %s, which on a TRAIT line names %s, so the variable could not be a predictor: %s"
                      % (where, name, PREDICTOR_WORDS[name.upper()], way_out))


def quantitative_texts(values, places):
    """Numbers as written, with -9, NA and nan missing. Any other text, and a number the pedigree
    file would refuse or cut, is refused naming its place: places[k] describes where value k was
    read ('s.covar line 4, column 3 (AGE)')."""
    texts = []
    for text, place in zip(values, places):
        value = number(text)
        if value is None and text.upper() not in MISSING_TEXTS:
            raise Refused("%s: the value %r is not a number" % (place, text))
        if value is not None and value == value and value != -9.0:
            check_value(text, value, place)
        texts.append(MISSING if value is None or value == -9.0 or value != value else text)
    return texts


def check_value(text, value, place):
    if value >= ABSENT:
        raise Refused("%s: the value %s is at or above 1E+20, the program's mark of an absent value, which it "
                      "refuses as a value" % (place, text))
    if value == float("-inf"):
        raise Refused("%s: the value %s is beyond the range of the program's numbers (down to about -1.8E+308)"
                      % (place, text))
    if len(text) > VALUE_LENGTH:
        raise Refused("%s: the value %s has %d characters; the pedigree file reads %d of a value, so write it "
                      "shorter (%r, say)" % (place, text, len(text), VALUE_LENGTH, value))


class Variable:
    """A column of values: PLINK's affection status (every value 0, 1, 2, -9 or NA), written as 1 for
    a case (2), 0 for a control (1) and missing otherwise, or a quantitative value."""

    def __init__(self, name, values, places, affection_allowed=True):
        parsed = [number(v) for v in values]
        present = [v for v in parsed if v is not None]
        self.affection = affection_allowed and all(v in (0.0, 1.0, 2.0, -9.0) for v in present) and all(
            v is not None or t.upper() in MISSING_TEXTS for v, t in zip(parsed, values))
        if self.affection:
            self.texts = ["1" if v == 2.0 else "0" if v == 1.0 else MISSING for v in parsed]
        else:
            self.texts = quantitative_texts(values, places)
        self.present = any(t != MISSING for t in self.texts)
        self.name = name or ("CASE" if self.affection else "TRAIT")
        check_name("the variable", self.name, VARIABLE_NAME_LENGTH)

    def definition(self):
        return "%s, 0, 1" % self.name if self.affection else self.name

    def missing(self):
        return self.texts.count(MISSING)

    def summary(self, word="trait"):
        if self.affection:
            return "case-control " + word + " %s: %d cases, %d controls, %d missing" % (
                self.name, self.texts.count("1"), self.texts.count("0"), self.missing())
        return "quantitative " + word + " %s: %d values, %d missing" % (self.name, len(self.texts) - self.missing(),
                                                                 self.missing())


def fam_trait(fam, lines, path, name):
    """The .fam phenotype (column 6) of the .fam `path`, whose rows `fam` are its lines `lines`: CASE
    or TRAIT unless named."""
    return Variable(name, [row[5] for row in fam],
                    ["%s line %d, column 6 (the phenotype)" % (path, number) for number in lines])


# The family of every person of a file without an FID column (plink2's #IID header), as plink2 reads it.
FAMILY_OF_IID_ONLY = "0"


def id_columns(fields):
    """The number of person columns that a header line of a phenotype or covariate file starts with,
    or 0 when it is no such line: 2 for FID IID (plink1.9) or #FID IID (plink2), 1 for #IID (plink2's
    file without an FID column, whose persons are of family 0 as plink2 takes them), in any case;
    one or more names of columns follow."""
    words = [f.upper() for f in fields[:2]]
    if words in (["FID", "IID"], ["#FID", "IID"]):
        ids = 2
    elif words[0] == "#IID":
        ids = 1
    else:
        return 0
    return ids if len(fields) > ids else 0


def person_of(fields, ids):
    """The (family, person) of a line of a file with `ids` person columns (id_columns)."""
    return (fields[0], fields[1]) if ids == 2 else (FAMILY_OF_IID_ONLY, fields[0])


# The names of the columns of a file without a header line, as plink1.9 names covariates (COV1,
# COV2, ...) and plink2 phenotypes (PHENO1, ...).
UNNAMED_COLUMNS = {"covariate": "COV", "phenotype": "PHENO"}


def header_of(path, kind, rows, names):
    """The header of a phenotype or covariate file, its number of person columns, its data lines
    (number, fields) and what gives the number of columns ('header' or 'first line'). The header is
    the first line when that is a header line (id_columns), else the columns FID, IID and values
    named COV1, COV2, ... (PHENO1, ...), as plink1.9 and plink2 read a file without one (plink1.9
    --pca writes its .eigenvec so, and classic phenotype files have none), every line then data.
    Such columns have no names to choose by: --pheno-name or --covar-name is refused, as both peers
    refuse it."""
    if not rows:
        raise Refused("%s (the %s file) holds no line" % (path, kind))
    ids = id_columns(rows[0][1])
    if ids:
        return rows[0][1], ids, rows[1:], "header"
    if names:
        raise Refused("%s has no header line (FID IID NAME ..., #FID IID ... or #IID ...), so its columns have no "
                      "names for --%s-name to choose, as plink1.9 and plink2 refuse it too: give the file a header "
                      "line" % (path, kind[:5]))
    number, fields = rows[0]
    if len(fields) < 3:
        raise Refused("%s line %d has %d columns: a %s file holds FID, IID and one or more values on each line, "
                      "after an optional header line FID IID NAME ..." % (path, number, len(fields), kind))
    prefix = UNNAMED_COLUMNS[kind]
    return ["FID", "IID"] + ["%s%d" % (prefix, c) for c in range(1, len(fields) - 1)], 2, rows, "first line"


class ValueFile:
    """A PLINK phenotype or covariate file: a header line FID IID NAME ... (id_columns) or none
    (header_of), then one line per person; the columns chosen by name (all when none is named) become
    variables of the .fam persons."""

    def __init__(self, path, kind, names, fam):
        header, ids, lines, counted = header_of(path, kind, read_rows(path), names)
        columns = list(range(ids, len(header)))
        if names:
            wanted = names.split(",")
            if "" in wanted:
                raise Refused("--%s-name %s holds an empty name: column names separated by single commas"
                              % (kind[:5], names))
            unknown = [n for n in wanted if n not in header[ids:]]
            if unknown:
                raise Refused("%s has no column named %s (its columns are %s)"
                              % (path, unknown[0], " ".join(header[ids:])))
            columns = [header.index(n) for n in wanted]
        for column in columns:
            check_not_a_predictor_word(header[column], "column %d of %s" % (column + 1, path),
                                       "choose the other columns with --%s-name, or rename it in the file" % kind[:5])
        place = {(row[0], row[1]): k for k, row in enumerate(fam)}
        values = [[MISSING] * len(fam) for _ in columns]
        places = [[None] * len(fam) for _ in columns]
        seen = set()
        self.unmatched = 0
        for number_, fields in lines:
            if len(fields) != len(header):
                raise Refused("%s line %d has %d columns; its %s has %d" % (path, number_, len(fields), counted,
                                                                          len(header)))
            key = person_of(fields, ids)
            if key in seen:
                raise Refused("%s names person %s of family %s twice (line %d)" % (path, key[1], key[0], number_))
            seen.add(key)
            if key not in place:
                self.unmatched += 1
                continue
            for c, column in enumerate(columns):
                values[c][place[key]] = fields[column]
                places[c][place[key]] = "%s line %d, column %d (%s)" % (path, number_, column + 1, header[column])
        if ids == 1 and seen and self.unmatched == len(seen):
            raise Refused("%s has no FID column (its header starts with #IID), so its persons are of family %s, as "
                          "plink2 reads them, and none of them is in the .fam: give the file the columns FID IID"
                          % (path, FAMILY_OF_IID_ONLY))
        self.path = path
        self.kind = kind
        self.matched = len(seen) - self.unmatched
        self.persons = len(fam)
        self.variables = [Variable(header[column], values[c], places[c], kind == "phenotype")
                          for c, column in enumerate(columns)]

    def summary(self):
        lines = ["  %s file %s: %d of %d persons matched, %d lines for persons not in the .fam ignored"
                 % (self.kind, self.path, self.matched, self.persons, self.unmatched)]
        lines += ["    " + v.summary("variable") for v in self.variables]
        return lines


def check_distinct(variables):
    names = set()
    for v in variables:
        if v.name in names:
            raise Refused("two variables are named %s: rename a column (or the trait, --trait-name)" % v.name)
        names.add(v.name)
