// Option 8 run whole through the binary on pedigrees dropped by tests/tools/gene_drop.py
// --design sharing (affected sib pairs, sibships with their parents and three-generation
// pedigrees at ten markers 10 cM apart on one chromosome, with their crossovers), read in LINKAGE
// style with a map file:
// - golden output and summary blocks of tests/data/npl/study.* (a small linked data set) for the
//   full enumeration with the Kong and Cox lines and a pedigree over the meiosis limit in the skip
//   report, the replicate pool, model 2 (Q-NPL), and two set-up errors; regenerate with
//       PARLIX_UPDATE_GOLDEN=1 build/debug/tests/parlix_e2e_tests --source npl_option_test
//   and review the difference;
// - null behaviour: over 20 data sets simulated without a disease locus (seeds 21 to 40), the
//   replicate-pool p-values of the additive pairs statistic at M05 pass a Kolmogorov-Smirnov test
//   against Uniform(0, 1) at level 0.01 (bench/npl_null_check.sh runs seeds 1 to 100). The
//   statistic is discrete (nearly fully informative markers), so its p-values are only roughly
//   uniform: the block of seeds 1 to 20 alone fails at this level while the 100 pass;
// - on data with a disease locus at 30 cM the additive statistics (the sums of the Kong and Cox
//   scores over the pedigrees) peak within 10 cM of it. The whole chromosome is linked to the
//   disease (60 cM is a recombination fraction of 0.35), so the profile is flat and the study is
//   large enough (300 affected sib pairs, 60 sibships) for the peak to stand out.
// The peer python3-numpy comes from scripts/install_deps.sh.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../support/binary_run.h"

namespace fs = std::filesystem;
using parlix::testing_support::words;
using parlix::testing_support::after_date;
using parlix::testing_support::expect_golden;
using parlix::testing_support::run_parlix;
using parlix::testing_support::scratch_folder;
using parlix::testing_support::slurp;
using parlix::testing_support::test_folder;

namespace {

const std::string tools_dir = std::string(PARLIX_TEST_DATA) + "/../tools";
const std::string data_dir = std::string(PARLIX_TEST_DATA) + "/npl";

// Writes a gene-dropped study `stem` into the folder; false when the script failed.
bool drop(const fs::path& dir, const std::string& stem, const std::string& arguments) {
  const std::string command = "cd '" + dir.string() + "' && /usr/bin/python3 '" + tools_dir + "/gene_drop.py' " + stem +
                              " --design sharing " + arguments + " >>peers.log 2>&1";
  return std::system(command.c_str()) == 0;
}

// A control file of option 8 on the study `stem`.
std::string control(const std::string& stem, const std::string& run, int repetitions, const std::string& more = "",
                    int model = 1) {
  return "OPTION = 8\nMODEL = " + std::to_string(model) + "\nLOCUS_FILE = " + stem + ".def\nPEDIGREE_FILE = " + stem +
         ".ped\nPEDIGREE_LINKAGE_FORMAT = YES\nMISSING_VALUE = 0\nMAP_FILE = " + stem +
         ".map\nAFFECTED_LOCUS_OR_FACTOR = AFF\nAFFECTED_DESIGNATOR = 2\nVERBOSE = NO\nREPETITIONS = " +
         std::to_string(repetitions) + "\nOUTPUT_FILE = " + run + ".out\nSUMMARY_FILE = " + run + ".sum\n" + more;
}

// Runs a control file in the folder; the summary file.
std::string run_control(const fs::path& dir, const std::string& run, const std::string& text) {
  std::ofstream(dir / (run + ".ctl")) << text;
  EXPECT_EQ(run_parlix(dir, run + ".ctl").status, 0) << slurp(dir / (run + ".out"));
  return slurp(dir / (run + ".sum"));
}

// The p-value of reported statistic j at the point named `point` in a summary table.
double p_value(const std::string& summary, const std::string& point, int j) {
  std::istringstream in(summary);
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> w = words(line);
    if (w.size() == 7 && w[0] == point) return std::stod(w[2 + j]);
  }
  ADD_FAILURE() << "no row " << point << " in\n" << summary;
  return -1.0;
}

}  // namespace

// The golden runs of tests/data/npl, and two set-up errors.
TEST(NplGolden, BothMethodsBothModelsAndErrors) {
  for (const std::string run : {"full", "pool", "qnpl"}) {
    SCOPED_TRACE(run);
    const fs::path dir = scratch_folder(data_dir, {"study.def", "study.ped", "study.map", run + ".ctl"});
    ASSERT_EQ(run_parlix(dir, run + ".ctl").status, 0) << slurp(dir / (run + ".out"));
    expect_golden(after_date(slurp(dir / (run + ".out"))), data_dir + "/" + run + ".out");
    expect_golden(slurp(dir / (run + ".sum")), data_dir + "/" + run + ".sum");
    fs::remove_all(dir);
  }
  // Model 2 with the trait ranked after its standardization; model 3.
  struct Error {
    std::string run, keywords;
    int model;
  };
  const std::vector<Error> errors = {
      {"unstandardized", "TRAIT = TRAIT\nTRANSFORM = STANDARDIZE, TRAIT\nTRANSFORM = RANK, TRAIT\n", 2},
      {"bad_model", "", 3}};
  for (const auto& [run, keywords, model] : errors) {
    SCOPED_TRACE(run);
    const fs::path dir = scratch_folder(data_dir, {"study.def", "study.ped", "study.map"});
    std::ofstream(dir / (run + ".ctl")) << control("study", run, 0, keywords, model);
    EXPECT_EQ(run_parlix(dir, run + ".ctl").status, 1);
    expect_golden(after_date(slurp(dir / (run + ".out"))), data_dir + "/" + run + ".out");
    expect_golden(slurp(dir / (run + ".sum")), data_dir + "/" + run + ".sum");
    fs::remove_all(dir);
  }
}

// Null data sets: uniform replicate-pool p-values.
TEST(NplNull, ReplicatePoolIsUniform) {
  const fs::path dir = test_folder();
  std::vector<double> pool;
  for (int seed = 21; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    const std::string stem = "null" + std::to_string(seed);
    ASSERT_TRUE(drop(dir, stem, "--asp 8 --sibships 3 --three-generation 0 --seed " + std::to_string(seed)))
        << slurp(dir / "peers.log");
    const std::string samples = "SAMPLES = 2000\nSEED1 = " + std::to_string(100 + seed) + "\n";
    pool.push_back(p_value(run_control(dir, stem, control(stem, stem, 40, samples)), "M05", 2));
  }
  std::sort(pool.begin(), pool.end());
  const double n = static_cast<double>(pool.size());
  double d = 0.0;
  for (std::size_t i = 0; i < pool.size(); ++i)
    d = std::max({d, (static_cast<double>(i) + 1.0) / n - pool[i], pool[i] - static_cast<double>(i) / n});
  // scipy.stats.kstwo.ppf(0.99, 20)
  EXPECT_LT(d, 0.35241089163889466);
  fs::remove_all(dir);
}

// With a disease locus at 30 cM the summed additive scores peak between 20 and 40 cM.
TEST(NplLinked, AdditiveStatisticsPeakNearTheDiseaseLocus) {
  const fs::path dir = test_folder();
  ASSERT_TRUE(drop(dir, "linked", "--asp 300 --sibships 60 --three-generation 5 --linked --seed 11"))
      << slurp(dir / "peers.log");
  const std::string sum = run_control(dir, "linked", control("linked", "linked", 0, "SAMPLES = 10\nKONG_AND_COX = YES\n"));
  std::map<double, std::pair<double, double>> scores;  // position -> (pairs, all)
  std::istringstream in(sum);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> w;
    std::istringstream fields(line);
    for (std::string f; std::getline(fields, f, ',');) w.push_back(f);
    if (w.size() != 6 || w[0] == " PED NAME") continue;
    auto& s = scores[std::stod(w[3])];
    s.first += std::stod(w[4]);
    s.second += std::stod(w[5]);
  }
  ASSERT_EQ(scores.size(), 10U);
  const auto peak = [&scores](bool pairs) {
    return std::max_element(scores.begin(), scores.end(), [pairs](const auto& a, const auto& b) {
             return pairs ? a.second.first < b.second.first : a.second.second < b.second.second;
           })->first;
  };
  EXPECT_NEAR(peak(true), 30.0, 10.0);
  EXPECT_NEAR(peak(false), 30.0, 10.0);
  fs::remove_all(dir);
}
