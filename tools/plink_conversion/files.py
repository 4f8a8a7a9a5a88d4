"""Names, column files, the identity of the files read and written, and the writing of the files."""
import os
import stat
import tempfile

PERSON_NAME_LENGTH = 8
FORBIDDEN = set(" \t,'\"!")
MISSING = "."
BYTE_ORDER_MARK = "\ufeff"


class Refused(Exception):
    """A study the converter cannot convert; the message says why and what to do."""


def size(text):
    """The length of a text as the program counts it: in bytes of UTF-8 (a letter such as \u00c5 takes
    two), since its fields keep a fixed number of bytes and cut the rest."""
    return len(text.encode("utf-8"))


def fits(name, length):
    """Whether a name is kept whole by a field of `length` bytes and reads as one list-directed value."""
    return size(name) <= length and not FORBIDDEN & set(name) and name not in (".", "/")


def check_name(kind, name, length):
    if not fits(name, length):
        raise Refused("%s %r cannot be a name of the program: at most %d bytes (a letter beyond ASCII takes 2 "
                      "or more), no blank, comma, quote or '!', and not '.' or '/'" % (kind, name, length))


def read_rows(path):
    """The non-blank lines of a file split at blanks, with their line numbers. The file is UTF-8
    text (ASCII included); any other is refused with the number of its first line that is not. A
    byte-order mark at the start of the file is no part of its first line; one anywhere else (two
    marked files joined with cat) is refused with its line, since it would be part of a name."""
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
            if number == 1 and line.startswith(BYTE_ORDER_MARK):
                line = line[len(BYTE_ORDER_MARK):]
            if BYTE_ORDER_MARK in line:
                raise Refused("%s line %d holds a byte-order mark, which only the start of a file may hold (files "
                              "joined into one keep their marks: save them without one)" % (path, number))
            if line.split():
                rows.append((number, line.split()))
    return rows


def read_numbered_columns(path, columns):
    """read_rows, each line with exactly `columns` fields."""
    return check_columns(path, read_rows(path), columns)


def after_header_lines(path, rows, record, header, leaving_out):
    """The rows of a PLINK file after its header lines: those before the first `record`'s line whose
    first field starts with # (plink2 starts a .fam with #FID IID ... and a .bim may start with
    #CHROM ...), which plink1.9 and plink2 skip. A # line after a record's line is refused, as plink2
    refuses it: plink1.9 would skip it, so a record commented out there would leave its place in the
    .bed to the next one. `header` shows a header line, `leaving_out` how a record is left out."""
    first = next((k for k, (_, fields) in enumerate(rows) if not fields[0].startswith("#")), len(rows))
    for number, fields in rows[first:]:
        if fields[0].startswith("#"):
            raise Refused("%s line %d starts with #, after the first %s's line: header lines (%s) come before the "
                          "%ss, and %s" % (path, number, record, header, record, leaving_out))
    return rows[first:]


def check_least_columns(path, rows, columns):
    """The rows (number, fields) of the file `path`, each with at least `columns` fields, cut to
    them: plink1.9 and plink2 read no field past them."""
    for number, fields in rows:
        if len(fields) < columns:
            raise Refused("%s line %d has %d columns, not %d or more" % (path, number, len(fields), columns))
    return [(number, fields[:columns]) for number, fields in rows]


def check_columns(path, rows, columns):
    """The rows (number, fields) of the file `path`, each with exactly `columns` fields."""
    for number, fields in rows:
        if len(fields) != columns:
            raise Refused("%s line %d has %d columns, not %d" % (path, number, len(fields), columns))
    return rows


def read_columns(path, columns):
    """The non-blank lines of a file split at blanks, each with exactly `columns` fields."""
    return [fields for _, fields in read_numbered_columns(path, columns)]


def check_outputs(inputs, outputs, overwrite):
    """Before anything is written: every file to be written lies in an existing folder, is none of
    the files read (the same file under any name, as a link or through another path), does not
    exist yet in any form (a link to nothing included) unless `overwrite` allows it, and can be
    written."""
    for out in outputs:
        folder = os.path.dirname(out) or "."
        if not os.path.isdir(folder):
            raise Refused("the folder %s of %s does not exist: make it first or give another OUT_PREFIX"
                          % (folder, out))
        if os.path.isdir(out):
            raise Refused("%s is a folder: give another OUT_PREFIX" % out)
        if not os.path.exists(out):
            continue
        for path in inputs:
            if os.path.exists(path) and os.path.samefile(out, path):
                raise Refused("%s would be written over the input file %s: give another OUT_PREFIX" % (out, path))
    existing = [out for out in outputs if os.path.lexists(out)]
    if existing and not overwrite:
        raise Refused("%s already exist%s: the converter writes over no file unless --overwrite is given (or give "
                      "another OUT_PREFIX)" % (", ".join(_described(out) for out in existing),
                                               "s" if len(existing) == 1 else ""))
    for out in outputs:
        _check_writable(out)


def _described(out):
    return "%s (a link to %s)" % (out, os.readlink(out)) if os.path.islink(out) else out


def _check_writable(out):
    """The file `out` leads to (through its links) can be written: it is a writable file, or it does
    not exist and its folder exists and is writable."""
    target = os.path.realpath(out)
    if os.path.exists(target):
        if not os.access(target, os.W_OK):
            raise Refused("%s cannot be written: it is read-only" % _described(out))
        return
    folder = os.path.dirname(target) if os.path.islink(out) else os.path.dirname(out) or "."
    if not os.path.isdir(folder):
        raise Refused("%s cannot be written: the folder %s does not exist" % (_described(out), folder))
    if not os.access(folder, os.W_OK | os.X_OK):
        raise Refused("%s cannot be written: the folder %s is not writable" % (_described(out), folder))


def write_outputs(outputs):
    """Writes the files `outputs`, pairs (path, write) where write(f) writes the file into the open
    binary file f: each first into a temporary file beside the file it becomes (the file a link leads
    to), then, once every one is written, each moved into place. A write that fails (a full disk, a
    file larger than the process may write) removes the temporary files and is refused naming the
    file, so that the folder is left as it was: no file written, none changed, a file that
    --overwrite would replace included."""
    written = []
    path = None
    try:
        for path, write in outputs:
            target = os.path.realpath(path)
            fd, temporary = tempfile.mkstemp(prefix="." + os.path.basename(target) + ".",
                                             dir=os.path.dirname(target))
            written.append((temporary, target))
            with os.fdopen(fd, "wb") as f:
                os.fchmod(f.fileno(), _mode_of(target))
                write(f)
    except OSError as failure:
        for temporary, _ in written:
            try:
                os.remove(temporary)
            except OSError:
                pass
        raise Refused("%s could not be written (%s): no file was written or changed"
                      % (path, failure.strerror or failure)) from None
    for temporary, target in written:
        os.replace(temporary, target)


def text_writer(lines):
    """The write of write_outputs for a text file of `lines`, in UTF-8, each ended by a line end."""
    text = ("\n".join(lines) + "\n").encode("utf-8")
    return lambda f: f.write(text)


def _mode_of(target):
    """The permissions a file written as `target` gets: those of the file it replaces, else those that
    creating it would give (read and write for all, less the process's umask)."""
    if os.path.exists(target):
        return stat.S_IMODE(os.stat(target).st_mode)
    umask = os.umask(0)
    os.umask(umask)
    return 0o666 & ~umask
