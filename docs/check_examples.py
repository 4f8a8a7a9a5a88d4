#!/usr/bin/python3
"""Reruns the worked examples of the documentation and compares every row a page shows with what
the run gives, so that a change that moves a number also moves the page.

    /usr/bin/python3 docs/check_examples.py PARLIX [--page NAME ...] [--keep DIR] [--update]

PARLIX is the parlix binary the examples run. Every page of docs/ and README.md is read; HTML
comments (invisible on the rendered page) tie its blocks to runs:

    <!-- example NAME: run -->        the code block that follows is a transcript: its lines starting
                                      "$ " are run in order (lines ending in "\\" go on), and the
                                      other lines are compared with what the commands print
    <!-- example NAME: write FILE --> the code block that follows is written as FILE
    <!-- example NAME: $ COMMAND -->  a command that the page describes in words, run here
    <!-- example NAME: rows FILE -->  the rows of the code block that follows are lines of FILE,
                                      in their order; before a paragraph, every code span of the
                                      paragraph holding a digit stands for a line of FILE (or of
                                      one of the files named: rows FILE1 FILE2 ...)
    <!-- example: rows PATH -->       as rows, for a file of the repository that a test keeps
                                      true (a golden file), PATH from the repository's root
    <!-- example NAME: requires COMMAND -->
                                      before the other steps of NAME: they run only where COMMAND
                                      succeeds (a recipe for a program the machine may lack, such
                                      as R); elsewhere the example is skipped, with a line
                                      that says so

Each NAME of a page is a folder of its own, empty at the start, in which the page's commands run
in the order of the page; it holds links `tools`, `tests` and `examples` to the repository's
folders, and the commands find `parlix` (PARLIX) and `python3` (/usr/bin/python3) first on their
path. What the commands print is also kept in the folder's file TRANSCRIPT. Every command, of a
transcript or not, is to succeed (exit status 0): a page that shows a command failing shows its
status too (`$ COMMAND; echo "exit status $?"`). The rows of FILE are compared once every command
of the page has run, so a row may come before the command that makes it.

A row compares with trailing blanks ignored, and a row ending in "..." is the start of its line.
The rows of a block stand for consecutive lines of the file or of a command's output (blank lines
left out), except that a row of "..." alone stands for any lines: the rows after it stand for the
first lines after the rows before it that have their shape (the same words, numbers aside), and
must equal those. A code span of a paragraph stands for the start of a line (whole words of it,
blanks aside) or for whole words of the line that the span before it in the paragraph stands for
(`disease_8`, p `0.18815E-04`: the p-value on the line of disease_8). A span that is a number alone
stands for a word of that line only, never for the start of another (a number such as `3` starts
rows of many tables), so it follows a span that names its line.

The rows checked are those a page shows as what a run gives. Layouts of input files, messages
quoted as formats (the tests of each reader and option check those), and figures of simulation or
timing studies that take many runs (calibration tables, benchmark times) have no marker.

Every row that differs is printed with its page and line and the text of the run that stands in
its place; a command that failed (or a file that no command made) is printed with its message. A
span found neither at the start of a line nor among the words of the line named before it stands
for the closest text of as many words there, one of its shape first (its label kept: `P 0.05` for
a line `P 0.07` becomes `P 0.07`, never `0.07`); a row with nothing close in its place is printed
with what it stands for and what the run has there, and no run's text is written for it. --update
writes the texts of the runs in place of the rows that differ and have one, in the pages whose
runs all succeeded (review the change with git diff, and the prose around the rows by hand: a row
whose line the run no longer gives is placed where the run's lines fit it best, which need not be
the line meant); a page with a failed run is left as it is. --keep DIR keeps the folders of the runs in
DIR, a new or empty folder (the checker deletes nothing it did not make); --page checks the pages
named (docs/NAME.md, or README) only.
"""
import argparse
import difflib
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MARKER = re.compile(r"<!-- example( [\w.-]+)?: (.*?) -->$")
SPAN = re.compile(r"`([^`]+)`")
# A number standing alone in a row (not a digit of a name such as disease_8, F009 or L05).
NUMBER = re.compile(r"(?<![\w.])[-+]?(?:\d+\.?\d*|\.\d+)(?:[EeDd][-+]?\d+)?(?![\w.])")
LINKED = ("tools", "tests", "examples")
COMMAND_SECONDS = 900
TRANSCRIPT = "TRANSCRIPT"
FAILURE_LINES = 5  # the last lines of a failed command's output that are printed


class Block:
    """A code block of a page: its first line's number, its lines without the block's indent, and
    that indent (the column of the lines' text on the page)."""

    def __init__(self, first, lines, indent):
        self.first = first
        self.lines = lines
        self.indent = indent


class Difference:
    """A row of a page that differs from the run: its line and its column on the page, the row, the
    text of the run that stands in its place (None when the checker cannot place the row in the
    run: `unplaced` then says what the row stands for and what the run has), and the source the row
    is compared with."""

    def __init__(self, line, column, row, run, unplaced=None):
        self.line = line
        self.column = column
        self.row = row
        self.run = run
        self.unplaced = unplaced
        self.source = None

    def within(self, source):
        self.source = source
        return self


class Outcome:
    """What checking a page found: rows that differ (Difference), failures (line, what failed, the
    message's lines), and the examples skipped (line, name, why)."""

    def __init__(self):
        self.differences = []
        self.failures = []
        self.skipped = []


def pages(only):
    paths = sorted(glob.glob(os.path.join(ROOT, "docs", "*.md"))) + [os.path.join(ROOT, "README.md")]
    if only:
        names = {os.path.splitext(os.path.basename(p))[0]: p for p in paths}
        unknown = [name for name in only if name not in names]
        if unknown:
            sys.exit("no page %s: name a page as docs/NAME.md names it, without .md (or README)" % ", ".join(unknown))
        paths = [names[name] for name in dict.fromkeys(only)]
    return paths


def block_after(lines, k):
    """The code block or paragraph that follows line k (0-based) of a page, after blank lines: a
    Block, a list of (line number, text) of a paragraph, or None."""
    while k < len(lines) and not lines[k].strip():
        k += 1
    if k == len(lines):
        return None
    if lines[k].startswith("```"):
        end = k + 1
        while end < len(lines) and not lines[end].startswith("```"):
            end += 1
        return Block(k + 2, lines[k + 1:end], 0)
    if lines[k].startswith("    "):
        end = k
        while end < len(lines) and (lines[end].startswith("    ") or not lines[end].strip()):
            end += 1
        while not lines[end - 1].strip():
            end -= 1
        return Block(k + 1, [line[4:] for line in lines[k:end]], 4)
    end = k
    while end < len(lines) and lines[end].strip() and not lines[end].startswith("<!--"):
        end += 1
    return [(n + 1, lines[n]) for n in range(k, end)]


def steps(path):
    """The steps of a page in order: (example name or None, what, argument, block or paragraph, line)."""
    lines = open(path, encoding="utf-8").read().split("\n")
    found = []
    for k, line in enumerate(lines):
        m = MARKER.match(line.strip())
        if not m:
            continue
        name = m.group(1).strip() if m.group(1) else None
        what, _, argument = m.group(2).partition(" ")
        if what in ("$", "requires"):
            found.append((name, what, argument, None, k + 1))
        else:
            found.append((name, what, argument, block_after(lines, k + 1), k + 1))
    return found


def prepare(folder):
    os.makedirs(folder)
    for name in LINKED:
        os.symlink(os.path.join(ROOT, name), os.path.join(folder, name))


def command_path(parlix):
    shims = tempfile.mkdtemp(prefix="parlix-doc-shims-")
    os.symlink(os.path.abspath(parlix), os.path.join(shims, "parlix"))
    os.symlink("/usr/bin/python3", os.path.join(shims, "python3"))
    return shims


def run(command, folder, env):
    """Runs a command in a folder: its exit status (None when it ran out of time) and the lines it
    printed, which the folder's transcript keeps after the command."""
    try:
        done = subprocess.run(["bash", "-c", command], cwd=folder, env=env, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=COMMAND_SECONDS)
        status, printed = done.returncode, done.stdout
    except subprocess.TimeoutExpired as expired:
        status, printed = None, expired.stdout or b""
    out = printed.decode("utf-8", "replace").rstrip("\n").split("\n")
    with open(os.path.join(folder, TRANSCRIPT), "a", encoding="utf-8") as f:
        f.write("\n".join(["$ " + command] + out) + "\n")
    return status, out


def failed_command(status, command, out):
    """A failure's text and message lines for a command that did not succeed."""
    why = "ran out of time (%d s)" % COMMAND_SECONDS if status is None else "failed (exit status %d)" % status
    shown = [line for line in out if line.strip()][-FAILURE_LINES:]
    return "the command %s" % why, ["$ " + command.split("\n")[0]] + shown


def transcript_commands(block):
    """The commands of a transcript block, each with the rows that follow it."""
    commands = []
    k = 0
    while k < len(block.lines):
        line = block.lines[k]
        if line.startswith("$ "):
            text = [line[2:]]
            while text[-1].endswith("\\") and k + 1 < len(block.lines):
                k += 1
                text.append(block.lines[k])
            commands.append(("\n".join(text), block.first + k - len(text) + 1, []))
        elif commands:
            commands[-1][2].append((block.first + k, line))
        k += 1
    return commands


def segments(rows):
    """The rows (line number, text) of a block in runs that stand for consecutive lines: a row of
    "..." alone ends a run, and blank rows are left out."""
    runs = [[]]
    for number, row in rows:
        text = row.rstrip()
        if text.strip() == "...":
            runs.append([])
        elif text:
            runs[-1].append((number, row, text))
    return [r for r in runs if r]


def matches(text, line):
    return line == text or (text.endswith("...") and line.startswith(text[:-3].rstrip()))


def loose(text):
    """A row's words, blanks aside."""
    return " ".join(text.split())


def shape(text):
    """A row's words with every number standing alone made 0: the layout a row keeps when its
    numbers move."""
    return NUMBER.sub("0", loose(text))


def same_shape(text, line):
    """Whether a line has the shape of a row (a row ending in "..." that of the line's first words)."""
    if text.endswith("..."):
        words = shape(text[:-3]).split()
        return shape(line).split()[:len(words)] == words
    return shape(text) == shape(line)


def likeness(run, lines, place):
    """How well a run of rows fits the lines from `place` on: rows of the same shape, then rows
    equal but for blanks, then rows equal (rows ending in "..." compared with the start of their
    line); the earlier place first among equals."""
    pairs = [(text[:-3].rstrip(), line[:len(text[:-3].rstrip())]) if text.endswith("...") else (text, line)
             for (_n, _r, text), line in zip(run, lines[place:])]
    return (sum(shape(t) == shape(l) for t, l in pairs), sum(loose(t) == loose(l) for t, l in pairs),
            sum(t == l for t, l in pairs), -place)


def compare(rows, produced, indent):
    """The rows (line number, text) that differ from the lines of `produced` they stand for, each
    a Difference at column `indent` (the rows' column on the page). The rows between two rows of
    "..." stand for consecutive lines of `produced` (its blank lines left out): the first lines
    after those of the run before that have their shape; a run whose shape is found nowhere stands
    where it fits best (likeness), and one longer than what is left of `produced` stands nowhere."""
    lines = [line.rstrip() for line in produced if line.strip()]
    differing = []
    at = 0
    for run in segments(rows):
        places = range(at, len(lines) - len(run) + 1)
        place = next((p for p in places if all(same_shape(text, lines[p + j]) for j, (_n, _r, text) in enumerate(run))),
                     None)
        if place is None:
            place = max(places, key=lambda p: likeness(run, lines, p), default=None)
        for j, (number, row, text) in enumerate(run):
            if place is None:
                differing.append(Difference(number, indent, row, None, "the row is one of %d consecutive lines, and the "
                                                                        "run has %d lines left for them"
                                            % (len(run), len(lines) - at)))
            elif not matches(text, lines[place + j]):
                differing.append(Difference(number, indent, row, lines[place + j]))
        at = place + len(run) if place is not None else at
    return differing


def words_at(span, line, start_only):
    """Whether `span` is whole words of `line` (bounded by blanks, commas or the line's ends): its
    start, blanks before it aside, or anywhere in it."""
    bounded = r"(?<![^\s,])" + re.escape(span) + r"(?![^\s,])"
    return re.match(r"\s*" + bounded, line) is not None if start_only else re.search(bounded, line) is not None


def line_start(line, count):
    """The first `count` words of a line as the line writes them."""
    m = re.match(r"\s*((?:\S+\s+){%d}\S+)" % (count - 1), line) if count > 0 else None
    return m.group(1) if m else None


def span_places(span, lines, named, alone):
    """Where a span that stands for no text of the run might stand, as {text: lines}: the runs of
    as many words in the lines `named` (those the span before it stands for), and, unless the span
    is a number alone, the starts of as many words of every line (the lines they start). A text of
    the span's shape (the same words, numbers aside) keeps its words, the label of a number
    included, so only those are offered when there are any."""
    count = len(span.split())
    places = {}
    for k in named:
        words = [w for w in re.split(r"[\s,]+", lines[k].strip()) if w]
        for i in range(len(words) - count + 1):
            places.setdefault(" ".join(words[i:i + count]), set(named))
    if not alone:
        for k, line in enumerate(lines):
            start = line_start(line, count)
            if start:
                places.setdefault(start, set()).add(k)
    alike = {text: where for text, where in places.items() if shape(text) == shape(span)}
    return alike or places


def compare_spans(paragraph, produced):
    """The code spans holding a digit of a paragraph that differ from what they stand for, each a
    Difference at the span's column on the page. A span stands for the start of a line, or for
    words of the line the span before it stands for (when that line holds it); a number alone
    stands for words of that line only. A span found in neither place stands for the closest text
    of the places it might stand (span_places), or, when none is close, for nothing the checker
    can name: its Difference says what it stands for and what the run has there."""
    lines = [line.rstrip() for line in produced if line.strip()]
    differing = []
    candidates = []  # the lines the span before stands for
    named_by = None  # that span
    for number, text in paragraph:
        for m in SPAN.finditer(text):
            span = m.group(1)
            if not any(c.isdigit() for c in span):
                continue
            on_line = [k for k in candidates if words_at(span, lines[k], False)]
            if on_line:
                candidates, named_by = on_line, span
                continue
            alone = NUMBER.fullmatch(span.strip()) is not None
            starting = [] if alone else [k for k, line in enumerate(lines) if words_at(span, line, True)]
            if starting:
                candidates, named_by = starting, span
                continue
            places = span_places(span, lines, candidates, alone)
            closest = difflib.get_close_matches(span, sorted(places), n=1, cutoff=0.4)
            if closest:
                differing.append(Difference(number, m.start(1), span, closest[0]))
                if places[closest[0]] != set(candidates):
                    candidates, named_by = sorted(places[closest[0]]), closest[0]
                continue
            if alone and not candidates:
                why = ("a number alone stands for words of the line that a span before it names, and no span before "
                       "it in the paragraph names a line of the run")
            elif candidates:
                why = ("it stands for words of the line that `%s` names, which reads \"%s\" and holds nothing like "
                       "it" % (named_by, lines[candidates[0]].strip()))
            else:
                why = "it stands for the start of a line, and no line of the run starts like it"
            differing.append(Difference(number, m.start(1), span, None, why))
    return differing


def read_lines(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read().split("\n")


def check_page(path, env, keep):
    """Runs the steps of a page, then compares its rows."""
    folders = {}
    outcome = Outcome()
    compared = []
    page = os.path.relpath(path, ROOT)
    skipped = set()
    for name, what, argument, target, marker_line in steps(path):
        if name in skipped:
            continue
        if name in (".", ".."):
            # The name is the folder the example runs in: . and .. would be the page's folder or
            # the one above it.
            skipped.add(name)
            outcome.failures.append((marker_line, "an example named %s, which names no folder of its own: name it "
                                                  "with a letter or a digit" % name, []))
            continue
        started = name in folders
        if name is not None and not started:
            folders[name] = os.path.join(keep, os.path.splitext(os.path.basename(path))[0], name)
            prepare(folders[name])
        folder = folders.get(name)
        source = "example %s" % name if name else "the repository"
        if what in ("$", "requires", "write", "run") and name is None:
            outcome.failures.append((marker_line, "a step of no example", ["name the example: <!-- example NAME: ..."]))
        elif what == "requires":
            if started:
                outcome.failures.append((marker_line, "a step out of place",
                                         ["requires comes before the other steps of example %s" % name]))
                continue
            status, _out = run(argument, folder, env)
            if status != 0:
                skipped.add(name)
                outcome.skipped.append((marker_line, name, "`%s` fails here" % argument))
        elif what == "$":
            status, out = run(argument, folder, env)
            if status != 0:
                outcome.failures.append((marker_line,) + failed_command(status, argument, out))
        elif what in ("write", "run") and not isinstance(target, Block):
            outcome.failures.append((marker_line, "a step without its code block",
                                     ["a code block follows the marker of a %s step" % what]))
        elif what == "write":
            with open(os.path.join(folder, argument), "w", encoding="utf-8") as f:
                f.write("\n".join(target.lines) + "\n")
        elif what == "run":
            for command, number, rows in transcript_commands(target):
                status, out = run(command, folder, env)
                if status != 0:
                    outcome.failures.append((number,) + failed_command(status, command, out))
                outcome.differences += [d.within("the output of `%s` in %s" % (command.split("\n")[0], source))
                                        for d in compare(rows, out, target.indent)]
        elif what == "rows":
            compared.append(([os.path.join(folder if name else ROOT, f) for f in argument.split()],
                             "%s of %s" % (argument, source), target, marker_line))
        else:
            outcome.failures.append((marker_line, "an unknown step", ["%s is no step of an example" % what]))
    for files, where, target, marker_line in compared:
        missing = [os.path.basename(f) for f in files if not os.path.isfile(f)]
        if missing:
            outcome.failures.append((marker_line, "no such file", ["%s: no command of the page made %s"
                                                                   % (where, " ".join(missing))]))
        elif target is None or (isinstance(target, Block) and len(files) != 1):
            outcome.failures.append((marker_line, "rows of no file", ["the rows of a code block are of one file, "
                                                                      "those of a paragraph of one or more"]))
        elif isinstance(target, Block):
            outcome.differences += [d.within(where) for d in compare(list(enumerate(target.lines, target.first)),
                                                                     read_lines(files[0]), target.indent)]
        else:
            outcome.differences += [d.within(where) for d in compare_spans(target, [line for f in files
                                                                                    for line in read_lines(f)])]
    outcome.differences.sort(key=lambda d: d.line)
    outcome.failures.sort(key=lambda f: f[0])
    return page, outcome


def update(path, differences):
    """Writes the lines of the runs in place of the differing rows of a page that the runs place:
    each row's own text, at its column (the rows of a line from its right end, so that the columns
    of the others hold)."""
    lines = open(path, encoding="utf-8").read().split("\n")
    changed = 0
    for d in sorted(differences, key=lambda d: (d.line, d.column), reverse=True):
        line = lines[d.line - 1]
        if d.run is None or line[d.column:d.column + len(d.row)] != d.row:
            continue
        new = d.run.rstrip()
        if d.row.rstrip().endswith("..."):
            start = len(d.row.rstrip()) - 3  # the row shows the start of its line, as wide as it was
            new = new[:start] + "..." if len(new) > start else new
        lines[d.line - 1] = line[:d.column] + new + line[d.column + len(d.row):]
        changed += 1
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))
    return changed


def runs_folder(keep):
    """The folder that keeps the runs: --keep's folder, made when missing, or a new temporary one.
    A --keep folder that holds anything is refused, so that nothing of the user's is ever deleted
    or mixed with the runs."""
    if keep is None:
        return tempfile.mkdtemp(prefix="parlix-doc-examples-")
    if os.path.lexists(keep) and not os.path.isdir(keep):
        sys.exit("--keep %s: not a folder; give a new or empty folder for the runs" % keep)
    if os.path.isdir(keep) and os.listdir(keep):
        sys.exit("--keep %s: the folder holds files already; give a new or empty folder for the runs" % keep)
    os.makedirs(keep, exist_ok=True)
    return keep


def check_binary(parlix):
    if os.path.isdir(parlix):
        sys.exit("the parlix binary %s is a folder: name the program itself (a build folder holds it as "
                 "bin/parlix)" % parlix)
    if not os.path.isfile(parlix):
        sys.exit("the parlix binary %s does not exist: build it first, or name the binary built" % parlix)
    if not os.access(parlix, os.X_OK):
        sys.exit("the parlix binary %s is not executable" % parlix)


def report(page, outcome):
    for d in outcome.differences:
        print("%s:%d: the row differs from %s" % (page, d.line, d.source))
        print("    page: %s" % d.row)
        if d.run is not None:
            print("    run:  %s" % d.run)
        else:
            print("    run:  nothing to write in its place: %s" % d.unplaced)
    for number, what, message in outcome.failures:
        print("%s:%d: %s" % (page, number, what))
        for line in message:
            print("    %s" % line)
    for number, name, why in outcome.skipped:
        print("%s:%d: example %s skipped: %s" % (page, number, name, why))


def main(argv):
    parser = argparse.ArgumentParser(description="Reruns the documentation's worked examples and compares their rows.")
    parser.add_argument("parlix", help="the parlix binary the examples run")
    parser.add_argument("--page", action="append", help="check only this page (docs/NAME.md, or README)")
    parser.add_argument("--keep", help="keep the folders of the runs in this folder (new or empty)")
    parser.add_argument("--update", action="store_true",
                        help="write the lines of the runs in place of the rows that differ (pages whose runs succeeded)")
    args = parser.parse_args(argv)
    check_binary(args.parlix)
    paths = pages(args.page)
    keep = runs_folder(args.keep)
    shims = command_path(args.parlix)
    env = dict(os.environ, PATH=shims + os.pathsep + os.environ.get("PATH", ""))
    placed = unplaced = rewritten = failed = skipped = 0
    try:
        for path in paths:
            page, outcome = check_page(path, env, keep)
            report(page, outcome)
            page_placed = sum(d.run is not None for d in outcome.differences)
            placed += page_placed
            unplaced += len(outcome.differences) - page_placed
            failed += len(outcome.failures)
            skipped += len(outcome.skipped)
            if page_placed and args.update:
                if outcome.failures:
                    print("%s: not rewritten, since a run of it failed" % page)
                else:
                    written = update(path, outcome.differences)
                    rewritten += written
                    print("%s: %d rows rewritten" % (page, written))
    finally:
        shutil.rmtree(shims, ignore_errors=True)
        if args.keep is None:
            shutil.rmtree(keep, ignore_errors=True)
    again = "/usr/bin/python3 docs/check_examples.py %s%s" % (args.parlix, "".join(" --page " + p
                                                                                  for p in args.page or []))
    if skipped:
        print("\n%d examples skipped: the programs they need are missing here" % skipped)
    if failed:
        print("\n%d steps of the worked examples failed (above: each with its message); %d rows differ. No page "
              "with a failed step is rewritten: mend what failed (the binary, a program the commands need, the "
              "page), then run\n    %s" % (failed, placed + unplaced, again))
        return 1
    if rewritten:
        print("\n%d rows were rewritten from the runs: review the pages with git diff (the prose around the rows "
              "too)." % rewritten)
    if placed and not args.update:
        print("\n%d rows of the documentation differ from the lines of the runs in their place. To rewrite them "
              "from the runs:\n    %s --update\nthen review the pages with git diff (the prose around the rows "
              "too); --keep DIR keeps the runs' files." % (placed, again))
    if unplaced:
        print("\n%d rows stand for nothing the runs have (above: each with what it stands for and what the run "
              "has there), so --update cannot write them: mend them by hand, then run\n    %s" % (unplaced, again))
    if placed or unplaced:
        return 1
    print("every row of the documentation's worked examples agrees with its run")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
