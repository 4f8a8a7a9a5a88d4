// The marginal tests of the SNP association option on the PLINK-simulated studies of
// tests/peers/option24_fixture.py against R (tests/peers/option24_marginal.R): lm slopes, standard
// errors and F tests; logistic score tests and likelihood-ratio tests; for each dominance coding.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../support/run_files.h"
#include "../support/snp_fixture.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/core/units.h"
#include "host/input_data/snp_definition.h"
#include "input/snp_binary_reader.h"
#include "options/marker_scan/marker_scan_stages.h"
#include "probability/prob_dists.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::marker_scan_option;
using namespace parlix::testing_support;

namespace {

std::string study_dir() { return std::string(PARLIX_TEST_DATA) + "/snp/option24/"; }

// One row of the R table: SNP, coding, slope, se, p (F or score), likelihood-ratio p, score
// statistic.
struct Reference {
  double slope, se, p, lrt_p, score;
};

double number(const std::string& text) {
  return text == "NA" ? std::numeric_limits<double>::quiet_NaN() : std::stod(text);
}

// reference[snp - 1][coding]
std::vector<std::vector<Reference>> read_reference(const std::string& name) {
  std::vector<std::vector<Reference>> ref;
  for (const auto& r : read_table(study_dir() + name + "_marginal.txt")) {
    const auto snp = static_cast<std::size_t>(std::stoi(r.at(0)));
    if (ref.size() < snp) ref.resize(snp);
    ref[snp - 1].push_back({number(r.at(2)), number(r.at(3)), number(r.at(4)), number(r.at(5)), number(r.at(6))});
  }
  return ref;
}

bool near(double a, double b, double tolerance) {
  return std::abs(a - b) <= tolerance * std::max(std::abs(a), std::abs(b));
}

struct MarkerScanPeerTest : ::testing::Test {
  std::unique_ptr<RunFiles> files;
  void TearDown() override {
    files.reset();
    reset_constants();
    reset_shared_data();
  }

  // The study read as the host reads it, with the pedigree file's last column as the trait.
  void load(const std::string& name, int32_t model) {
    reset_constants();
    files.reset();
    files = std::make_unique<RunFiles>("marker_scan_peer");
    cfg.verbose = 0;
    std::vector<Person> persons = read_person_lines(study_dir() + name + ".ped");
    std::ifstream ped(study_dir() + name + ".ped");
    std::string line;
    for (std::size_t i = 0; std::getline(ped, line) && i < persons.size(); ++i) {
      std::istringstream f(line);
      std::vector<std::string> fields;
      for (std::string t; f >> t;) fields.push_back(t);
      persons[i].values = {std::stod(fields.at(6))};
    }
    build_study({.variables = {{"TRAIT"}}, .persons = persons, .traits = {{}}});
    cfg.snp_def_file = study_dir() + name + ".snpdef";
    int32_t error = 0;
    input_data::read_snp_definition_file(error);
    ASSERT_EQ(error, 0);
    cfg.snp_data_file = study_dir() + name + ".bed";
    int32_t data_status = 99;
    int32_t phase_status = 99;
    replay = data_readers::read_snp_binary_data(stream, 0, 0, data_status, phase_status);
    ASSERT_EQ(data_status, 0);
    cfg.model = model;
  }

  // The stream of the study's fill-ins and what its SNP read returned for a later pass.
  rng_draws::WichmannHill stream{12345, 23456, 7890};
  data_readers::SnpReplay replay;

  void run_pass(MarkerScanRun& run, int32_t dominance, double threshold) {
    cfg.snp_dominance_model = dominance;
    cfg.score_to_lrt_threshold = threshold;
    run.linear_model = cfg.model == 1 ? 1 : 0;
    set_up_predictors(run);
    ASSERT_EQ(sd.run_status.stop_program, 0);
    run_marginal_tests(stream, replay, run);
    ASSERT_EQ(sd.run_status.stop_program, 0);
  }
};

}  // namespace

TEST_F(MarkerScanPeerTest, LinearEqualsR) {
  const auto ref = read_reference("qt");
  for (int32_t coding = 0; coding <= 2; ++coding) {
    load("qt", 1);
    ASSERT_EQ(ref.size(), static_cast<std::size_t>(cfg.binary_snps));
    MarkerScanRun run;
    run_pass(run, coding, 1e-3);
    int compared = 0;
    for (int32_t s = 1; s <= cfg.binary_snps; ++s) {
      const Reference& r = ref[static_cast<std::size_t>(s - 1)][static_cast<std::size_t>(coding)];
      const int32_t j = run.non_snp_predictor_count + s;
      EXPECT_EQ(run.snp_model(j), coding);
      if (std::isnan(r.p)) {
        EXPECT_EQ(run.estimate(j), 0.0) << s;  // a constant score: nothing to fit
        continue;
      }
      ++compared;
      EXPECT_TRUE(near(run.estimate(j), r.slope, 1e-10)) << s << " " << coding << ": " << run.estimate(j) << " " << r.slope;
      EXPECT_TRUE(near(run.std_error(j), r.se, 1e-10)) << s << " " << coding << ": " << run.std_error(j) << " " << r.se;
      EXPECT_TRUE(near(run.marginal_pvalue(j), r.p, 1e-10)) << s << " " << coding << ": " << run.marginal_pvalue(j)
                                                          << " " << r.p;
    }
    EXPECT_GT(compared, 150);
  }
}

// The best of the three codings keeps the smallest p-value; near-equal p-values go to the later
// coding.
TEST_F(MarkerScanPeerTest, LinearBestModelEqualsR) {
  const auto ref = read_reference("qt");
  load("qt", 1);
  MarkerScanRun run;
  run_pass(run, 3, 1e-3);
  for (int32_t s = 1; s <= cfg.binary_snps; ++s) {
    const auto& rows = ref[static_cast<std::size_t>(s - 1)];
    int32_t best = -1;
    for (int32_t m = 0; m <= 2; ++m) {
      const double p = rows[static_cast<std::size_t>(m)].p;
      if (std::isnan(p)) continue;
      if (best < 0 || p <= rows[static_cast<std::size_t>(best)].p * (1.0 + 1e-12)) best = m;
    }
    const int32_t j = run.non_snp_predictor_count + s;
    ASSERT_GE(best, 0) << s;
    EXPECT_EQ(run.snp_model(j), best) << s;
    EXPECT_TRUE(near(run.marginal_pvalue(j), rows[static_cast<std::size_t>(best)].p, 1e-10)) << s;
  }
}

// Score statistics to 1e-10, seen through the p-value: it equals chisquare_tail of R's statistic
// to 1e-10, and R's p-value to the accuracy of chisquare_tail (its series and continued fraction
// stop at 1e-10 and 1e-8, about 1e-8 relative); below the threshold the likelihood-ratio p-value, whose Newton fit
// stops at a change of 1e-4 in the log-likelihood, to 1e-4.
TEST_F(MarkerScanPeerTest, LogisticEqualsR) {
  const auto ref = read_reference("cc");
  for (const double threshold : {1e-3, 1.0}) {
    for (int32_t coding = 0; coding <= 2; ++coding) {
      load("cc", 2);
      MarkerScanRun run;
      run_pass(run, coding, threshold);
      int lrt = 0;
      for (int32_t s = 1; s <= cfg.binary_snps; ++s) {
        const Reference& r = ref[static_cast<std::size_t>(s - 1)][static_cast<std::size_t>(coding)];
        const int32_t j = run.non_snp_predictor_count + s;
        if (std::isnan(r.p)) continue;
        const std::string where = std::to_string(s) + " coding " + std::to_string(coding);
        if (r.p >= threshold) {
          EXPECT_FALSE(run.estimated(j)) << where;
          EXPECT_TRUE(near(run.marginal_pvalue(j), prob_dists::chisquare_tail(r.score, 1), 1e-10)) << where;
          EXPECT_TRUE(near(run.marginal_pvalue(j), r.p, 1e-7)) << where << ": " << run.marginal_pvalue(j) << " " << r.p;
          continue;
        }
        ++lrt;
        EXPECT_TRUE(run.estimated(j)) << where;
        // A class of only cases or only controls: the slope runs off and both fits stop on their
        // own rules, R's far later; the log-likelihood has nearly settled.
        if (r.se > 1000.0 * std::abs(r.slope)) {
          EXPECT_TRUE(near(run.marginal_pvalue(j), r.lrt_p, 1e-3)) << where;
          continue;
        }
        EXPECT_TRUE(near(run.marginal_pvalue(j), r.lrt_p, 1e-4)) << where << ": " << run.marginal_pvalue(j) << " "
                                                               << r.lrt_p;
        EXPECT_TRUE(near(run.estimate(j), r.slope, 1e-3)) << where << ": " << run.estimate(j) << " " << r.slope;
        EXPECT_TRUE(near(run.std_error(j), r.se, 1e-3)) << where << ": " << run.std_error(j) << " " << r.se;
      }
      if (threshold == 1.0) {
        EXPECT_GT(lrt, 150);
      }
    }
  }
}
