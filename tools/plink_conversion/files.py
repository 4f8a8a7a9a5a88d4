"""Names, column files and the identity of the files read and written."""
import os

PERSON_NAME_LENGTH = 8
FORBIDDEN = set(" \t,'\"!")
MISSING = "."


class Refused(Exception):
    """A study the converter cannot convert; the message says why and what to do."""


def check_name(kind, name, length):
    if len(name) > length or FORBIDDEN & set(name) or name in (".", "/"):
        raise Refused("%s %r cannot be a name of the program: at most %d characters, no blank, comma, "
                      "quote or '!', and not '.' or '/'" % (kind, name, length))


def read_columns(path, columns):
    """The non-blank lines of a file split at blanks, each with exactly `columns` fields."""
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


def read_rows(path):
    """The non-blank lines of a file split at blanks, with their line numbers."""
    if not os.path.exists(path):
        raise Refused("%s does not exist" % path)
    with open(path) as f:
        return [(number, line.split()) for number, line in enumerate(f, 1) if line.split()]


def check_outputs_are_not_inputs(inputs, outputs):
    """Refuses a file to be written that is one of the files read (the same file under any name, as
    a link or through another path), before anything is written."""
    for out in outputs:
        if not os.path.exists(out):
            continue
        for path in inputs:
            if os.path.exists(path) and os.path.samefile(out, path):
                raise Refused("%s would be written over the input file %s: give another OUT_PREFIX" % (out, path))
