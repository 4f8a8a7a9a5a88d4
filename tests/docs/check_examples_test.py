#!/usr/bin/python3
"""The page checker docs/check_examples.py on small pages of its own: each test lays out a
repository of one page in a temporary folder (the checker's copy in its docs/, a stand-in parlix
that prints and writes a few lines) and runs the checker there as a user would."""
import os
import shutil
import stat
import subprocess
import tempfile
import textwrap
import unittest

CHECKER = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "docs",
                       "check_examples.py")

# The stand-in parlix: two reports of one statistic in its output file, the first of which the
# pages below mean (as the report at one locus is followed by the best fit's report thousands of
# lines later), and a line on standard output naming the control file.
PARLIX = """#!/bin/sh
cat > run.out <<'END'
 REPORT AT LOCUS L05.
          9     F009        2.6134
 STATISTIC 0.990000 FROM 70 TERMS
 disease_5        1     0.25937E-07
 disease_8        1     0.18815E-04
 REPORT AT LOCUS L07.
 STATISTIC 1.000000 FROM 70 TERMS
END
echo "parlix read $1"
"""


class CheckerTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="check-examples-test-")
        self.addCleanup(shutil.rmtree, self.root)
        for folder in ("docs", "tools", "tests", "examples", "bin"):
            os.makedirs(os.path.join(self.root, folder))
        shutil.copy(CHECKER, os.path.join(self.root, "docs"))
        with open(os.path.join(self.root, "README.md"), "w") as f:
            f.write("# a page without examples\n")
        self.parlix = os.path.join(self.root, "bin", "parlix")
        with open(self.parlix, "w") as f:
            f.write(PARLIX)
        os.chmod(self.parlix, stat.S_IRWXU)

    def page(self, text):
        """Writes docs/page.md; its path."""
        path = os.path.join(self.root, "docs", "page.md")
        with open(path, "w") as f:
            f.write(textwrap.dedent(text))
        return path

    def stand_in(self, lines):
        """A parlix that writes `lines` as its output file run.out; its path."""
        path = os.path.join(self.root, "bin", "parlix-lines")
        with open(path, "w") as f:
            f.write("#!/bin/sh\ncat > run.out <<'END'\n%sEND\n" % lines)
        os.chmod(path, stat.S_IRWXU)
        return path

    def check(self, *args, parlix=None):
        done = subprocess.run(["/usr/bin/python3", os.path.join(self.root, "docs", "check_examples.py"),
                               parlix or self.parlix, "--page", "page", *args], cwd=self.root,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
        return done.returncode, done.stdout.decode()

    def bytes_of(self, path):
        with open(path, "rb") as f:
            return f.read()

    def test_a_failed_run_is_reported_as_such_and_update_leaves_its_page_as_it_was(self):
        # A missing program (exit status 127) beside a row that differs: --update would have a row
        # to write, but a page with a failed run keeps every byte.
        path = self.page("""\
            <!-- example a: $ plink1.9-not-installed --bfile study -->
            <!-- example a: $ parlix run.ctl -->
            <!-- example a: rows run.out -->
                 STATISTIC 0.500000 FROM 70 TERMS
            <!-- example a: rows missing.csv -->
                 1 2 3
            """)
        before = self.bytes_of(path)
        status, out = self.check("--update")
        self.assertEqual(status, 1, out)
        self.assertEqual(self.bytes_of(path), before)
        self.assertIn("docs/page.md:1: the command failed (exit status 127)", out)
        self.assertIn("plink1.9-not-installed: command not found", out)
        self.assertIn("docs/page.md:5: no such file", out)
        self.assertIn("not rewritten, since a run of it failed", out)
        self.assertNotIn("rows of the documentation differ", out)
        # A transcript command that fails is a failed run too, unless the page shows its status.
        path = self.page("""\
            <!-- example a: run -->
            ```
            $ parlix run.ctl; false
            parlix read run.ctl
            ```
            """)
        before = self.bytes_of(path)
        status, out = self.check("--update")
        self.assertEqual((status, self.bytes_of(path)), (1, before), out)
        self.assertIn("docs/page.md:3: the command failed (exit status 1)", out)
        self.page("""\
            <!-- example a: run -->
            ```
            $ parlix run.ctl; false; echo "exit status $?"
            parlix read run.ctl
            exit status 1
            ```
            """)
        self.assertEqual(self.check()[0], 0)

    def test_keep_deletes_nothing_of_the_users_and_a_missing_binary_is_named_before_anything_runs(self):
        self.page("""\
            <!-- example a: $ parlix run.ctl -->
            """)
        mine = os.path.join(self.root, "mine")
        os.makedirs(mine)
        with open(os.path.join(mine, "notes.txt"), "w") as f:
            f.write("my notes\n")
        for keep in (mine, "."):
            status, out = self.check("--keep", keep)
            self.assertNotEqual(status, 0, out)
            self.assertIn("the folder holds files already", out)
        self.assertEqual(sorted(os.listdir(mine)), ["notes.txt"])
        self.assertEqual(self.bytes_of(os.path.join(mine, "notes.txt")), b"my notes\n")
        self.assertIn("README.md", os.listdir(self.root))
        # A new folder keeps the runs.
        status, out = self.check("--keep", "runs")
        self.assertEqual(status, 0, out)
        self.assertTrue(os.path.isfile(os.path.join(self.root, "runs", "page", "a", "run.out")))
        # A binary that does not exist is named, and nothing runs.
        status, out = self.check("--keep", "never", parlix=os.path.join(self.root, "bin", "parlix-missing"))
        self.assertNotEqual(status, 0)
        self.assertIn("the parlix binary %s does not exist" % os.path.join(self.root, "bin", "parlix-missing"), out)
        self.assertFalse(os.path.exists(os.path.join(self.root, "never")))

    def test_rows_after_an_ellipsis_and_code_spans_compare_with_the_line_they_stand_for(self):
        # The statistic that ends the report at L05 is 0.990000; the report at L07 says 1.000000.
        path = self.page("""\
            <!-- example a: $ parlix run.ctl -->
            <!-- example a: rows run.out -->
                 REPORT AT LOCUS L05.
                ...
                 STATISTIC 1.000000 FROM 70 TERMS

            <!-- example a: rows run.out -->
            The best is `disease_5`, p `0.18815E-04`; `disease_8` has `0.18815E-0`, and the report
            starts `9     F009        2.6134`.
            """)
        status, out = self.check()
        self.assertEqual(status, 1, out)
        self.assertIn("docs/page.md:5: the row differs from run.out of example a\n"
                      "    page:  STATISTIC 1.000000 FROM 70 TERMS\n"
                      "    run:   STATISTIC 0.990000 FROM 70 TERMS", out)
        self.assertIn("docs/page.md:8: the row differs from run.out of example a\n"
                      "    page: 0.18815E-04\n    run:  0.25937E-07", out)  # another SNP's p-value
        self.assertIn("    page: 0.18815E-0\n    run:  0.18815E-04", out)  # a truncated exponent
        self.assertEqual(out.count("the row differs"), 3, out)
        # The runs succeeded: --update writes the lines they stand for, and the page then agrees.
        status, out = self.check("--update")
        self.assertIn("3 rows rewritten", out)
        with open(path) as f:
            text = f.read()
        self.assertIn("     STATISTIC 0.990000 FROM 70 TERMS\n", text)
        self.assertIn("`disease_5`, p `0.25937E-07`; `disease_8` has `0.18815E-04`", text)
        self.assertEqual(self.check(), (0, "every row of the documentation's worked examples agrees with its run\n"))

    def test_update_rewrites_the_span_itself_not_the_same_text_before_it(self):
        # The prose names the number the span shows; only the span is the run's row.
        path = self.page("""\
            <!-- example a: $ parlix run.ctl -->
            <!-- example a: rows run.out -->
            Near its usual 0.25937E-08 `disease_5` gives `0.25937E-08`, and `disease_8` `0.18815E-04`.
            """)
        status, out = self.check("--update")
        self.assertIn("1 rows rewritten", out)
        with open(path) as f:
            text = f.read()
        self.assertIn("Near its usual 0.25937E-08 `disease_5` gives `0.25937E-07`, and `disease_8` `0.18815E-04`.",
                      text)
        self.assertEqual(self.check()[0], 0)

    def test_update_keeps_the_label_of_a_span(self):
        # `P 0.05` names its own line: the run's `P 0.07` takes its place, label and all, not the
        # number 0.07 of the line that `L 5` names.
        parlix = self.stand_in(" L 5 0.07\n P 0.07\n")
        path = self.page("""\
            <!-- example a: $ parlix run.ctl -->
            <!-- example a: rows run.out -->
            At level 0.05 `L 5` gives `0.05`, and the row reads `P 0.05`.
            """)
        status, out = self.check(parlix=parlix)
        self.assertEqual(status, 1, out)
        self.assertIn("    page: 0.05\n    run:  0.07\n", out)
        self.assertIn("    page: P 0.05\n    run:  P 0.07\n", out)
        status, out = self.check("--update", parlix=parlix)
        self.assertIn("2 rows rewritten", out)
        with open(path) as f:
            self.assertIn("At level 0.05 `L 5` gives `0.07`, and the row reads `P 0.07`.", f.read())
        self.assertEqual(self.check(parlix=parlix)[0], 0)

    def test_a_row_with_nothing_in_its_place_says_what_it_stands_for_and_update_leaves_it(self):
        # A number alone with no line named before it, and a number that the line it stands for does
        # not hold (3 degrees of freedom where the line reads 2): each is reported with what it stands
        # for and what the run has there; --update is offered only for the row it can write, and not
        # again once it has written it.
        parlix = self.stand_in(" L 5 0.07\n CHI-SQUARE = 1.956851 ON THE DEGREES OF FREEDOM = 2\n")
        path = self.page("""\
            <!-- example a: $ parlix run.ctl -->
            <!-- example a: rows run.out -->
            At the usual level 0.05 the run gives `0.05`.

            <!-- example a: rows run.out -->
            `CHI-SQUARE = 1.956851` on `3` degrees of freedom.
            """)
        before = self.bytes_of(path)
        for args in ((), ("--update",)):
            status, out = self.check(*args, parlix=parlix)
            self.assertEqual((status, self.bytes_of(path)), (1, before), out)
            self.assertIn("docs/page.md:3: the row differs from run.out of example a\n    page: 0.05\n"
                          "    run:  nothing to write in its place: a number alone stands for words of the line that "
                          "a span before it names, and no span before it in the paragraph names a line of the run\n",
                          out)
            self.assertIn("docs/page.md:6: the row differs from run.out of example a\n    page: 3\n"
                          "    run:  nothing to write in its place: it stands for words of the line that "
                          "`CHI-SQUARE = 1.956851` names, which reads \"CHI-SQUARE = 1.956851 ON THE DEGREES OF "
                          "FREEDOM = 2\" and holds nothing like it\n", out)
            self.assertIn("2 rows stand for nothing the runs have", out)
            self.assertNotIn("rows rewritten", out)
            self.assertNotIn("--update\n", out)
        with open(path, "a") as f:
            f.write("\n<!-- example a: rows run.out -->\nThe first line is `L 5 0.08`.\n")
        status, out = self.check(parlix=parlix)
        self.assertIn("1 rows of the documentation differ from the lines of the runs in their place. To rewrite "
                      "them from the runs:\n", out)
        self.assertIn(" --update\n", out)
        status, out = self.check("--update", parlix=parlix)
        self.assertIn("docs/page.md: 1 rows rewritten", out)
        self.assertIn("1 rows were rewritten from the runs: review the pages with git diff", out)
        self.assertIn("2 rows stand for nothing the runs have", out)
        self.assertNotIn("--update\n", out)
        with open(path) as f:
            self.assertIn("The first line is `L 5 0.07`.", f.read())

    def test_a_number_alone_stands_for_a_word_of_the_line_named_before_it(self):
        # 9 is not on the line of the statistic, though a line of the run starts with it; nor does a
        # number alone with no line named before it stand for a line that starts with it.
        self.page("""\
            <!-- example a: $ parlix run.ctl -->
            <!-- example a: rows run.out -->
            The first report gives `STATISTIC 0.990000` from `9` terms.

            <!-- example a: rows run.out -->
            It reads `9` first.

            <!-- example a: rows run.out -->
            The first report gives `STATISTIC 0.990000` from `70` terms.
            """)
        status, out = self.check()
        self.assertEqual(status, 1, out)
        self.assertIn("docs/page.md:3: the row differs from run.out of example a\n    page: 9\n", out)
        self.assertIn("docs/page.md:6: the row differs from run.out of example a\n    page: 9\n", out)
        self.assertEqual(out.count("the row differs"), 2, out)

    def test_a_folder_as_the_binary_and_examples_named_dot_or_dot_dot_are_named_in_one_line(self):
        self.page("""\
            <!-- example a: $ parlix run.ctl -->
            """)
        folder = os.path.join(self.root, "bin")
        status, out = self.check(parlix=folder)
        self.assertEqual((status, out), (1, "the parlix binary %s is a folder: name the program itself (a build "
                                            "folder holds it as bin/parlix)\n" % folder))
        for name in (".", ".."):
            self.page("""\
                <!-- example %s: $ parlix run.ctl -->
                <!-- example %s: rows run.out -->
                     STATISTIC 0.990000 FROM 70 TERMS
                """ % (name, name))
            status, out = self.check("--keep", "runs-" + name)
            self.assertEqual(status, 1, out)
            self.assertNotIn("Traceback", out)
            self.assertIn("docs/page.md:1: an example named %s, which names no folder of its own: name it with a letter "
                          "or a digit\n" % name, out)
            self.assertEqual(os.listdir(os.path.join(self.root, "runs-" + name)), [])

    def test_an_example_that_requires_a_missing_program_is_skipped(self):
        self.page("""\
            <!-- example r: requires false -->
            <!-- example r: $ parlix run.ctl; false -->
            <!-- example r: rows nothing.csv -->
                1 2
            <!-- example here: requires true -->
            <!-- example here: $ parlix run.ctl -->
            <!-- example here: rows run.out -->
                 STATISTIC 0.990000 FROM 70 TERMS
            """)
        status, out = self.check()
        self.assertEqual(status, 0, out)
        self.assertIn("docs/page.md:1: example r skipped: `false` fails here", out)
        self.assertIn("1 examples skipped", out)
        self.assertNotIn("example here skipped", out)
        self.page("""\
            <!-- example here: $ parlix run.ctl -->
            <!-- example here: requires true -->
            """)
        status, out = self.check()
        self.assertEqual(status, 1, out)
        self.assertIn("requires comes before the other steps of example here", out)


if __name__ == "__main__":
    unittest.main()
