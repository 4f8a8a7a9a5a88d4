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


def read_rows(path):
    """The non-blank lines of a file split at blanks, with their line numbers. The file is UTF-8
    text (ASCII included); any other is refused with the number of its first line that is not."""
    if not os.path.exists(path):
        raise Refused("%s does not exist" % path)
    if os.path.isdir(path):
        raise Refused("%s is a folder, not a file" % path)
    rows = []
    with open(path, "rb") as f:
        for number, raw in enumerate(f, 1):
            try:
                line = raw.decode("utf-8")
            except UnicodeDecodeError:
                raise Refused("%s line %d is not UTF-8 text (save the file as UTF-8 or ASCII)"
                              % (path, number)) from None
            if line.split():
                rows.append((number, line.split()))
    return rows


def read_numbered_columns(path, columns):
    """read_rows, each line with exactly `columns` fields."""
    rows = read_rows(path)
    for number, fields in rows:
        if len(fields) != columns:
            raise Refused("%s line %d has %d columns, not %d" % (path, number, len(fields), columns))
    return rows


def read_columns(path, columns):
    """The non-blank lines of a file split at blanks, each with exactly `columns` fields."""
    return [fields for _, fields in read_numbered_columns(path, columns)]


def check_outputs(inputs, outputs, overwrite):
    """Before anything is written: every file to be written lies in an existing folder, is none of
    the files read (the same file under any name, as a link or through another path), and does not
    exist yet unless `overwrite` allows it."""
    for out in outputs:
        folder = os.path.dirname(out) or "."
        if not os.path.isdir(folder):
            raise Refused("the folder %s of %s does not exist: make it first or give another OUT_PREFIX"
                          % (folder, out))
        if not os.access(folder, os.W_OK | os.X_OK):
            raise Refused("%s cannot be written: the folder %s is not writable" % (out, folder))
        if os.path.isdir(out):
            raise Refused("%s is a folder: give another OUT_PREFIX" % out)
        if not os.path.exists(out):
            continue
        for path in inputs:
            if os.path.exists(path) and os.path.samefile(out, path):
                raise Refused("%s would be written over the input file %s: give another OUT_PREFIX" % (out, path))
    existing = [out for out in outputs if os.path.exists(out)]
    if existing and not overwrite:
        raise Refused("%s already exist%s: the converter writes over no file unless --overwrite is given (or give "
                      "another OUT_PREFIX)" % (", ".join(existing), "s" if len(existing) == 1 else ""))
