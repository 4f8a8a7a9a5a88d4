// The pedigree trimming options 21 and 32 run by the parlix binary on the fixture of
// tests/data/trimming (pedigrees for the pruning rules: one affected child, affected sibs,
// affected MZ twins, a lone affected grandchild written before its ancestors, a generated name
// with two unrelated affected persons, and a pedigree without anyone affected). Every new
// pedigree and penetrance file must equal its golden file and read back, through the run's own
// readers, as the kept persons of the input with their parents, phenotypes and penetrances.
//
// Regenerate the goldens after a deliberate change with
//   PARLIX_UPDATE_GOLDEN=1 build/debug/tests/parlix_e2e_tests --source trimming_test
// and review the difference before checking it in.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../support/binary_run.h"
#include "../support/option_rules_installed.h"
#include "driver/run.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/core/units.h"
#include "host/input_data/control_file.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

namespace fs = std::filesystem;
using namespace parlix;
using namespace parlix::testing_support;

namespace {

const std::string fixtures = std::string(PARLIX_TEST_DATA) + "/trimming/";

// What the readers made of one person.
struct PersonRecord {
  std::string father, mother;
  std::vector<std::string> phenotypes, variables;
  std::vector<double> penetrances;  // every ordered genotype of every penetrance matrix
};
// Persons by (pedigree name, person name).
using Persons = std::map<std::pair<std::string, std::string>, PersonRecord>;

// Reads a pedigree file (and a penetrance file) through the run's steps up to the option.
Persons read_persons(const fs::path& dir, const std::string& ped, const std::string& pen) {
  std::ofstream(dir / "read.ctl") << "OPTION = 21\nVERBOSE = NO\nLOCUS_FILE = " << (dir / "study.def").string()
                                  << "\nPEDIGREE_FILE = " << (dir / ped).string()
                                  << (pen.empty() ? "" : "\nPENETRANCE_FILE = " + (dir / pen).string())
                                  << "\nNEW_PED_FILE = " << (dir / "scratch.ped").string()
                                  << "\nNEW_PEN_FILE = " << (dir / "scratch.pen").string() << "\n";
  reset_constants();
  reset_shared_data();
  cfg.control_file = (dir / "read.ctl").string();
  input_data::ControlFileReport report;
  Persons persons;
  {
    RunFiles run("trimming_read");
    EXPECT_EQ(input_data::read_control_file(report), 0);
    EXPECT_TRUE(driver::read_study(report)) << run.output();
    for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
      for (int32_t i = sd.pedigree_start(p); i <= sd.pedigree_twin_finish(p); ++i) {
        const person_type& who = sd.person(i);
        PersonRecord r{who.father_name.str(), who.mother_name.str(), {}, {}, {}};
        for (int32_t c = 1; c <= cfg.phenotypes; ++c) r.phenotypes.push_back(who.phenotype(c).str());
        for (int32_t v = 1; v <= cfg.variables; ++v) r.variables.push_back(who.variable_text(v).str());
        if (sd.pen_matrix.allocated()) {
          for (int64_t m = 1; m <= sd.pen_matrix.size(); ++m) {
            const int32_t alleles = sd.locus(sd.pen_matrix(m).locus).alleles;
            for (int32_t a1 = 1; a1 <= alleles; ++a1)
              for (int32_t a2 = 1; a2 <= alleles; ++a2) r.penetrances.push_back(sd.pen_matrix(m).penetrance(a1, a2, i));
          }
        }
        persons[{sd.pedigree_summary(p).name.str(), who.name.str()}] = r;
      }
    }
    for (int unit : {new_ped_unit, new_pen_unit})
      if (io::is_open(unit)) io::close(unit, true);
  }
  reset_constants();
  reset_shared_data();
  return persons;
}

// The pedigree of the input that a written pedigree came from: the name after the label.
std::string source_name(const std::string& written) {
  const std::size_t colon = written.find(':');
  std::string name = colon == std::string::npos ? written : written.substr(colon + 1);
  // The generated name of the fixture: written without the zeros of its number by the trimming,
  // cut to 8 characters with its label by the writers of nuclear families and single persons.
  return name.rfind("PED#", 0) == 0 ? "PED#0012" : name;
}

// The read-back check shared by every case: each written person is a person of the input with its
// phenotypes (blanked ones allowed when `blanked`), variables and penetrances, written with its
// own parents or as a founder, and a parent named in the new file is in the same new pedigree.
// Returns the written persons as "pedigree/person".
std::set<std::string> expect_reads_back_as_kept(const fs::path& dir, bool with_penetrances, bool blanked) {
  const Persons input = read_persons(dir, "study.ped", with_penetrances ? "study.pen" : "");
  const Persons written = read_persons(dir, "new.ped", with_penetrances ? "new.pen" : "");
  std::set<std::string> names;
  for (const auto& [key, w] : written) {
    const auto& [pedigree, person] = key;
    names.insert(pedigree + "/" + person);
    SCOPED_TRACE(pedigree + " " + person);
    const auto at = input.find({source_name(pedigree), person});
    if (at == input.end()) {
      ADD_FAILURE() << "not a person of the input";
      continue;
    }
    const PersonRecord& in = at->second;
    if (!w.father.empty()) {
      EXPECT_EQ(w.father, in.father);
      EXPECT_EQ(w.mother, in.mother);
      EXPECT_TRUE(written.contains({pedigree, w.father}) && written.contains({pedigree, w.mother}));
    } else {
      EXPECT_TRUE(w.mother.empty());
    }
    EXPECT_EQ(w.phenotypes.size(), in.phenotypes.size());
    if (w.phenotypes.size() != in.phenotypes.size() || w.penetrances.size() != in.penetrances.size()) continue;
    for (std::size_t c = 0; c < w.phenotypes.size(); ++c)
      if (!(blanked && w.phenotypes[c].empty())) {
        EXPECT_EQ(w.phenotypes[c], in.phenotypes[c]);
      }
    for (std::size_t v = 0; v < w.variables.size(); ++v)
      if (!(blanked && w.variables[v].empty())) {
        EXPECT_EQ(w.variables[v], in.variables[v]);
      }
    EXPECT_EQ(w.penetrances.size(), in.penetrances.size());
    for (std::size_t g = 0; g < w.penetrances.size(); ++g) EXPECT_NEAR(w.penetrances[g], in.penetrances[g], 1e-8);
  }
  return names;
}

struct TrimmingCase {
  int32_t option;
  int32_t model;
  std::string golden;               // stem of the golden files
  bool penetrances = true;          // with the penetrance file
  std::set<std::string> kept = {};  // the written persons, when the case checks them
};

const std::vector<TrimmingCase> cases = {
    {21, 1, "model1", true,
     {"NUC/K1", "SIBS/FA", "SIBS/MO", "SIBS/S1", "SIBS/S2", "TWINS/T1", "TWINS/T2", "GRAND/C", "A:PED#12/K",
      "B:PED#12/X"}},
    {21, 0, "model0"},
    {21, 2, "model2"},
    {21, 3, "model3"},
    {21, 4, "model4"},
    {21, 5, "model5", false},
    {21, 6, "model6", false},
    {21, 7, "model7", false},
    {21, 8, "model8", false},
    {21, 9, "model9", false},
    {21, -1, "model_minus1", false},
    {21, 10, "model10", true, {}},
    {32, 1, "blanked", false,
     {"P:NUC/K1", "P:SIBS/FA", "P:SIBS/MO", "P:SIBS/S1", "P:SIBS/S2", "P:TWINS/T1", "P:TWINS/T2", "P:GRAND/C",
      "PA:PED#12/X", "PB:PED#12/K"}},
};

struct Trimming : ScratchFolderTest {
  void SetUp() override { copy_files(fixtures, dir, {"study.def", "study.ped", "study.pen"}); }
  BinaryOutcome run(int32_t option, int32_t model, bool penetrances,
                    const std::string& settings = affection_and_trait) {
    return run_control(dir, "trim.ctl",
                       "OPTION = " + std::to_string(option) + "\nMODEL = " + std::to_string(model) +
                           "\nVERBOSE = NO\nLOCUS_FILE = study.def\nPEDIGREE_FILE = study.ped\n" +
                           (penetrances ? "PENETRANCE_FILE = study.pen\nNEW_PEN_FILE = new.pen\n" : "") +
                           "OUTPUT_FILE = trim.out\nNEW_PED_FILE = new.ped\n" + settings);
  }
  static constexpr const char* affection = "AFFECTED_LOCUS_OR_FACTOR = AFF\nAFFECTED_DESIGNATOR = Y\n";
  static constexpr const char* trait = "TRAIT = TRAIT\n";
  static inline const std::string affection_and_trait = std::string(affection) + trait;
};

}  // namespace

TEST_F(Trimming, NewFilesMatchTheirGoldensAndReadBackAsTheKeptPersons) {
  for (const TrimmingCase& c : cases) {
    SCOPED_TRACE(c.golden);
    for (const char* f : {"new.ped", "new.pen", "trim.out"}) fs::remove(dir / f);
    const BinaryOutcome r = run(c.option, c.model, c.penetrances);
    ASSERT_EQ(r.status, 0) << r.terminal << slurp(dir / "trim.out");
    expect_golden(slurp(dir / "new.ped"), fixtures + c.golden + ".newped");
    if (c.penetrances) expect_golden(slurp(dir / "new.pen"), fixtures + c.golden + ".newpen");
    if (slurp(dir / "new.ped").empty()) continue;
    const std::set<std::string> kept = expect_reads_back_as_kept(dir, c.penetrances, c.option == 32);
    if (!c.kept.empty()) {
      EXPECT_EQ(kept, c.kept);
    }
  }
}

TEST_F(Trimming, EntryErrorsWriteNothing) {
  const struct {
    int32_t model;
    bool penetrances;
    std::string settings;
    std::string message;
  } errors[] = {
      {5, true, affection_and_trait, " THERE MOST NOT BE A PENETRANCE FILE."},
      {-1, true, affection_and_trait, " THERE MOST NOT BE A PENETRANCE FILE."},
      {9, false, affection, " THERE MUST BE AT LEAST ONE QUANTITATIVE TRAIT DEFINED."},
      {-1, false, affection, " THERE MUST BE AT LEAST ONE QUANTITATIVE TRAIT DEFINED."},
      {1, true, trait, " AFFECTION STATUS MUST BE DEFINED."},
      {2, false, trait, " AFFECTION STATUS MUST BE DEFINED."},
  };
  for (const auto& e : errors) {
    SCOPED_TRACE(e.model);
    for (const char* f : {"new.ped", "new.pen", "trim.out"}) fs::remove(dir / f);
    const BinaryOutcome r = run(21, e.model, e.penetrances, e.settings);
    EXPECT_NE(r.status, 0);
    const std::string out = slurp(dir / "trim.out");
    EXPECT_NE(out.find(" *** ERROR *** FOR THIS MODEL OF PEDIGREE TRIMMING,\n" + e.message), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(dir / "new.ped") && !slurp(dir / "new.ped").empty());
  }
}

// Model 5 with an MZ twin as a parent: the stored parent links lead to the first co-twin, while
// the children name their own. Each family pedigree holds the co-twin its children name, without
// its twin designator, so the new file reads back (option 16 included) with the same persons.
TEST_F(Trimming, NuclearFamiliesOfAnMzTwinParentReadBack) {
  std::ofstream(dir / "study.ped") << "TP  GF  .   .   M  .  1  N  .\n"
                                      "TP  GM  .   .   F  .  1  N  .\n"
                                      "TP  U1  GF  GM  M  A  2  N  1.0\n"
                                      "TP  U2  GF  GM  M  A  2  N  2.0\n"
                                      "TP  W   .   .   F  .  1  N  .\n"
                                      "TP  C1  U2  W   F  .  2  Y  .\n"
                                      "TP  C2  U2  W   M  .  1  N  .\n"
                                      "TP  V   .   .   F  .  1  N  .\n"
                                      "TP  D1  U1  V   M  .  2  N  .\n";
  const BinaryOutcome r = run(21, 5, false);
  ASSERT_EQ(r.status, 0) << r.terminal << slurp(dir / "trim.out");
  const std::set<std::string> written = expect_reads_back_as_kept(dir, false, false);
  EXPECT_EQ(written, (std::set<std::string>{"A:TP/GF", "A:TP/GM", "A:TP/U1", "A:TP/U2", "B:TP/U2", "B:TP/W",
                                            "B:TP/C1", "B:TP/C2", "C:TP/U1", "C:TP/V", "C:TP/D1"}));

  const BinaryOutcome back = run_control(dir, "back.ctl",
                                         "OPTION = 16\nVERBOSE = NO\nLOCUS_FILE = study.def\nPEDIGREE_FILE = new.ped\n"
                                         "OUTPUT_FILE = back.out\nNEW_PED_FILE = back.ped\nNEW_DEF_FILE = back.def\n");
  EXPECT_EQ(back.status, 0) << back.terminal << slurp(dir / "back.out");
}
