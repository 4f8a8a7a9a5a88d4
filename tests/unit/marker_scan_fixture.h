// Hand-made studies for the SNP association option: persons typed at SNPs, trait 1 with its
// predictor list, quantitative variables (variable 1 is the trait), factor columns and packed SNP
// columns, stored in the shared data as the host leaves them before the option runs.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../support/snp_fixture.h"
#include "host/core/constants.h"
#include "host/core/structures.h"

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
  reset_shared_data();
  test_support::make_persons(s.sexes);
  const int32_t n = cfg.people;
  cfg.variables = 1 + static_cast<int32_t>(s.variables.size());
  cfg.phenotypes = static_cast<int32_t>(s.factors.size());
  sd.variable.allocate(cfg.variables);
  sd.variable(1).name = "TRAIT";
  sd.variable(1).transform = s.trait_transform;
  for (std::size_t v = 0; v < s.variables.size(); ++v) {
    sd.variable(static_cast<int64_t>(v + 2)).name = s.variables[v].name;
    sd.variable(static_cast<int64_t>(v + 2)).transform = s.variables[v].transform;
  }
  sd.locus.allocate(cfg.phenotypes);
  sd.phenotype_summary.allocate(cfg.phenotypes);
  for (std::size_t f = 0; f < s.factors.size(); ++f) {
    sd.locus(static_cast<int64_t>(f + 1)).name = s.factors[f].name;
    sd.phenotype_summary(static_cast<int64_t>(f + 1)).modal_value = s.factors[f].modal;
  }
  for (int32_t i = 1; i <= n; ++i) {
    person_type& p = sd.person(i);
    const auto k = static_cast<std::size_t>(i - 1);
    p.variable_value.allocate(cfg.variables);
    p.variable_value(1) = s.y[k];
    for (std::size_t v = 0; v < s.variables.size(); ++v)
      p.variable_value(static_cast<int64_t>(v + 2)) = s.variables[v].values[k];
    p.phenotype.allocate(cfg.phenotypes);
    for (std::size_t f = 0; f < s.factors.size(); ++f) p.phenotype(static_cast<int64_t>(f + 1)) = s.factors[f].levels[k];
  }
  cfg.quantitative_traits = 1;
  sd.quantitative_trait.allocate(1);
  quantitative_trait_type& t = sd.quantitative_trait(1);
  t.variable = 1;
  const auto m = static_cast<int32_t>(s.predictors.size());
  t.predictors = m;
  t.predictor_name.allocate(m);
  t.predictor_label.allocate(m);
  t.parameter.allocate(m);
  t.source.allocate(m);
  for (int32_t k = 1; k <= m; ++k) {
    const Predictor& p = s.predictors[static_cast<std::size_t>(k - 1)];
    t.predictor_name(k) = p.name;
    t.predictor_label(k) = p.name.empty() ? sd.variable(p.source).name.str() : p.name;
    t.source(k) = p.source;
    t.parameter(k) = k;
  }
  std::string types(s.snp_codes.size(), 'A');
  test_support::make_snps(types);
  std::vector<test_support::Bytes> columns;
  for (const std::string& codes : s.snp_codes) columns.push_back(test_support::pack_codes(codes));
  if (!columns.empty()) test_support::set_snp_columns(columns);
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
