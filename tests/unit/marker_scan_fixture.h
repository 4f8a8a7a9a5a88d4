// Hand-made studies for the SNP association option: persons typed at SNPs, trait 1 with its
// predictor list, quantitative variables (variable 1 is the trait), factor columns and packed SNP
// columns, stored in the shared data as the host leaves them before the option runs.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../support/study_builder.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "input/variable_texts.h"

// These helpers set up the configuration record themselves.
#define cfg configuration_record

namespace marker_scan_fixture {

using namespace parlix;

struct Predictor {
  std::string name;  // "GRAND", "FEMALE", "MALE", "" (a variable) or a factor level
  int32_t source = 0;
};

struct Variable {
  std::string name;
  std::string transform = "STANDARDIZE";
  std::vector<double> values;  // one per person
};

struct Factor {
  std::string name;
  std::string modal;
  std::vector<std::string> levels;  // one per person
};

struct Study {
  std::string sexes;       // one letter per person, 'M' male
  std::vector<double> y;   // trait values
  std::string trait_transform = "NONE";
  std::vector<Variable> variables;  // variables 2, 3, ...
  std::vector<Factor> factors;      // phenotype columns 1, 2, ...
  std::vector<Predictor> predictors{{"GRAND", 0}};
  std::vector<std::string> snp_codes;  // one code text per SNP ('0'..'3', 3 missing)
};

inline void build(const Study& s) {
  std::vector<testing_support::Person> persons = testing_support::unrelated(s.sexes);
  std::vector<testing_support::Variable> variables{{"TRAIT", s.trait_transform}};
  for (const Variable& v : s.variables) variables.push_back({v.name, v.transform});
  std::vector<testing_support::Column> factors;
  for (const Factor& f : s.factors) factors.push_back({f.name});
  for (std::size_t i = 0; i < persons.size(); ++i) {
    persons[i].values = {s.y[i]};
    for (const Variable& v : s.variables) persons[i].values.push_back(v.values[i]);
    for (const Factor& f : s.factors) persons[i].phenotypes.push_back(f.levels[i]);
  }
  testing_support::Trait trait{1, {}};
  for (const Predictor& p : s.predictors) trait.predictors.push_back({p.name, p.source});
  testing_support::build_study({.factors = factors,
                                .variables = variables,
                                .persons = persons,
                                .traits = {trait},
                                .snps = s.snp_codes});
  for (std::size_t f = 0; f < s.factors.size(); ++f)
    sd.phenotype_summary(static_cast<int64_t>(f + 1)).modal_value = s.factors[f].modal;
  // The pedigree reader keeps the text of every value it read.
  for (int32_t i = 1; i <= cfg.people; ++i)
    for (int32_t v = 1; v <= cfg.variables; ++v)
      if (const double x = sd.person(i).variable_value(v); x < cfg.absent)
        sd.person(i).variable_text(v) = data_readers::stored_value_text(x);
  cfg.all_unphased = 1;
  cfg.all_phased = 0;
}

// A test that starts and ends with fresh configuration and shared data, messages kept off the
// terminal.
struct FreshStateTest : ::testing::Test {
  void SetUp() override {
    reset_constants();
    reset_shared_data();
    cfg.verbose = 0;
  }
  void TearDown() override {
    reset_constants();
    reset_shared_data();
  }
};

}  // namespace marker_scan_fixture
