// The analyses that walk along the map take the model loci in map order, whatever the order of
// MODEL_LOCI: on the linked study of tests/data/npl (ten markers 10 cM apart) a list out of map
// order gives the output and summary files of the list in map order, apart from the warnings that
// name the neighbours out of order. Runs of option 8 with the replicate pool (gene dropping along
// the map) and by the full enumeration with the Kong and Cox lines and points inside the intervals
// (its golden files), option 10 model 2 (local kinships) and option 30 (the peeling likelihood of
// three linked markers with the supplied hooks).
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "../support/binary_run.h"

namespace fs = std::filesystem;
using namespace parlix::testing_support;

namespace {

const std::string data_dir = std::string(PARLIX_TEST_DATA) + "/npl";

// The output file without the map-order warnings; `warnings` receives their number.
std::string without_order_warnings(const std::string& output, int& warnings) {
  static const std::regex warning(
      R"(\n \*\*\* WARNING \*\*\* IN THE MAP FILE study\.map\n)"
      R"( ON LINE \d+: THE MODEL LOCI \w+ AND \w+ ARE NOT IN MAP ORDER\.\n)");
  warnings = static_cast<int>(std::distance(std::sregex_iterator(output.begin(), output.end(), warning),
                                            std::sregex_iterator()));
  return std::regex_replace(output, warning, "");
}

struct StudyRun {
  std::string output, summary;
};

// The run of `control` plus `model_loci` in a fresh folder holding the study; the control file
// names its output and summary files `stem`.out and `stem`.sum.
StudyRun run_study(const std::string& folder, const std::string& stem, const std::string& control,
              const std::string& model_loci) {
  const fs::path dir = test_folder() / folder;
  fs::create_directories(dir);
  copy_files(data_dir, dir, {"study.def", "study.ped", "study.map"});
  const BinaryOutcome outcome = run_control(dir, stem + ".ctl", control + model_loci);
  EXPECT_EQ(outcome.status, 0) << slurp(dir / (stem + ".out"));
  return {after_date(slurp(dir / (stem + ".out"))), slurp(dir / (stem + ".sum"))};
}

const std::string study_keywords =
    "VERBOSE = NO\nLOCUS_FILE = study.def\nPEDIGREE_FILE = study.ped\nPEDIGREE_LINKAGE_FORMAT = YES\n"
    "MISSING_VALUE = 0\nMAP_FILE = study.map\nAFFECTED_LOCUS_OR_FACTOR = AFF\nAFFECTED_DESIGNATOR = 2\n"
    "OUTPUT_FILE = run.out\nSUMMARY_FILE = run.sum\n";

}  // namespace

TEST(MapOrder, AListOutOfMapOrderChangesNothingButTheWarning) {
  struct Case {
    std::string stem, control, in_order, shuffled;
    int warnings;
  };
  const std::vector<Case> cases = {
      {"pool", slurp(data_dir + "/pool.ctl"), "MODEL_LOCI = M01, M02, M03, M04, M05, M06, M07, M08, M09, M10\n",
       "MODEL_LOCI = M10, M02, M05, M03, M01, M04, M06, M09, M08, M07\n", 5},
      {"run", "OPTION = 10\nMODEL = 2\nPOINTS_PER_INTERVAL = 1\n" + study_keywords, "MODEL_LOCI = M01, M02, M03, M04\n",
       "MODEL_LOCI = M03, M01, M04, M02\n", 2},
      {"run", "OPTION = 30\n" + study_keywords, "MODEL_LOCI = M01, M02, M03\n", "MODEL_LOCI = M02, M03, M01\n", 1}};
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(c.control.substr(0, c.control.find('\n')));
    const StudyRun in_order = run_study("in_order" + std::to_string(k), c.stem, c.control, c.in_order);
    const StudyRun out_of_order = run_study("shuffled" + std::to_string(k), c.stem, c.control, c.shuffled);
    int warnings = 0;
    EXPECT_EQ(without_order_warnings(out_of_order.output, warnings), in_order.output);
    EXPECT_EQ(warnings, c.warnings);
    EXPECT_EQ(out_of_order.summary, in_order.summary);
  }
  // The full enumeration with M05 before M03 and M04 and M09 before M08 gives the golden files of
  // the list in map order.
  const StudyRun npl = run_study("npl", "full", slurp(data_dir + "/full.ctl"),
                            "MODEL_LOCI = M01, M02, M05, M03, M04, M06, M07, M09, M08, M10\n");
  int warnings = 0;
  EXPECT_EQ(without_order_warnings(npl.output, warnings), slurp(data_dir + "/full.out"));
  EXPECT_EQ(warnings, 2);
  EXPECT_EQ(npl.summary, slurp(data_dir + "/full.sum"));
}
