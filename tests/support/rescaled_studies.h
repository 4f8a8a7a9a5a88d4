// Helpers of the end-to-end checks of the variance-component search: studies made from the
// families of tests/data/polygenic with their traits changed as a user might record them
// (tests/peers/rescaled_traits.py), the independent maximum of their likelihood
// (tests/peers/multitrait_maximum.py, numpy and scipy) and the fits of the parlix binary.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "binary_run.h"
#include "run_files.h"

namespace parlix::testing_support {

inline const std::string user_loglikelihood_marker = " LOG-LIKELIHOOD OF THE USER MODEL:";
inline const std::string two_trait_lines = "TRAIT = Y1, GRAND, SEX\nTRAIT = Y2, GRAND, SEX\n";

// The number printed after `marker`, or a sentinel far below any log-likelihood without one.
inline double number_after(const std::string& output, const std::string& marker) {
  const std::string from = from_marker(output, marker);
  if (from.empty()) return -1e300;
  return std::stod(from.substr(marker.size()));
}

// The maximum and the lower triangles of G and E a maximiser printed, with its count of values.
struct IndependentMaximum {
  double loglikelihood = 0.0;
  double values = 0.0;
  std::vector<double> covariances;  // G, then E
};

// A control file of the option lines `option` on the study `pedigree` with the fixture's locus file,
// writing run.out and run.sum.
inline std::string polygenic_control(const std::string& pedigree, const std::string& option) {
  return "VERBOSE = NO\nLOCUS_FILE = polygenic.def\nPEDIGREE_FILE = " + pedigree +
         "\nOUTPUT_FILE = run.out\nSUMMARY_FILE = run.sum\n" + option;
}

// A scratch folder with the pedigree and locus files of tests/data/polygenic.
class RescaledStudy : public ScratchFolderTest {
 protected:
  void SetUp() override {
    copy_files(std::string(PARLIX_TEST_DATA) + "/polygenic", dir, {"polygenic.ped", "polygenic.def"});
  }

  // Writes `out` from the fixture's pedigree file with the changes `changes` makes.
  void write_study(const std::string& out, const std::string& changes) const {
    ASSERT_EQ(run_in_folder(dir, "/usr/bin/python3 '" + std::string(PARLIX_PEERS) +
                                     "/rescaled_traits.py' polygenic.ped " + out + " " + changes),
              0)
        << slurp(dir / "peers.log");
  }

  // The independent maximum of the traits in the 0-based columns `columns` of `pedigree`.
  IndependentMaximum independent_maximum(const std::string& pedigree, const std::string& columns) const {
    std::filesystem::remove(dir / "peers.log");
    IndependentMaximum m;
    const int status = run_in_folder(
        dir, "/usr/bin/python3 '" + std::string(PARLIX_PEERS) + "/multitrait_maximum.py' " + pedigree + " " + columns);
    const std::string log = slurp(dir / "peers.log");
    EXPECT_EQ(status, 0) << log;
    m.loglikelihood = number_after(log, "loglik");
    m.values = number_after(log, "values");
    for (const char* matrix : {"\nG ", "\nE "}) {
      std::istringstream in(from_marker(log, matrix));
      std::string label;
      double x = 0.0;
      in >> label;
      while (in >> x) {
        m.covariances.push_back(x);
        if (in.peek() == '\n') break;
      }
    }
    return m;
  }

  // The log-likelihood option 31 prints for the study `pedigree` with the trait lines `traits`,
  // after checking that the fit converged and that every row has its numbers; the output file in
  // `out` when given.
  double user_fit(const std::string& pedigree, const std::string& traits, std::string* out = nullptr) const {
    const BinaryOutcome run = run_control(dir, "run.ctl", polygenic_control(pedigree, "OPTION = 31\n" + traits));
    const std::string output = slurp(dir / "run.out");
    EXPECT_EQ(run.status, 0) << run.terminal << output;
    EXPECT_EQ(output.find("DID NOT CONVERGE"), std::string::npos) << output;
    EXPECT_EQ(output.find("NOT ESTIMABLE"), std::string::npos) << output;
    if (out != nullptr) *out = output;
    return number_after(output, user_loglikelihood_marker);
  }
};

// The first `count` covariance estimates (the rows of each class in turn) of the estimate summary
// that begins at `from`; NaN for a row that shows no number.
inline std::vector<double> covariance_estimates(const std::string& output, std::size_t from, std::size_t count) {
  std::istringstream in(output.substr(from));
  std::vector<double> estimates;
  for (std::string line; estimates.size() < count && std::getline(in, line);) {
    const std::vector<std::string> f = fields_of(line);
    if (f.size() >= 4 && (f[2] == "ADDITIVE" || f[2] == "ENVIRONMENTAL"))
      estimates.push_back(f[3] == "NOT" ? std::nan("") : std::stod(f[3]));
  }
  return estimates;
}

}  // namespace parlix::testing_support
