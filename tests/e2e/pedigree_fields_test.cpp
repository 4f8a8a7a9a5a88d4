// Runs the parlix binary on pedigree files whose fields do not hold what is written in them
// (tests/data/pedigree/fields): each is refused, or warned of on the terminal, naming the file,
// the line, the field and the text as written; and one study written in every layout the reader
// takes gives the same fit.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../support/binary_run.h"

namespace fs = std::filesystem;

namespace {

using namespace parlix::testing_support;

const std::string fields = std::string(PARLIX_TEST_DATA) + "/pedigree/fields/";

// Every layout and every way a field can fail to hold its text: the run's exit status, the lines
// its output file must hold, and those that must reach the terminal of a quiet run (VERBOSE = NO).
TEST(PedigreeFields, TextsThatTheirFieldsCannotHoldAreNamed) {
  struct Case {
    const char* folder;
    const char* control;
    int status;
    std::string output;    // in the output file
    std::string terminal;  // on the terminal, "" for nothing asked
    std::string absent;    // a text the output file must not hold, "" for none
    std::string more = "";  // a further text of the output file, "" for none
  };
  const std::vector<Case> cases = {
      // Two 12-character pedigree names would both be cut to 11 and read as one pedigree: each
      // pedigree's first line is refused, the lines after it not again.
      {"long_names", "r.ctl", 1,
       "\n *** ERROR *** IN LINE 1 OF THE PEDIGREE FILE l.ped\n THE PEDIGREE NAME READS \"STUDYA_F0011\",\n"
       " LONGER THAN THE 11 CHARACTERS ITS FIELD HOLDS.\n",
       "", "IN LINE 2 OF",
       "\n *** ERROR *** IN LINE 4 OF THE PEDIGREE FILE l.ped\n THE PEDIGREE NAME READS \"STUDYA_F0012\",\n"},
      {"long_names", "records.ctl", 1,
       "\n *** ERROR *** IN LINE 1 OF THE PEDIGREE FILE records.ped\n THE PEDIGREE NAME READS \"STUDYA_F0011\",\n"
       " LONGER THAN THE 11 CHARACTERS ITS FIELD HOLDS.\n",
       "", ""},
      {"linkage_alleles", "list.ctl", 1,
       "\n *** ERROR *** IN LINE 3 OF THE PEDIGREE FILE list.ped\n THE PHENOTYPE AT LOCUS M2 READS \"12346/12345\",\n"
       " LONGER THAN THE 10 CHARACTERS ITS FIELD HOLDS.\n",
       "", ""},
      {"linkage_alleles", "lk.ctl", 1,
       "\n *** ERROR *** IN LINE 4 OF THE PEDIGREE FILE lk.ped\n ALLELE 1 AT LOCUS M2 READS \"12347\",\n"
       " LONGER THAN THE 4 CHARACTERS ITS FIELD HOLDS.\n",
       "", ""},
      // A left-justified parent in A12 keeps only blanks; a left-justified missing value is missing
      // all the same.
      {"wide_parents", "r.ctl", 1,
       "\n *** ERROR *** IN LINE 4 OF THE PEDIGREE FILE col.ped\n THE FIRST PARENT IN COLUMNS 9 TO 20 READS \"GF\",\n"
       " BUT ITS FIELD HOLDS ONLY THE LAST 10 COLUMNS.\n",
       "", "IN LINE 2 OF"},
      {"column_spill", "r.ctl", 1,
       "\n *** ERROR *** IN LINE 2 OF THE PEDIGREE FILE col.ped\n"
       " THE VALUE OF VARIABLE Y2 IN COLUMNS 33 TO 42 READS \"0  6.50577\",\n"
       " A NUMBER WITH BLANKS BETWEEN ITS CHARACTERS.\n",
       "", ""},
      {"spill_end", "r.ctl", 1,
       "\n *** ERROR *** IN LINE 2 OF THE PEDIGREE FILE col.ped\n"
       " THE VALUE OF VARIABLE Y3 IN COLUMNS 43 TO 52 READS \"2.4057911\",\n"
       " BUT THE TEXT GOES ON PAST THE LAST COLUMN OF THE FIELD.\n",
       "", ""},
      // A tab moves every column after it: one message, not those of the fields it shifted.
      {"tab", "r.ctl", 1,
       "\n *** ERROR *** IN LINE 3 OF THE PEDIGREE FILE col.ped\n"
       " HOLDS A TAB IN COLUMN 10, WHERE THE FORMAT READS THE LINE BY ITS COLUMNS:\n"
       " WRITE BLANKS, OR SET STANDARD_DATA_CHECKING = YES TO TURN TABS INTO BLANKS.\n",
       "", "ILLEGAL SEX CODE"},
      {"short_format", "r.ctl", 1,
       "\n *** ERROR *** THE PERSON FORMAT (A4,A4,A4,A4,A2,A2,A2,A8) IN LINE 1 OF THE PEDIGREE FILE col.ped\n"
       " READS 8 FIELDS FROM A LINE, BUT THE DEFINITIONS TAKE 9:\n"
       " THE VALUE OF VARIABLE Y2 WOULD BE READ FROM THE NEXT LINE.\n",
       "", " PEDIGREE NUMBER"},
      // Surplus text is read by nobody: a decimal comma makes two values of one.
      {"surplus", "list.ctl", 0,
       "\n *** WARNING *** 1 LINES OF THE PEDIGREE FILE list.ped\n"
       " HOLD MORE VALUES THAN THE DEFINED LOCI, FACTORS AND VARIABLES TAKE; THE FIRST IS LINE 1,\n"
       " WITH 11 VALUES WHERE 10 ARE READ. THE OTHERS ARE IGNORED.\n",
       " HOLD MORE VALUES THAN THE DEFINED LOCI", ""},
      {"surplus", "col.ctl", 0,
       "\n *** WARNING *** 1 LINES OF THE PEDIGREE FILE col.ped\n"
       " HOLD TEXT PAST THE LAST FIELD OF THE PERSON FORMAT; THE FIRST IS LINE 2,\n"
       " FROM COLUMN 55 ON. THAT TEXT IS IGNORED.\n",
       " HOLD TEXT PAST THE LAST FIELD", ""},
      // Text in columns that the format skips (1X) or jumps over (T) that runs into a number would
      // drop its first digit or its sign: one warning, on the terminal too.
      {"skipped", "col.ctl", 0,
       "\n *** WARNING *** 2 LINES OF THE PEDIGREE FILE col.ped\n"
       " HOLD TEXT IN COLUMNS THE PERSON FORMAT SKIPS THAT RUNS INTO A NUMBER; THE FIRST IS LINE 2,\n"
       " WHERE COLUMNS 18 TO 22 HOLD 12.50 BUT THE VALUE OF VARIABLE Y1 IS READ FROM COLUMNS 19 TO 22 ONLY.\n",
       " HOLD TEXT IN COLUMNS THE PERSON FORMAT SKIPS", ""},
      {"skipped", "tab.ctl", 0, " *** WARNING *** 2 LINES OF THE PEDIGREE FILE tab.ped\n", "", ""},
      // A record's count one too high or too low makes a person line a record: with numbers for
      // names it would read as a record of a few persons.
      {"record_count", "high.ctl", 1,
       "\n *** ERROR *** IN THE PEDIGREE FILE high.ped\n"
       " THE RECORD OF PEDIGREE NUMBER     2 HOLDS MORE VALUES THAN A COUNT, A NAME AND COPIES.\n"
       " THE RECORD IS LINE 6 OF THE FILE.\n"
       " IF IT IS A PERSON LINE, THE COUNT OF 4 PERSONS IN THE RECORD OF PEDIGREE 1 (LINE 1)\n"
       " DOES NOT MATCH THE PERSON LINES THAT FOLLOW IT.\n",
       "", "OWN PARENT"},
      {"record_count", "low.ctl", 1,
       " THE RECORD IS LINE 4 OF THE FILE.\n"
       " IF IT IS A PERSON LINE, THE COUNT OF 2 PERSONS IN THE RECORD OF PEDIGREE 1 (LINE 1)\n",
       "", "OWN PARENT"},
      // Widths count bytes: a text with letters beyond ASCII is measured and named in bytes, a
      // refused name draws no cut-name warning, and a name is not cut inside a letter.
      {"utf8_names", "long.ctl", 1,
       "\n *** ERROR *** IN LINE 1 OF THE PEDIGREE FILE long.ped\n THE PEDIGREE NAME READS \"Ålesund_F01\",\n"
       " LONGER THAN THE 11 BYTES ITS FIELD HOLDS.\n",
       "", "KEPT AS",
       "\n *** ERROR *** IN LINE 3 OF THE PEDIGREE FILE long.ped\n THE PERSON NAME READS \"Søren_Åsø\",\n"
       " LONGER THAN THE 10 BYTES ITS FIELD HOLDS.\n"},
      {"utf8_names", "cut.ctl", 0,
       "\n *** WARNING *** 2 LINES OF THE PEDIGREE FILE cut.ped\n"
       " GIVE NAMES LONGER THAN THE 8 BYTES A NAME KEEPS; THE FIRST IS LINE 1,\n"
       " WHERE Søren_Ås IS KEPT AS Søren_.\n",
       " WHERE Søren_Ås IS KEPT AS Søren_.", ""},
      // Names longer than the 8 characters a person keeps: a warning while they stay apart, an
      // error when two become one.
      {"cut_names", "unique.ctl", 0,
       "\n *** WARNING *** 3 LINES OF THE PEDIGREE FILE unique.ped\n"
       " GIVE NAMES LONGER THAN THE 8 CHARACTERS A NAME KEEPS; THE FIRST IS LINE 1,\n"
       " WHERE FATHER001 IS KEPT AS FATHER00.\n",
       " WHERE FATHER001 IS KEPT AS FATHER00.", ""},
      {"cut_names", "merged.ctl", 1,
       "\n *** ERROR *** IN PEDIGREE NAMED F1, THE NAMES PARENT001 (LINE 1) AND PARENT002 (LINE 2)\n"
       " OF THE PEDIGREE FILE merged.ped ARE BOTH KEPT AS PARENT00: A NAME KEEPS 8 CHARACTERS.\n",
       "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.folder) + "/" + c.control);
    const fs::path dir = test_folder();
    fs::copy(fields + c.folder, dir, fs::copy_options::recursive);
    const BinaryOutcome run = run_parlix(dir, c.control);
    EXPECT_EQ(run.status, c.status) << run.terminal;
    std::string output_name = "o.out";
    std::ifstream control(dir / c.control);
    for (std::string line; std::getline(control, line);)
      if (line.starts_with("OUTPUT_FILE = ")) output_name = line.substr(14);
    const std::string output = slurp(dir / output_name);
    EXPECT_NE(output.find(c.output), std::string::npos) << output;
    if (!c.more.empty()) EXPECT_NE(output.find(c.more), std::string::npos) << output;
    if (!c.terminal.empty()) EXPECT_NE(run.terminal.find(c.terminal), std::string::npos) << run.terminal;
    if (!c.absent.empty()) EXPECT_EQ(output.find(c.absent), std::string::npos) << output;
    fs::remove_all(dir);
  }
}

// One person line of the study: pedigree, person, parents, sex, twin, M1 and the variables.
using Person = std::vector<std::string>;

std::string right(const std::string& text, int width) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%*s", width, text.c_str());
  return buffer;
}

// The pedigrees of the study in file order, each with its person lines.
std::vector<std::pair<std::string, std::vector<Person>>> by_pedigree(const std::vector<Person>& persons) {
  std::vector<std::pair<std::string, std::vector<Person>>> pedigrees;
  for (const Person& p : persons) {
    if (pedigrees.empty() || pedigrees.back().first != p[0]) pedigrees.push_back({p[0], {}});
    pedigrees.back().second.push_back(p);
  }
  return pedigrees;
}

// The study written in one layout: list-directed or column-formatted (fields wider than the texts,
// right-justified), with or without pedigree records, or LINKAGE style (zeros for missing parents
// and alleles).
std::string written(const std::vector<Person>& persons, const std::string& layout) {
  std::ostringstream out;
  const bool records = layout.ends_with("records");
  const bool column = layout.starts_with("column");
  if (column && records) out << "(I5,A12)\n(4A12,2A4,4A20)\n";
  if (column && !records) out << "(A14,4A12,2A4,4A20)\n";
  for (const auto& [name, members] : by_pedigree(persons)) {
    if (records) out << (column ? right(std::to_string(members.size()), 5) + right(name, 12)
                                : std::to_string(members.size()) + " " + name)
                     << "\n";
    for (const Person& p : members) {
      for (std::size_t k = records ? 1 : 0; k < p.size(); ++k) {
        if (layout == "linkage" && k == 5) continue;  // no twin field
        std::string value = p[k];
        if (layout == "linkage" && (k == 2 || k == 3) && value == ".") value = "0";
        if (layout == "linkage" && k == 6) value = value == "." ? "0 0" : value;
        if (!column) {
          out << (k > (records ? 1U : 0U) ? " " : "") << value;
          continue;
        }
        const int width = k == 0 ? 14 : k <= 4 ? 12 : k <= 6 ? 4 : 20;
        out << right(value, width);
      }
      out << "\n";
    }
  }
  return out.str();
}

TEST(PedigreeFields, OneStudyInEveryLayoutGivesTheSameFit) {
  const fs::path dir = scratch_folder(std::string(PARLIX_TEST_DATA) + "/polygenic", {"polygenic.def"});
  std::vector<Person> persons;
  std::ifstream study(std::string(PARLIX_TEST_DATA) + "/polygenic/polygenic.ped");
  for (std::string line; persons.size() < 150 && std::getline(study, line);) {
    if (line.starts_with("!")) continue;
    std::istringstream values(line);
    Person p;
    for (std::string v; values >> v;) p.push_back(v);
    persons.push_back(p);
  }
  const std::vector<std::string> layouts = {"list", "list_records", "column", "column_records", "linkage"};
  std::map<std::string, std::string> fits;
  for (const std::string& layout : layouts) {
    SCOPED_TRACE(layout);
    std::ofstream(dir / (layout + ".ped")) << written(persons, layout);
    std::string control = "OPTION = 20\nMODEL = 1\nVERBOSE = NO\nLOCUS_FILE = polygenic.def\nPEDIGREE_FILE = " +
                          layout + ".ped\nOUTPUT_FILE = " + layout + ".out\nTRAIT = Y1, GRAND, SEX\n";
    if (layout.ends_with("records")) control += "READ_PEDIGREE_RECORDS = YES\n";
    if (layout == "linkage") control += "PEDIGREE_LINKAGE_FORMAT = YES\nMISSING_VALUE = 0\n";
    const BinaryOutcome run = run_control(dir, layout + ".ctl", control);
    ASSERT_EQ(run.status, 0) << run.terminal;
    EXPECT_EQ(run.terminal.find("WARNING"), std::string::npos) << run.terminal;
    const std::string output = slurp(dir / (layout + ".out"));
    const std::size_t fit = output.find(" TRAIT             PARAMETER");
    ASSERT_NE(fit, std::string::npos) << output;
    fits[layout] = output.substr(fit);
    EXPECT_EQ(fits[layout], fits["list"]);
  }
}

}  // namespace
