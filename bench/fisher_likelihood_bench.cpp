// One evaluation of the pedigree likelihood with score and expected information over a study,
// against a baseline that only assembles each pedigree's covariance matrix from the same
// coefficient vectors and takes its Eigen LLT log-determinant and solve (what the log-likelihood
// alone needs). Studies: 1,000 nuclear families of 5 persons, and 20 pedigrees of 60 persons over
// four generations; one trait (grand mean, covariate, ADDITIVE, ENVIRONMENTAL: 4 parameters) or
// two traits (grand means, ADDITIVE and ENVIRONMENTAL with one factor each: 6 parameters).
// The target is the evaluation within 3 times its baseline.
#include <benchmark/benchmark.h>

#include <Eigen/Cholesky>
#include <Eigen/Dense>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "../tests/support/study_builder.h"
#include "engines/fisher_likelihood.h"
#include "engines/parameter_vector.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/core/tools.h"
#include "input/coefficient_file.h"

// This benchmark sets up the configuration record itself.
#define cfg configuration_record

namespace {

using namespace parlix;
using namespace parlix::testing_support;

// Nuclear families of 5, or pedigrees of 60 grown generation by generation: each child of the
// last generation marries in a founder and has two or three children.
std::vector<Person> study_persons(bool large) {
  std::mt19937_64 rng(20240613);
  std::normal_distribution<double> normal(0.0, 1.0);
  std::vector<Person> persons;
  const int32_t pedigrees = large ? 20 : 1000;
  const int32_t size = large ? 60 : 5;
  for (int32_t p = 1; p <= pedigrees; ++p) {
    const std::string ped = "P" + std::to_string(p);
    int32_t count = 0;
    auto add = [&](const std::string& father, const std::string& mother, const std::string& sex) {
      const std::string name = "I" + std::to_string(++count);
      persons.push_back({ped, name, father, mother, sex, "", {},
                         {normal(rng), 10.0 + normal(rng), 5.0 + normal(rng)}});
      return name;
    };
    const std::string f = add("0", "0", "M");
    const std::string m = add("0", "0", "F");
    std::vector<std::pair<std::string, std::string>> couples{{f, m}};
    while (count < size) {
      std::vector<std::pair<std::string, std::string>> next;
      for (const auto& [father, mother] : couples) {
        for (int32_t c = 0; c < 3 && count < size; ++c) {
          const bool male = rng() % 2 == 0;
          const std::string child = add(father, mother, male ? "M" : "F");
          if (count >= size) break;
          const std::string spouse = add("0", "0", male ? "F" : "M");
          next.emplace_back(male ? child : spouse, male ? spouse : child);
        }
      }
      couples = next;
    }
  }
  return persons;
}

// The study and its model; the parameter values come back.
scoring_engine::ParameterVector set_up(bool large, int32_t traits) {
  reset_constants();
  cfg.verbose = 0;
  build_study({.variables = variables(3), .persons = study_persons(large), .stage = Stage::Ordered});
  if (traits == 1)
    add_traits({{.variable = 2, .predictors = {{"GRAND"}, {"", 1}}}});
  else
    add_traits({{.variable = 2}, {.variable = 3}});
  cfg.covariance_classes = 2;
  cfg.covariance_component.allocate(2);
  cfg.covariance_factors.allocate(2);
  cfg.covariance_component(1) = "ADDITIVE";
  cfg.covariance_component(2) = "ENVIRONMENTAL";
  cfg.covariance_factors = 1;
  cfg.additive_component = 1;
  cfg.environmental_component = 2;
  int32_t error = 0;
  data_readers::read_coefficient_data(1, 1, error);
  cfg.parameters = cfg.mean_parameters + (traits == 1 ? 2 : 4);
  scoring_engine::ParameterVector parameters;
  parameters.par.allocate(cfg.parameters);
  const std::vector<double> par = traits == 1 ? std::vector<double>{10.0, 0.5, 1.2, 0.8}
                                              : std::vector<double>{10.0, 5.0, 1.0, 0.6, 0.9, 0.7};
  for (int32_t j = 1; j <= cfg.parameters; ++j) parameters.par(j) = par[static_cast<std::size_t>(j - 1)];
  return parameters;
}

void BM_fisher_likelihood(benchmark::State& state) {
  const scoring_engine::ParameterVector parameters = set_up(state.range(0) != 0, static_cast<int32_t>(state.range(1)));
  const scoring_engine::ScoringModel model = scoring_engine::make_scoring_model(cfg);
  scoring_engine::FisherWorkspace work;
  for (auto _ : state) {
    double total = 0.0;
    for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
      const scoring_engine::PedigreeFit fit =
          scoring_engine::compute_fisher_likelihood(model, make_pedigree_view(p), parameters, work,
                                                    {.information = true});
      total += fit.loglikelihood + fit.information(1, 1);
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetLabel(std::to_string(cfg.pedigrees) + " pedigrees, " + std::to_string(cfg.quantitative_traits) +
                 " trait(s), " + std::to_string(cfg.parameters) + " parameters");
}

// Ω = Σ κ ⊗ V over ADDITIVE (2 × kinship from the coefficient column) and ENVIRONMENTAL, the
// residuals of the same means; LLT, log-determinant and solve.
void BM_llt_baseline(benchmark::State& state) {
  const scoring_engine::ParameterVector parameters = set_up(state.range(0) != 0, static_cast<int32_t>(state.range(1)));
  const int32_t traits = cfg.quantitative_traits;
  const int32_t m = cfg.mean_parameters;
  Eigen::MatrixXd a(traits, traits), e(traits, traits);
  if (traits == 1) {
    a(0, 0) = parameters.par(m + 1);
    e(0, 0) = parameters.par(m + 2);
  } else {
    const FArray<double, 1>& par = parameters.par;
    const Eigen::Vector2d la(par(m + 1), par(m + 2)), le(par(m + 3), par(m + 4));
    a = la * la.transpose();
    e = le * le.transpose();
  }
  for (auto _ : state) {
    double total = 0.0;
    for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
      const int32_t first = sd.pedigree_start(p);
      const int32_t size = sd.pedigree_twin_finish(p) - first + 1;
      const int32_t n = size * traits;
      Eigen::MatrixXd omega(n, n);
      Eigen::VectorXd r(n);
      for (int32_t i = 0; i < size; ++i) {
        for (int32_t s = 0; s < traits; ++s) {
          const double y = sd.person(first + i).variable_value(2 + s);
          r(i * traits + s) =
              y - (traits == 1 ? parameters.par(1) + parameters.par(2) * sd.person(first + i).variable_value(1)
                               : parameters.par(1 + s));
        }
        for (int32_t l = 0; l <= i; ++l) {
          const double kappa = sd.coefficient(p, 1).values(tools::locate_vector_index(i + 1, l + 1));
          for (int32_t s = 0; s < traits; ++s)
            for (int32_t t = 0; t < traits; ++t)
              omega(i * traits + s, l * traits + t) = kappa * a(s, t) + (i == l ? e(s, t) : 0.0);
        }
      }
      const Eigen::LLT<Eigen::MatrixXd> llt(omega);
      const Eigen::VectorXd u = llt.solve(r);
      total += 2.0 * llt.matrixLLT().diagonal().array().log().sum() + r.dot(u);
    }
    benchmark::DoNotOptimize(total);
  }
}

}  // namespace

BENCHMARK(BM_fisher_likelihood)->ArgsProduct({{0, 1}, {1, 2}})->ArgNames({"large", "traits"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_llt_baseline)->ArgsProduct({{0, 1}, {1, 2}})->ArgNames({"large", "traits"})
    ->Unit(benchmark::kMillisecond);
