// Near copies drawn at random (tests/peers/frame_sweep.py, seeded; tests/data/frame_sweep): families
// and unrelated persons, one to three traits, a last trait that copies the others between the
// traits alone or through a covariate of its model or of theirs, noise from 1e-2 of its spread down
// to none beyond the rounding of its written digits, past the precision of the arithmetic or none at
// all, persons missing each trait in turn, every variable in units from 1E-6 to 1E+6, and the TRAIT
// lines in several orders. Every fit must reach the maximum of the independent fit
// (tests/peers/frame_maximum.py) within 1e-5 without a warning that it did not converge, and every
// refusal must be an exact copy, refused as a copy, or lie past the precision line (1e-9 of what
// the predictors leave of the trait), refused by name; within 20 % of the line either is right.
//
// PARLIX_FRAME_SWEEP=FOLDER runs the studies of a folder made by frame_sweep.py instead, e.g. a
// wide one: /usr/bin/python3 tests/peers/frame_sweep.py /tmp/wide --studies 300 --seed 1390
// --all-orders.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "../support/binary_run.h"
#include "../support/fit_frame_study.h"

namespace fs = std::filesystem;
using namespace parlix::testing_support;

namespace {

constexpr double precision_line = 1e-9;
constexpr double either_side = 0.2;  // of the line, within which a fit and a refusal are both right

// One study of reference.txt: "sNNN families|unrelated TRAITS X_ON grand|sex loglik VALUE|copy
// ORDER:SHARE ...".
struct SweepStudy {
  std::string key;
  bool families = false;
  int traits = 0;
  int x_on = 0;
  bool sex = false;
  bool copy = false;
  double loglik = 0.0;
  std::vector<std::pair<std::string, double>> orders;  // the share is NaN for one trait
};

std::vector<SweepStudy> read_studies(const std::string& path) {
  std::vector<SweepStudy> studies;
  std::istringstream in(slurp(path));
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> w = words(line);
    if (w.size() < 7) continue;
    SweepStudy s{.key = w[0], .families = w[1] == "families", .traits = std::stoi(w[2]), .x_on = std::stoi(w[3]),
                 .sex = w[4] == "sex", .copy = w[5] == "copy"};
    std::size_t next = 6;
    if (!s.copy) s.loglik = std::stod(w[next++]);
    for (; next < w.size(); ++next) {
      const std::size_t colon = w[next].find(':');
      const std::string share = w[next].substr(colon + 1);
      s.orders.emplace_back(w[next].substr(0, colon), share == "-" ? std::nan("") : std::stod(share));
    }
    studies.push_back(s);
  }
  return studies;
}

std::string control(const SweepStudy& s, const std::string& order) {
  std::string text = "OPTION = 31\nLOCUS_FILE = " + s.key + ".def\nPEDIGREE_FILE = " + s.key + ".ped\n" +
                     (s.families ? "COVARIANCE_CLASS = ADDITIVE\n" : "") + "COVARIANCE_CLASS = ENVIRONMENTAL\n";
  for (const char t : order)
    text += std::string("TRAIT = Y") + t + ", GRAND" + (s.sex ? ", SEX" : "") + (t - '0' == s.x_on ? ", X" : "") + "\n";
  return text + run_files;
}

TEST(NearCopySweep, EveryFitAtItsMaximumAndEveryRefusalNamed) {
  const char* wide = std::getenv("PARLIX_FRAME_SWEEP");
  const std::string folder = wide != nullptr ? wide : std::string(PARLIX_TEST_DATA) + "/frame_sweep";
  const std::vector<SweepStudy> studies = read_studies(folder + "/reference.txt");
  ASSERT_FALSE(studies.empty()) << folder;
  int fitted = 0, past = 0, copies = 0;
  double largest_gap = 0.0;
  for (const SweepStudy& s : studies)
    for (const auto& [order, share] : s.orders) {
      SCOPED_TRACE(s.key + ", TRAIT lines in the order " + order);
      const fs::path dir = scratch_folder(folder, {s.key + ".ped", s.key + ".def"});
      const BinaryOutcome run = run_control(dir, "run.ctl", control(s, order));
      const std::string output = slurp(dir / "run.out");
      const bool named_past = output.find("PAST THE PRECISION OF DOUBLE ARITHMETIC") != std::string::npos;
      if (s.copy) {
        EXPECT_EQ(run.status, 1) << output;
        EXPECT_TRUE(output.find("HAS NO MAXIMUM") != std::string::npos &&
                    (output.find(" COPIES THE TRAIT ") != std::string::npos ||
                     output.find(" ARE LINEARLY DEPENDENT") != std::string::npos))
            << output;
        ++copies;
      } else if (share < precision_line * (1.0 - either_side) || (named_past && share < precision_line * (1.0 + either_side))) {
        EXPECT_EQ(run.status, 1) << output;
        EXPECT_TRUE(named_past) << output;
        ++past;
      } else {
        EXPECT_EQ(run.status, 0) << output;
        EXPECT_EQ(output.find("DID NOT CONVERGE"), std::string::npos) << output;
        const double loglik = number_after(output, "LOG-LIKELIHOOD OF THE USER MODEL:");
        EXPECT_NEAR(loglik, s.loglik, 1e-5) << output;
        if (std::isfinite(loglik)) largest_gap = std::max(largest_gap, std::abs(loglik - s.loglik));
        ++fitted;
      }
      fs::remove_all(dir);
    }
  std::cout << studies.size() << " studies: " << fitted << " fits (largest gap " << largest_gap << "), " << past
            << " refused past the precision, " << copies << " refused as copies\n";
}

}  // namespace
