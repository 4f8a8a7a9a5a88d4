// The null calibration of the strain score test (option 20, model 3) between related persons: on
// 18 of the nuclear families of six strains of tests/data/strain_score, trait values are drawn anew
// with no strain effect (an additive polygenic and an environmental variance, for two traits
// correlated in both), and the option's own entry tests each data set. Under the null the
// p-values are uniform: the share below 0.05, the mean statistic (its degrees of freedom) and the
// Kolmogorov distance of the p-values from the uniform stay within bands that the information from
// the diagonal of Ω⁻¹ alone falls outside of (on these draws it gives no p-value below 0.05, mean
// statistics of 2.50 for 5 and 5.39 for 10 degrees of freedom, and distances of 0.40 and 0.53).
// The full-size calibration is in docs/qtl-association-scan.md.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "../support/control_file_study.h"
#include "../support/study_test.h"
#include "host/core/constants.h"
#include "host/core/farray.h"
#include "host/core/pedigree_view.h"
#include "host/core/structures.h"
#include "options/inbred_line/strain_effect_test.h"
#include "probability/rng_draws.h"

using namespace parlix;
using namespace parlix::testing_support;

namespace {

const std::string data = std::string(PARLIX_TEST_DATA) + "/strain_score";

// The polygenic (additive) and environmental covariance between traits.
struct NullModel {
  std::vector<std::vector<double>> additive;
  std::vector<std::vector<double>> environmental;
};

// Twice the kinship of the persons first..last of a pedigree, parents before children.
FArray<double, 2> relationship(int32_t first, int32_t last) {
  const int32_t n = last - first + 1;
  FArray<double, 2> a(n, n);
  auto at = [&](int32_t i, int32_t j) { return i < 1 || j < 1 ? 0.0 : a(i, j); };
  for (int32_t i = 1; i <= n; ++i) {
    const int32_t f = sd.father(first + i - 1) == 0 ? 0 : sd.father(first + i - 1) - first + 1;
    const int32_t m = sd.mother(first + i - 1) == 0 ? 0 : sd.mother(first + i - 1) - first + 1;
    EXPECT_LT(f, i);
    EXPECT_LT(m, i);
    for (int32_t j = 1; j < i; ++j) a(i, j) = a(j, i) = 0.5 * (at(j, f) + at(j, m));
    a(i, i) = 1.0 + 0.5 * at(f, m);
  }
  return a;
}

// The first 18 of the 36 families (three of each strain) are drawn; the others are left out
// (their values absent), which keeps the test quick.
constexpr int32_t families_drawn = 18;

// New values of every trait for every person of the families drawn: mean 10, no strain effect,
// the null model's covariance within each pedigree.
void draw_traits(rng_draws::WichmannHill& stream, const NullModel& model) {
  const int32_t traits = cfg.quantitative_traits;
  for (const PedigreeView pedigree : all_pedigrees()) {
    if (pedigree.pedigree > families_drawn) {
      for (int32_t i = pedigree.first_person; i <= pedigree.last_twin; ++i)
        for (int32_t t = 1; t <= traits; ++t) sd.person(i).variable_value(sd.quantitative_trait(t).variable) = cfg.absent;
      continue;
    }
    const int32_t first = pedigree.first_person;
    const int32_t persons = pedigree.last_twin - first + 1;
    const FArray<double, 2> kin = relationship(first, pedigree.last_twin);
    const int32_t n = persons * traits;
    FArray<double, 2> covariance(n, n);
    FArray<double, 1> mean(n);
    FArray<double, 1> value(n);
    for (int32_t i = 1; i <= persons; ++i)
      for (int32_t s = 1; s <= traits; ++s) {
        mean((i - 1) * traits + s) = 10.0;
        for (int32_t j = 1; j <= persons; ++j)
          for (int32_t t = 1; t <= traits; ++t)
            covariance((i - 1) * traits + s, (j - 1) * traits + t) =
                kin(i, j) * model.additive[s - 1][t - 1] + (i == j ? model.environmental[s - 1][t - 1] : 0.0);
      }
    int32_t error = 0;
    rng_draws::multinormal_deviate(stream, mean, covariance, value, error);
    ASSERT_EQ(error, 0);
    for (int32_t i = 1; i <= persons; ++i)
      for (int32_t t = 1; t <= traits; ++t)
        sd.person(first + i - 1).variable_value(sd.quantitative_trait(t).variable) = value((i - 1) * traits + t);
  }
}

// The statistics and p-values of every score test in the output file.
void read_results(const std::string& output, std::vector<double>& statistics, std::vector<double>& p_values) {
  std::istringstream in(output);
  std::string line;
  const std::string statistic_text = " THE SCORE TEST STATISTIC OF THE STRAIN EFFECTS IS ";
  const std::string p_text = " THIS HAS APPROXIMATE P-VALUE ";
  while (std::getline(in, line)) {
    if (line.starts_with(statistic_text)) statistics.push_back(std::stod(line.substr(statistic_text.size())));
    if (line.starts_with(p_text)) p_values.push_back(std::stod(line.substr(p_text.size())));
  }
}

// The largest distance between the empirical distribution of the p-values and the uniform.
double kolmogorov_distance(std::vector<double> p) {
  std::sort(p.begin(), p.end());
  const double n = static_cast<double>(p.size());
  double d = 0.0;
  for (std::size_t i = 0; i < p.size(); ++i)
    d = std::max({d, (static_cast<double>(i) + 1.0) / n - p[i], p[i] - static_cast<double>(i) / n});
  return d;
}

class StrainScoreCalibration : public ControlFileStudy {
 protected:
  StrainScoreCalibration() : ControlFileStudy(data) {}
};

TEST_F(StrainScoreCalibration, NullPValuesAreUniformForFamiliesAndTwoTraits) {
  struct Case {
    const char* control;
    NullModel model;
    int32_t df;
  };
  const std::vector<Case> cases = {
      {"families", {{{1.2}}, {{0.9}}}, 5},
      {"two_traits", {{{1.2, 0.6}, {0.6, 1.0}}, {{0.9, 0.4}, {0.4, 0.8}}}, 10},
  };
  constexpr int32_t replicates = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    ASSERT_NO_FATAL_FAILURE(read(c.control));
    SeededStream seeds(2718, 28182, 8459);
    rng_draws::WichmannHill stream(cfg.seed1, cfg.seed2, cfg.seed3);
    for (int32_t r = 0; r < replicates; ++r) {
      ASSERT_NO_FATAL_FAILURE(draw_traits(seeds.stream, c.model));
      sd.run_status.finished_program = 0;
      inbred_line_test_option::test_strain_effects(stream);
      ASSERT_EQ(sd.run_status.finished_program, 1) << output();
    }
    std::vector<double> statistics, p_values;
    read_results(output(), statistics, p_values);
    ASSERT_EQ(statistics.size(), static_cast<std::size_t>(replicates));
    ASSERT_EQ(p_values.size(), static_cast<std::size_t>(replicates));
    double mean = 0.0;
    for (const double x : statistics) mean += x / replicates;
    const double below = static_cast<double>(std::count_if(p_values.begin(), p_values.end(),
                                                           [](double p) { return p < 0.05; })) /
                         replicates;
    const double distance = kolmogorov_distance(p_values);
    std::ostringstream figures;
    figures << c.control << ": " << replicates << " data sets, mean statistic " << mean << " (df " << c.df
            << "), share below 0.05 " << below << ", Kolmogorov distance " << distance;
    SCOPED_TRACE(figures.str());
    const double n = replicates;
    // Each band is 4 standard deviations of its figure under the null: the mean of a chi-square
    // statistic with df degrees of freedom (sd sqrt(2 df / n): 0.32 for 5 and 0.45 for 10 over
    // 100 data sets) and the share below 0.05 (binomial, sd 0.022 over 100).
    EXPECT_NEAR(mean, c.df, 4.0 * std::sqrt(2.0 * c.df / n));
    const double spread = 4.0 * std::sqrt(0.05 * 0.95 / n);
    EXPECT_NEAR(below, 0.05, spread);
    // The 0.1 % point of the Kolmogorov distance of n uniform values: 1.95 / sqrt(n), 0.195 for 100.
    EXPECT_LT(distance, 1.95 / std::sqrt(n));
  }
}

}  // namespace
