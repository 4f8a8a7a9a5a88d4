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
                                      paragraph holding a digit is part of a line of FILE (or of
                                      one of the files named: rows FILE1 FILE2 ...)
    <!-- example: rows PATH -->       as rows, for a file of the repository that a test keeps
                                      true (a golden file), PATH from the repository's root

Each NAME of a page is a folder of its own, empty at the start, in which the page's commands run
in the order of the page; it holds links `tools`, `tests` and `examples` to the repository's
folders, and the commands find `parlix` (PARLIX) and `python3` (/usr/bin/python3) first on their
path. What the commands print is also kept in the folder's file TRANSCRIPT. The rows of FILE are
compared once every command of the page has run, so a row may come before the command that makes
it. A row compares with trailing blanks ignored, and a row ending in "..." is the start of its
line. The rows of a block stand for consecutive lines of the file or of a command's output (blank
lines left out), except that a row of "..." alone stands for any lines; blank rows are skipped.

The rows checked are those a page shows as what a run gives. Layouts of input files, messages
quoted as formats (the tests of each reader and option check those), and figures of simulation or
timing studies that take many runs (calibration tables, benchmark times) have no marker.

Every row that differs is printed with its page and line and the line of the run that stands in its
place. --update writes those lines into the pages (review the change with git diff, and the prose
around the rows by hand: a row whose line the run no longer gives is placed where the run's lines
fit it best, which need not be the line meant); --keep DIR keeps the folders of the runs in DIR;
--page checks the pages named (docs/NAME.md, or README) only.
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
LINKED = ("tools", "tests", "examples")
COMMAND_SECONDS = 900
TRANSCRIPT = "TRANSCRIPT"


class Block:
    """A code block of a page: its first line's number and its lines without the block's indent."""

    def __init__(self, first, lines):
        self.first = first
        self.lines = lines


def pages(only):
    paths = sorted(glob.glob(os.path.join(ROOT, "docs", "*.md"))) + [os.path.join(ROOT, "README.md")]
    if only:
        names = {os.path.splitext(os.path.basename(p))[0]: p for p in paths}
        unknown = [name for name in only if name not in names]
        if unknown:
            sys.exit("no page %s: name a page as docs/NAME.md names it, without .md (or README)" % ", ".join(unknown))
        paths = [names[name] for name in only]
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
        return Block(k + 2, lines[k + 1:end])
    if lines[k].startswith("    "):
        end = k
        while end < len(lines) and (lines[end].startswith("    ") or not lines[end].strip()):
            end += 1
        while not lines[end - 1].strip():
            end -= 1
        return Block(k + 1, [line[4:] for line in lines[k:end]])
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
        if what == "$":
            found.append((name, "$", argument, None, k + 1))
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
    """Runs a command in a folder: its exit status and the lines it printed, which the folder's
    transcript keeps after the command."""
    done = subprocess.run(["bash", "-c", command], cwd=folder, env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, timeout=COMMAND_SECONDS)
    out = done.stdout.decode("utf-8", "replace").rstrip("\n").split("\n")
    with open(os.path.join(folder, TRANSCRIPT), "a", encoding="utf-8") as f:
        f.write("\n".join(["$ " + command] + out) + "\n")
    return done.returncode, out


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
    """A row's words with every number made 0: the layout a row keeps when its numbers move."""
    return re.sub(r"[0-9]+", "0", loose(text))


def likeness(run, lines, place):
    """How well a run of rows fits the lines from `place` on: rows of the same shape, then rows
    equal but for blanks, then rows equal (rows ending in "..." compared with the start of their
    line); the earlier place first among equals."""
    pairs = [(text[:-3].rstrip(), line[:len(text[:-3].rstrip())]) if text.endswith("...") else (text, line)
             for (_n, _r, text), line in zip(run, lines[place:])]
    return (sum(shape(t) == shape(l) for t, l in pairs), sum(loose(t) == loose(l) for t, l in pairs),
            sum(t == l for t, l in pairs), -place)


def compare(rows, produced):
    """The rows (line number, text) that differ from the lines of `produced` they stand for, each
    with that line. The rows between two rows of "..." stand for consecutive lines of `produced`
    (its blank lines left out), each run of rows after the one before; a run found nowhere stands
    where it fits best (likeness)."""
    lines = [line.rstrip() for line in produced if line.strip()]
    differing = []
    at = 0
    for run in segments(rows):
        places = range(at, len(lines) - len(run) + 1)
        place = next((p for p in places if all(matches(text, lines[p + j]) for j, (_n, _r, text) in enumerate(run))),
                     None)
        if place is None:
            place = max(places, key=lambda p: likeness(run, lines, p), default=None)
            for j, (number, row, text) in enumerate(run):
                if place is None or not matches(text, lines[place + j]):
                    differing.append((number, row, lines[place + j] if place is not None else None))
        at = place + len(run) if place is not None else at
    return differing


def compare_spans(paragraph, produced):
    """The code spans holding a digit of a paragraph that are part of no line of `produced`."""
    differing = []
    for number, line in paragraph:
        for span in SPAN.findall(line):
            if any(c.isdigit() for c in span) and not any(span in p for p in produced):
                closest = difflib.get_close_matches(span, produced, n=1, cutoff=0.4)
                differing.append((number, span, closest[0] if closest else None))
    return differing


def read_lines(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read().split("\n")


def check_page(path, env, keep):
    """Runs the steps of a page, then compares its rows; returns its differences: (line, row,
    closest, source)."""
    folders = {}
    differences = []
    compared = []
    page = os.path.relpath(path, ROOT)
    for name, what, argument, target, marker_line in steps(path):
        if name is not None and name not in folders:
            folders[name] = os.path.join(keep, os.path.splitext(os.path.basename(path))[0], name)
            prepare(folders[name])
        folder = folders.get(name)
        source = "example %s" % name if name else "the repository"
        if what == "$":
            status, out = run(argument, folder, env)
            if status != 0:
                differences.append((marker_line, "$ " + argument, "exit status %d: %s" % (status, out[-1]), source))
        elif what == "write":
            with open(os.path.join(folder, argument), "w", encoding="utf-8") as f:
                f.write("\n".join(target.lines) + "\n")
        elif what == "run":
            for command, number, rows in transcript_commands(target):
                _status, out = run(command, folder, env)
                differences += [d + ("the output of `%s` in %s" % (command.split("\n")[0], source),)
                                for d in compare(rows, out)]
        elif what == "rows":
            compared.append(([os.path.join(folder if name else ROOT, f) for f in argument.split()],
                             "%s of %s" % (argument, source), target, marker_line))
        else:
            differences.append((marker_line, what, "unknown step of an example", page))
    for files, where, target, marker_line in compared:
        missing = [os.path.basename(f) for f in files if not os.path.exists(f)]
        if missing or (isinstance(target, Block) and len(files) != 1):
            differences.append((marker_line, " ".join(missing) or where,
                                "no such file" if missing else "a block compares with one file", where))
        elif isinstance(target, Block):
            differences += [d + (where,) for d in compare(list(enumerate(target.lines, target.first)),
                                                          read_lines(files[0]))]
        else:
            differences += [d + (where,) for d in compare_spans(target, [line for f in files
                                                                         for line in read_lines(f)])]
    return page, sorted(differences)


def update(path, differences):
    """Writes the closest lines in place of the differing rows of a page."""
    lines = open(path, encoding="utf-8").read().split("\n")
    changed = 0
    for number, row, closest, _source in differences:
        if closest is None or row not in lines[number - 1]:
            continue
        new = closest.rstrip()
        if row.rstrip().endswith("..."):
            start = len(row.rstrip()) - 3  # the row shows the start of its line, as wide as it was
            new = new[:start] + "..." if len(new) > start else new
        lines[number - 1] = lines[number - 1].replace(row, new, 1)
        changed += 1
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))
    return changed


def main(argv):
    parser = argparse.ArgumentParser(description="Reruns the documentation's worked examples and compares their rows.")
    parser.add_argument("parlix", help="the parlix binary the examples run")
    parser.add_argument("--page", action="append", help="check only this page (docs/NAME.md, or README)")
    parser.add_argument("--keep", help="keep the folders of the runs in this folder (made new)")
    parser.add_argument("--update", action="store_true", help="write the closest lines the runs gave into the pages")
    args = parser.parse_args(argv)
    keep = args.keep or tempfile.mkdtemp(prefix="parlix-doc-examples-")
    if args.keep:
        shutil.rmtree(keep, ignore_errors=True)
    shims = command_path(args.parlix)
    env = dict(os.environ, PATH=shims + os.pathsep + os.environ.get("PATH", ""))
    failed = 0
    try:
        for path in pages(args.page):
            page, differences = check_page(path, env, keep)
            for number, row, closest, source in differences:
                print("%s:%d: the row differs from %s" % (page, number, source))
                print("    page: %s" % row)
                print("    run:  %s" % (closest if closest is not None else "(no line like it)"))
            failed += len(differences)
            if differences and args.update:
                print("%s: %d rows rewritten" % (page, update(path, differences)))
    finally:
        shutil.rmtree(shims, ignore_errors=True)
        if not args.keep:
            shutil.rmtree(keep, ignore_errors=True)
    if failed:
        print("\n%d rows of the documentation differ from the runs. To rewrite them from the runs:\n"
              "    /usr/bin/python3 docs/check_examples.py %s --update%s\n"
              "then review the pages with git diff (the prose around the rows too); --keep DIR keeps the runs' "
              "files." % (failed, args.parlix, "".join(" --page " + p for p in args.page or [])))
        return 1
    print("every row of the documentation's worked examples agrees with its run")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
