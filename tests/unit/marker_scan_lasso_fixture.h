// A SNP association study filled by hand as the option's set-up and marginal stages leave it for
// the lasso selection:
// persons all typed at the SNPs, packed SNP columns from code texts, trait 1 with the grand mean
// (and optionally sex and one factor level) as named predictors, and the MarkerScanRun counts,
// response and marginal arrays. Tests then call one stage of the option directly.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "../support/run_files.h"
#include "../support/study_builder.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "lasso_fixture.h"
#include "options/marker_scan/marker_scan_run.h"

// These helpers set up the configuration record themselves.
#define cfg configuration_record

namespace marker_scan_lasso_fixture {

using namespace parlix;
using parlix::marker_scan_option::MarkerScanRun;

struct Study {
  // One code text per SNP, one character per person: '0', '1', '2' copies of allele 2, '3' missing.
  std::vector<std::string> codes;
  std::vector<double> y;
  int32_t model = 1;          // 1 ordinary, 2 logistic regression
  bool sex_and_factor = false;  // named predictors 2 "SEX" and 3 the level "YES" of factor SMOKER
};

// Fills cfg, sd and run. SNP s is named SNP<s>, chromosome "1", position 1000 s, alleles A and G,
// type "A", unnamed group; every marginal p-value is 0.5 (the grand mean's 0), every SNP model 0.
inline void set_up(MarkerScanRun& run, const Study& study) {
  const int32_t n = static_cast<int32_t>(study.y.size());
  const int32_t snps = static_cast<int32_t>(study.codes.size());
  const int32_t named = study.sex_and_factor ? 3 : 1;
  testing_support::fresh_configuration();
  cfg.model = study.model;
  std::vector<testing_support::Person> persons = testing_support::unrelated(testing_support::alternating_sexes(n));
  std::vector<testing_support::Trait> traits{{1, {{"GRAND"}}}};
  std::vector<testing_support::Column> factors;
  if (study.sex_and_factor) {
    for (std::size_t i = 0; i < persons.size(); ++i) persons[i].phenotypes = {(i + 1) % 3 == 0 ? "YES" : "NO"};
    traits[0].predictors = {{"GRAND"}, {"SEX"}, {"YES", 1}};
    factors = {{"SMOKER"}};
  }
  testing_support::build_study(
      {.factors = factors, .variables = {{"TRAIT"}}, .persons = persons, .traits = traits, .snps = study.codes});
  lasso_fixture::set_up_lasso_records(named, snps);
  cfg.unassigned_snps = snps;
  for (int32_t s = 1; s <= snps; ++s) {
    snp_locus_type& snp = sd.snp_locus(s);
    snp.position = 1000 * s;
    snp.allele1_name = "A";
    snp.allele2_name = "G";
    snp.allele1_frequency = 0.5;
    for (char c : study.codes[s - 1])
      if (c == '3') ++snp.genotype_count(4);
  }

  run.linear_model = study.model == 1 ? 1 : 0;
  run.only_observed = 0;
  run.non_snp_predictor_count = named;
  run.candidate_predictor_count = named + snps;
  run.retained_predictor_count = 1;
  run.trait_variable = 1;
  run.y.allocate(n);
  for (int32_t i = 1; i <= n; ++i) run.y(i) = study.y[i - 1];
  const int32_t m = run.candidate_predictor_count;
  run.estimate.allocate(m);
  run.marginal_pvalue.allocate(m);
  run.snp_model.allocate(m);
  run.untestable.allocate(m);
  run.untestable.fill(marker_scan_option::Untestable::none);
  for (int32_t j = 2; j <= m; ++j) run.marginal_pvalue(j) = 0.5;
}

// Makes SNP s retained, as the set-up records a RETAINED_PREDICTOR.
inline void retain_snp(MarkerScanRun& run, int32_t s) {
  sd.snp_locus(s).retained = 1;
  const int32_t count = cfg.retained_snp_predictors + 1;
  FArray<int32_t, 1> list(count);
  for (int32_t a = 1; a < count; ++a) list(a) = cfg.retained_snp_predictor(a);
  list(count) = s;
  cfg.retained_snp_predictor = list;
  cfg.retained_snp_predictors = count;
  ++run.retained_predictor_count;
}

// A test that starts and ends with fresh configuration and shared data and writes the output and
// summary units to temporary files.
struct LassoRunTest : ::testing::Test {
  std::unique_ptr<parlix::testing_support::RunFiles> files;
  MarkerScanRun run;
  // Resets the state and opens the units on files named after `stem`.
  void start(const std::string& stem) {
    reset_constants();
    reset_shared_data();
    files.reset();  // the units close before they open again
    files = std::make_unique<parlix::testing_support::RunFiles>(stem);
  }
  void TearDown() override {
    files.reset();
    reset_constants();
    reset_shared_data();
  }
};

// The lines of a text.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    out.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return out;
}

}  // namespace marker_scan_lasso_fixture
