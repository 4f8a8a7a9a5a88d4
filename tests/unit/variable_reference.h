// The numpy/scipy reference of the variable statistics and transforms
// (tests/peers/variable_statistics_reference.py): its fixture built into the shared data as one
// variable, and the expected values.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../support/study_builder.h"

namespace variable_reference {

struct Statistics {
  int32_t present = 0;
  int32_t missing = 0;
  double mean = 0, standard_deviation = 0, skewness = 0, kurtosis = 0, minimum = 0, median = 0, maximum = 0;
};

struct Reference {
  std::map<std::string, Statistics> stats;              // all, female, male
  std::map<std::string, std::vector<double>> results;  // standardize, degender, rank
};

// Reads the reference file and builds its persons: one pedigree per pedigree name, in order.
inline Reference load_and_build() {
  std::ifstream in(std::string(PARLIX_TEST_DATA) + "/variables/reference.txt");
  EXPECT_TRUE(in.good());
  Reference ref;
  std::vector<parlix::testing_support::Pedigree> pedigrees;
  std::vector<parlix::testing_support::Person> persons;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ss(line);
    std::string kind;
    ss >> kind;
    if (kind == "person") {
      std::string name, pedigree, sex;
      int32_t copies = 0;
      double value = 0;
      ss >> name >> pedigree >> copies >> sex >> value;
      if (pedigrees.empty() || pedigrees.back().name != pedigree) pedigrees.push_back({pedigree, copies});
      persons.push_back({pedigree, name, "0", "0", sex, "", {}, {value}});
    } else if (kind == "stats") {
      std::string group;
      Statistics s;
      ss >> group >> s.present >> s.missing >> s.mean >> s.standard_deviation >> s.skewness >> s.kurtosis >>
          s.minimum >> s.median >> s.maximum;
      ref.stats[group] = s;
    } else if (!kind.empty()) {
      double v = 0;
      while (ss >> v) ref.results[kind].push_back(v);
    }
  }
  parlix::testing_support::fresh_configuration();
  parlix::testing_support::build_study(
      {.variables = parlix::testing_support::variables(1), .persons = persons, .pedigrees = pedigrees});
  return ref;
}

// Agreement to 1e-12, relative for values beyond 1 in magnitude and absolute below.
inline ::testing::AssertionResult close(double actual, double expected) {
  if (std::fabs(actual - expected) <= 1e-12 * std::max(1.0, std::fabs(expected)))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << actual << " differs from " << expected;
}

}  // namespace variable_reference
