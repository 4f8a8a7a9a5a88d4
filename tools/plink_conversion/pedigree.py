"""The persons of the .fam as lines of the pedigree file: families, sexes, the parents named without
a line of their own, and the MZ twin sets."""
import re

from plink_conversion.files import (MISSING, PERSON_NAME_LENGTH, Refused, after_header_lines, check_least_columns,
                                    check_name, read_rows)

# The header line a twins file may start with: FID IID1 IID2 ..., then TYPE when a column of twin
# types follows (any case).
TWINS_HEADER = (re.compile(r"FID$", re.I), re.compile(r"IID\d*$", re.I), re.compile(r"TYPE$", re.I))
MZ_TYPE = "MZ"
TWINS_LAYOUT = ("a line of a twins file is FID IID1 IID2 ... (a family and two or more of its persons), after an "
                "optional header line FID IID1 IID2 ..., which ends in TYPE when a column of twin types follows")


def read_fam(path):
    """The person lines of a .fam (number, fields), after its header lines (files.after_header_lines),
    six fields each: columns past the sixth, which plink1.9 and plink2 do not read, are left out."""
    rows = after_header_lines(path, read_rows(path), "person", "#FID IID ...",
                              "a person is left out of a study with plink --remove --make-bed, which leaves him out "
                              "of the .bed too")
    return check_least_columns(path, rows, 6)


def twins_layout(rows, place):
    """The rows of a twins file less its first when that is a header line (FID, two or more IID words,
    and TYPE when the lines end in a twin type, naming no person of the .fam), and the number of
    columns of a line when the header names a type column (None otherwise)."""
    if rows:
        fields = rows[0][1]
        typed = bool(TWINS_HEADER[2].match(fields[-1]))
        persons = fields[1:-1] if typed else fields[1:]
        if (len(persons) >= 2 and (fields[0], fields[1]) not in place and TWINS_HEADER[0].match(fields[0])
                and all(TWINS_HEADER[1].match(f) for f in persons)):
            return rows[1:], len(fields) if typed else None
    return rows, None


def twin_members(path, number, fields, typed_columns):
    """The family and persons of a line of a twins file; with a type column, the line has the header's
    columns and its type is MZ."""
    if typed_columns is None:
        return fields[0], fields[1:]
    if len(fields) != typed_columns:
        raise Refused("%s line %d has %d columns; its header line has %d (FID, the persons and TYPE)"
                      % (path, number, len(fields), typed_columns))
    if fields[-1].upper() != MZ_TYPE:
        raise Refused("%s line %d names twins of type %s; the pedigree file marks MZ twins only, so leave the "
                      "other twins out of the file" % (path, number, fields[-1]))
    return fields[0], fields[1:-1]


def check_persons(fam, lines, path):
    """Each person once in the .fam (naming both lines of one that is not), nobody his own parent and
    nobody with one person as both parents."""
    first = {}
    for (fid, iid, father, mother, *_), number in zip(fam, lines):
        if (fid, iid) in first:
            raise Refused("%s lines %d and %d both hold person %s of family %s: a person has one line"
                          % (path, first[(fid, iid)], number, iid, fid))
        first[(fid, iid)] = number
        if iid != "0" and iid in (father, mother):
            raise Refused("%s line %d: person %s of family %s is named as his own %s"
                          % (path, number, iid, fid, "father" if iid == father else "mother"))
        if father != "0" and father == mother:
            raise Refused("%s line %d: person %s of family %s has %s as both father and mother; a child has "
                          "two parents" % (path, number, iid, fid, father))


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


def twin_designators(path, fam, sex):
    """The MZ twin designator of each .fam person from a twins file: per line a family and two or more
    of its persons (FID IID1 IID2 ...), one set per line, after an optional header line FID IID1
    IID2 ... (with TYPE at its end, each line ends in its twin type, MZ); lines sharing a person join
    one set. Each set is named MZ1, MZ2, ... in order of its
    first line. A set whose members are not of one family, of one sex or of the same parents is
    refused."""
    place = {(row[0], row[1]): k for k, row in enumerate(fam)}
    families_of = {}
    for row in fam:
        families_of.setdefault(row[1], []).append(row[0])
    set_of = {}
    sets = []
    rows, typed_columns = twins_layout(read_rows(path), place)
    for number, fields in rows:
        if len(fields) < 3:
            raise Refused("%s line %d names %d persons; a twin set needs a family and two or more persons"
                          % (path, number, len(fields) - 1))
        fid, members = twin_members(path, number, fields, typed_columns)
        repeated = [iid for iid in members if members.count(iid) > 1]
        if repeated:
            raise Refused("%s line %d names person %s twice; a twin set needs two or more different persons"
                          % (path, number, repeated[0]))
        for iid in members:
            if (fid, iid) not in place:
                elsewhere = [f for f in families_of.get(iid, []) if f != fid]
                if elsewhere:
                    raise Refused("%s line %d: the twins %s are not of one family (%s is in family %s, not %s); "
                                  "MZ twins must be of one family" % (path, number, " ".join(members), iid,
                                                                    elsewhere[0], fid))
                raise Refused("%s line %d: family %s has no person %s in the .fam; %s"
                              % (path, number, fid, iid, TWINS_LAYOUT))
        joined = {set_of[(fid, iid)] for iid in members if (fid, iid) in set_of}
        target = min(joined) if joined else len(sets)
        if not joined:
            sets.append([])
        for s in sorted(joined - {target}):
            for member in sets[s]:
                set_of[member] = target
            sets[target] += sets[s]
            sets[s] = []
        for iid in members:
            if (fid, iid) not in set_of:
                set_of[(fid, iid)] = target
                sets[target].append((fid, iid))
    designators = [MISSING] * len(fam)
    for n, members in enumerate(s for s in sets if s):
        ks = [place[m] for m in members]
        first = fam[ks[0]]
        for k in ks[1:]:
            if sex[k] != sex[ks[0]]:
                raise Refused("%s: the twins %s and %s of family %s are of different sexes; MZ twins have one sex"
                              % (path, first[1], fam[k][1], first[0]))
            if fam[k][2:4] != first[2:4]:
                raise Refused("%s: the twins %s and %s of family %s have different parents; MZ twins share "
                              "their parents" % (path, first[1], fam[k][1], first[0]))
        for k in ks:
            designators[k] = "MZ%d" % (n + 1)
    return designators


def pedigree_lines(fam, sex, twins, typed, added, columns):
    """One line per person, in .fam order with the added parents before the first line of their
    family: family, person, parents, sex, twin designator, then the texts of `columns` (one list per
    column, in .fam order). The TYPED factor (YES/NO) comes first among them when `typed` is given."""
    first_line = {}
    for k, row in enumerate(fam):
        first_line.setdefault(row[0], k)
    before = {}
    for fid, name, parent_sex in added:
        before.setdefault(first_line[fid], []).append((fid, name, parent_sex))
    lines = []
    for k, (fid, iid, father, mother, _sex, _pheno) in enumerate(fam):
        for afid, aname, asex in before.get(k, []):
            fields = ["%-8s" % afid, "%-8s" % aname, MISSING, MISSING, asex, MISSING]
            if typed is not None:
                fields.append("NO")
            lines.append(" ".join(fields + [MISSING] * len(columns)))
        fields = ["%-8s" % fid, "%-8s" % iid, MISSING if father == "0" else father,
                  MISSING if mother == "0" else mother, sex[k], twins[k]]
        if typed is not None:
            fields.append("YES" if typed[k] else "NO")
        lines.append(" ".join(fields + [column[k] for column in columns]))
    return lines
