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

#include "data_set_fixture.h"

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
  std::vector<data_set::PedigreeRow> pedigrees;
  std::vector<data_set::PersonRow> persons;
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
      persons.push_back({static_cast<int32_t>(pedigrees.size()), name, sex, {}, {value}});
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
  data_set::build(0, 0, 1, pedigrees, persons);
  return ref;
}

// Agreement to 1e-12, relative for values beyond 1 in magnitude and absolute below.
inline ::testing::AssertionResult close(double actual, double expected) {
  if (std::fabs(actual - expected) <= 1e-12 * std::max(1.0, std::fabs(expected)))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << actual << " differs from " << expected;
}

}  // namespace variable_reference
