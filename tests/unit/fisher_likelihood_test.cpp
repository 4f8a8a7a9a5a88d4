// The pedigree likelihood of the scoring engine against scipy on a simulated three-generation set
// (tests/peers/fisher_likelihood_reference.py, values under tests/data/scoring/): log-likelihood,
// quadratic form, degrees of freedom and the engine's expected information, the approximate and the
// exact one; the score and the quadratic-form derivative against central differences of the
// engine's own results.
#include "engines/fisher_likelihood.h"

#include <gtest/gtest.h>

#include <Eigen/LU>
#include <cmath>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../support/run_files.h"
#include "../support/study_builder.h"
#include "engines/parameter_vector.h"
#include "host/core/configuration_record.h"
#include "input/pedigree/pedigree_completion.h"
#include "scoring_fixture.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::testing_support;
using namespace parlix::scoring_engine;

namespace {

struct Expected {
  double loglik = 0.0;
  double quad = 0.0;
  int32_t df = 0;
  std::vector<double> information;
};

int32_t hook_calls = 0;
void counting_identity(double&, FArray<double, 1>&) { ++hook_calls; }

std::map<std::string, Expected> expected_of(const std::string& name) {
  std::map<std::string, Expected> out;
  for_each_keyed_line(scoring_data("likelihood_expected.txt"), [&](const std::string& tag, std::istream& in) {
    std::string case_name, pedigree;
    in >> case_name;
    if (tag != "result" || case_name != name) return;
    in >> pedigree;
    Expected& e = out[pedigree];
    in >> e.loglik >> e.quad >> e.df;
    e.information = rest_as_numbers(in);
  });
  return out;
}

// The model of the configuration with a hook that counts its calls.
ScoringModel counting_model() {
  ScoringModel model = make_scoring_model(cfg);
  model.new_loglikelihood = counting_identity;
  return model;
}

PedigreeFit evaluate(int32_t p, const ParameterVector& parameters, FisherWorkspace& work) {
  return compute_fisher_likelihood(counting_model(), make_pedigree_view(p), parameters, work,
                                   {.information = true, .iteration = 1});
}

class FisherLikelihood : public ::testing::Test {
 protected:
  void SetUp() override {
    fresh_configuration();
    load_likelihood_persons();
  }
  FisherWorkspace work;
  ParameterVector parameters;
};

TEST_F(FisherLikelihood, LogLikelihoodQuadraticFormAndInformationMatchScipy) {
  for (const auto& [name, c] : likelihood_cases()) {
    parameters = configure_likelihood_case(c);
    const std::map<std::string, Expected> expected = expected_of(name);
    ASSERT_EQ(static_cast<int32_t>(expected.size()), cfg.pedigrees) << name;
    for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
      const Expected& e = expected.at(sd.pedigree_summary(p).name.str());
      SCOPED_TRACE(name + " " + sd.pedigree_summary(p).name.str());
      const PedigreeFit r = evaluate(p, parameters, work);
      EXPECT_NEAR(r.loglikelihood, e.loglik, 1e-10 * std::abs(e.loglik));
      EXPECT_NEAR(r.quadratic_form, e.quad, 1e-10 * std::abs(e.quad));
      EXPECT_EQ(r.degrees_of_freedom, e.df);
      const int32_t n = cfg.parameters;
      double scale = 0.0;
      for (const double x : e.information) scale = std::max(scale, std::abs(x));
      for (int32_t j = 1; j <= n; ++j)
        for (int32_t i = 1; i <= n; ++i) {
          if (c.nu > 0.0 && i == n && j == n) continue;  // the t model's own entry, checked below
          EXPECT_NEAR(r.information(i, j), e.information[static_cast<std::size_t>((i - 1) * n + j - 1)],
                      1e-10 * scale)
              << "(" << i << ", " << j << ")";
        }
    }
  }
}

// The exact expected information (every element of Ω⁻¹, the proband block's subtracted) against
// numpy (tests/peers/exact_information_reference.py), on every normal case, probands and a
// suppressed trait included; the likelihood and the score are those of the plain evaluation.
TEST_F(FisherLikelihood, ExactInformationMatchesNumpy) {
  std::map<std::string, std::vector<double>> expected;
  for_each_keyed_line(scoring_data("exact_information_expected.txt"), [&](const std::string& tag, std::istream& in) {
    std::string case_name, pedigree;
    in >> case_name >> pedigree;
    if (tag == "result") expected[case_name + " " + pedigree] = rest_as_numbers(in);
  });
  int32_t compared = 0;
  for (const auto& [name, c] : likelihood_cases()) {
    if (c.nu > 0.0) continue;
    parameters = configure_likelihood_case(c);
    const int32_t n = cfg.parameters;
    for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
      const std::string key = name + " " + sd.pedigree_summary(p).name.str();
      SCOPED_TRACE(key);
      const std::vector<double>& e = expected.at(key);
      const PedigreeFit plain = evaluate(p, parameters, work);
      const PedigreeFit exact = compute_fisher_likelihood(counting_model(), make_pedigree_view(p), parameters, work,
                                                          {.information = true, .exact_information = true});
      EXPECT_EQ(exact.loglikelihood, plain.loglikelihood);
      for (int32_t j = 1; j <= n; ++j) EXPECT_EQ(exact.score(j), plain.score(j));
      double scale = 0.0;
      for (const double x : e) scale = std::max(scale, std::abs(x));
      for (int32_t j = 1; j <= n; ++j)
        for (int32_t i = 1; i <= n; ++i)
          EXPECT_NEAR(exact.information(i, j), e[static_cast<std::size_t>((i - 1) * n + j - 1)], 1e-10 * scale)
              << "(" << i << ", " << j << ")";
      ++compared;
    }
  }
  EXPECT_EQ(compared, static_cast<int32_t>(expected.size()));
}

// Central differences of the engine's log-likelihood and quadratic form in every parameter (ν of
// the t model included), and under the t model the information of ν from the second difference.
TEST_F(FisherLikelihood, ScoreAndQuadraticDerivativeMatchCentralDifferences) {
  for (const auto& [name, c] : likelihood_cases()) {
    parameters = configure_likelihood_case(c);
    const int32_t n = cfg.parameters;
    for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
      SCOPED_TRACE(name + " " + sd.pedigree_summary(p).name.str());
      const PedigreeFit at = evaluate(p, parameters, work);
      const FArray<double, 1>& score = at.score;
      const FArray<double, 1>& dquadratic = at.dquadratic;
      const double nu_information = at.information(n, n);
      for (int32_t j = 1; j <= n; ++j) {
        const double x = parameters.par(j);
        const double h = 1e-4 * std::max(1.0, std::abs(x));
        parameters.par(j) = x + h;
        const PedigreeFit up = evaluate(p, parameters, work);
        parameters.par(j) = x - h;
        const PedigreeFit down = evaluate(p, parameters, work);
        parameters.par(j) = x;
        const double slope = (up.loglikelihood - down.loglikelihood) / (2.0 * h);
        const double quad_slope = (up.quadratic_form - down.quadratic_form) / (2.0 * h);
        EXPECT_NEAR(score(j), slope, 1e-6 * std::max(1.0, std::abs(slope))) << "score " << j;
        EXPECT_NEAR(dquadratic(j), quad_slope, 1e-6 * std::max(1.0, std::abs(quad_slope))) << "quad " << j;
        if (c.nu > 0.0 && j == n && at.degrees_of_freedom > 0) {
          const double curvature = (up.loglikelihood - 2.0 * at.loglikelihood + down.loglikelihood) / (h * h);
          EXPECT_NEAR(nu_information, std::max(std::abs(score(n)) / 10.0, -curvature), 1e-5);
        }
      }
    }
  }
}

// Derivatives along the columns of a frame (columns that combine the mean positions among
// themselves and the covariance positions among themselves, ν of the t model left as it is) give
// the score, the quadratic form's derivative and the information of those coordinates: along′s,
// along′d and along′J along of the plain evaluation, the exact information as well; the
// log-likelihood does not move.
TEST_F(FisherLikelihood, DerivativesAlongAFrameAreThoseOfItsCoordinates) {
  for (const auto& [name, c] : likelihood_cases()) {
    parameters = configure_likelihood_case(c);
    const ScoringModel model = counting_model();
    const int32_t n = model.parameters;
    DerivativeFrame frame{.along = Eigen::MatrixXd::Identity(n, n), .back = {}};
    for (const auto& [first, last] : {std::pair{model.mean_first, model.mean_last},
                                     std::pair{model.covariance_first, model.covariance_last}})
      for (int32_t j = first; j <= last; ++j)
        for (int32_t i = first; i <= last; ++i)
          if (i != j) frame.along(i - 1, j - 1) = 0.3 / (i + 2 * j);
    frame.back = frame.along.transpose().inverse();
    for (const bool exact : {false, true}) {
      if (exact && c.nu > 0.0) continue;
      for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
        SCOPED_TRACE(name + " " + sd.pedigree_summary(p).name.str() + (exact ? " exact" : ""));
        const FisherRequest request{.information = true, .exact_information = exact};
        FisherRequest along = request;
        along.frame = &frame;
        const PedigreeFit plain = compute_fisher_likelihood(model, make_pedigree_view(p), parameters, work, request);
        const PedigreeFit turned = compute_fisher_likelihood(model, make_pedigree_view(p), parameters, work, along);
        EXPECT_EQ(turned.loglikelihood, plain.loglikelihood);
        const auto vector = [n](const FArray<double, 1>& a) { return Eigen::Map<const Eigen::VectorXd>(a.data(), n); };
        const Eigen::VectorXd score = frame.along.transpose() * vector(plain.score);
        const Eigen::VectorXd dquadratic = frame.along.transpose() * vector(plain.dquadratic);
        const Eigen::MatrixXd information =
            frame.along.transpose() * Eigen::Map<const Eigen::MatrixXd>(plain.information.data(), n, n) * frame.along;
        const double size = information.cwiseAbs().maxCoeff() + score.cwiseAbs().maxCoeff();
        for (int32_t j = 1; j <= n; ++j) {
          EXPECT_NEAR(turned.score(j), score(j - 1), 1e-10 * size) << j;
          EXPECT_NEAR(turned.dquadratic(j), dquadratic(j - 1), 1e-10 * std::max(1.0, dquadratic.cwiseAbs().maxCoeff()))
              << j;
          for (int32_t i = 1; i <= n; ++i)
            EXPECT_NEAR(turned.information(i, j), information(i - 1, j - 1), 1e-10 * size) << i << " " << j;
        }
      }
    }
  }
}

// One person, one trait with a grand mean β, one ENVIRONMENTAL class of variance s.
class SingleValue : public ::testing::Test {
 protected:
  void SetUp() override {
    fresh_configuration();
    build_study({.variables = variables(1),
                 .persons = {{"P", "only", "0", "0", "F", "", {}, {y}}},
                 .traits = {{.variable = 1}}});
    set_covariance_classes({{"ENVIRONMENTAL", 1}});
  }
  PedigreeFit evaluate_with(double beta, double s) {
    parameters = set_par({beta, s});
    return evaluate(1, parameters, work);
  }
  const double y = 3.0;
  FisherWorkspace work;
  ParameterVector parameters;
};

TEST_F(SingleValue, LeavesTheSweptBlockWithTheCovariancesBelowAndTheScoreOfOneValue) {
  const double beta = 1.0, s = 4.0, r = y - beta;
  const PedigreeFit result = evaluate_with(beta, s);
  EXPECT_EQ(work.extent, 1);
  EXPECT_EQ(work.border, 2);
  EXPECT_EQ(work.omega(1, 1), -1.0 / s);
  EXPECT_EQ(work.omega(1, 2), r / s);
  EXPECT_EQ(work.omega(2, 2), -r * r / s);
  EXPECT_EQ(work.omega(2, 1), r);  // the sweep keeps the residual in the border row
  EXPECT_DOUBLE_EQ(result.loglikelihood, -0.5 * (std::log(s) + r * r / s));
  EXPECT_DOUBLE_EQ(result.score(1), r / s);
  EXPECT_DOUBLE_EQ(result.score(2), 0.5 * (r * r / (s * s) - 1.0 / s));
  EXPECT_DOUBLE_EQ(result.information(1, 1), 1.0 / s);
  EXPECT_DOUBLE_EQ(result.information(2, 2), 0.5 / (s * s));
}

// A single value in small units is no sign of a singular block: its one pivot is its whole
// variance.
TEST_F(SingleValue, ValueInSmallUnitsTakesNoInversion) {
  for (const double variance : {1.0e-8, 1.0e-20}) {
    RunFiles files("pivot");
    cfg.echo = 1;
    const PedigreeFit result = evaluate_with(y, variance);
    EXPECT_NEAR(result.loglikelihood, -0.5 * std::log(variance), 1e-12 * std::abs(std::log(variance)));
    write_singular_blocks(work.singular, 1);
    EXPECT_EQ(files.output(), "") << variance;
  }
}

// Two traits of one person with two ENVIRONMENTAL factors: loadings (a, 0) and (b, c) give the
// covariance matrix [a², ab; ab, b² + c²], whose second pivot leaves the share c² / (b² + c²) of the
// second value's variance.
class NearlySingularPair : public SingleValue {
 protected:
  void SetUp() override {
    SingleValue::SetUp();
    build_study({.variables = variables(2),
                 .persons = {{"P", "only", "0", "0", "F", "", {}, {3.0, 1.0}}},
                 .traits = {{.variable = 1}, {.variable = 2}}});
    set_covariance_classes({{"ENVIRONMENTAL", 2}});
  }
};

// The pivot is judged by the share of its value's variance it leaves: below 1e-8 the block takes the
// inversion (and is reported when ECHO is on), above it not, in any units.
TEST_F(NearlySingularPair, PivotShareAtTheToleranceTakesTheInversionInAnyUnitsAndWarnsWhenEchoIsOn) {
  struct Row {
    double share;  // c² / (b² + c²)
    int32_t echo;
    bool warned;
  };
  for (const double units : {1.0e-6, 1.0, 1.0e6})
    for (const Row& row : {Row{0.5e-8, 1, true}, Row{2.0e-8, 1, false}, Row{0.5e-8, 0, false}}) {
      SCOPED_TRACE(testing::Message() << units << " " << row.share);
      RunFiles files("pivot");
      cfg.echo = row.echo;
      const double c = std::sqrt(row.share / (1.0 - row.share));
      parameters = set_par({0.0, 0.0, units, units, units * c});
      const PedigreeFit result = evaluate(1, parameters, work);
      EXPECT_FALSE(result.refused);
      // ln|Ω| = ln(a²) + ln(c²), and r′Ω⁻¹r from the two pivots.
      const double s = units * units, first = 3.0, second = 1.0 - first;
      const double expected = -0.5 * (std::log(s) + std::log(s * c * c) + first * first / s + second * second / (s * c * c));
      EXPECT_NEAR(result.loglikelihood, expected, 1e-6 * std::abs(expected));
      write_singular_blocks(work.singular, row.echo);
      EXPECT_EQ(files.output().find("NEARLY SINGULAR") != std::string::npos, row.warned);
      EXPECT_TRUE(work.singular.empty());
    }
}

// The first evaluation that needed the inversion stands for all of them: a search meets the same
// block at thousands of its evaluations.
TEST_F(NearlySingularPair, NearSingularWarningListsEveryParameterFourToALineFromColumn27OnceForAllEvaluations) {
  RunFiles files("warning");
  cfg.echo = 1;
  parameters = set_par({0.5, -2.0, 1.0, 1.0, 5.0e-5});
  cfg.pedigree = 1;
  const std::string first =
      "\n"
      " *** WARNING *** THE COVARIANCE MATRIX FOR PEDIGREE   1\n"
      " WAS NEARLY SINGULAR AT ITERATION   7.  SPECIAL CARE\n"
      " WAS USED TO INVERT IT.  THE PARAMETERS AT THAT TIME WERE:\n"
      "                             0.5000E+00  -0.2000E+01   0.1000E+01   0.1000E+01\n"
      "                             0.5000E-04\n";
  for (const int32_t evaluations : {1, 3}) {
    SCOPED_TRACE(evaluations);
    for (int32_t k = 0; k < evaluations; ++k) {
      static_cast<void>(
          compute_fisher_likelihood(counting_model(), make_pedigree_view(1), parameters, work, {.iteration = 7 + k}));
      parameters.par(5) = 6.0e-5;  // the parameters of the first evaluation are the ones shown
    }
    parameters.par(5) = 5.0e-5;
    const std::size_t from = files.output().size();
    write_singular_blocks(work.singular, 1);
    EXPECT_EQ(files.output().substr(from),
              evaluations == 1 ? first
                               : first + " THE SAME HAPPENED AT 3 EVALUATIONS IN ALL (OF 1 PEDIGREE); ONLY THE FIRST IS "
                                         "SHOWN.\n");
  }
}

// Two traits of one person with one ENVIRONMENTAL factor: a covariance matrix of rank 1, which
// neither the sweep nor the inversion accepts.
TEST_F(SingleValue, SingularBlockIsRefusedWithTheWarningWhateverEchoSays) {
  RunFiles files("singular");
  build_study({.variables = variables(2),
               .persons = {{"P", "only", "0", "0", "F", "", {}, {3.0, 1.0}}},
               .traits = {{.variable = 1}, {.variable = 2}}});
  set_covariance_classes({{"ENVIRONMENTAL", 1}});
  parameters = set_par({0.0, 0.0, 2.0, 1.0});
  cfg.echo = 0;
  hook_calls = 0;
  const PedigreeFit result = evaluate(1, parameters, work);
  EXPECT_TRUE(result.refused);
  EXPECT_EQ(result.loglikelihood, -std::numeric_limits<double>::max());
  EXPECT_EQ(sd.run_status.inconsistent_pedigree, 1);
  for (const double x : result.score) EXPECT_EQ(x, 0.0);
  EXPECT_EQ(hook_calls, 0);
  write_singular_blocks(work.singular, 0);
  EXPECT_NE(files.output().find(" WAS NEARLY SINGULAR AT ITERATION   1.  SPECIAL CARE\n"), std::string::npos)
      << files.output();
  EXPECT_NE(files.output().find("\n THE INVERSION FAILED AS WELL, AND THE PEDIGREE'S LIKELIHOOD WAS REFUSED.\n"),
            std::string::npos)
      << files.output();
}

TEST_F(FisherLikelihood, EveryPersonAProbandGivesZeroWithoutTheHook) {
  parameters = configure_likelihood_case(likelihood_cases().at("two_traits"));
  cfg.fisher_option = 1;
  cfg.all_probands = 1;
  data_readers::set_perm_proband();
  for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
    hook_calls = 0;
    const PedigreeFit r = evaluate(p, parameters, work);
    EXPECT_EQ(r.loglikelihood, 0.0);
    EXPECT_EQ(r.degrees_of_freedom, 0);
    EXPECT_EQ(hook_calls, 0);
    for (const double x : r.score) EXPECT_NEAR(x, 0.0, 1e-12);  // round 2 adds to round 1's negated sums
  }
}

// A pedigree without a measured value leaves everything at 0 and the block of the pedigree before.
TEST_F(FisherLikelihood, PedigreeWithoutValuesGivesZerosAndKeepsTheLastBlock) {
  parameters = configure_likelihood_case(likelihood_cases().at("one_trait"));
  static_cast<void>(evaluate(pedigree_index("G12"), parameters, work));
  const FArray<double, 2> omega = work.omega;
  const int32_t border = work.border;
  const int32_t loner = pedigree_index("S1");
  sd.person(sd.pedigree_start(loner)).variable_value(2) = cfg.absent;
  hook_calls = 0;
  const PedigreeFit r = evaluate(loner, parameters, work);
  EXPECT_EQ(r.loglikelihood, 0.0);
  EXPECT_EQ(r.quadratic_form, 0.0);
  EXPECT_EQ(r.degrees_of_freedom, 0);
  EXPECT_FALSE(r.refused);
  EXPECT_EQ(hook_calls, 0);
  for (const double x : r.score) EXPECT_EQ(x, 0.0);
  for (const double x : r.dquadratic) EXPECT_EQ(x, 0.0);
  for (const double x : r.information) EXPECT_EQ(x, 0.0);
  EXPECT_EQ(work.border, border);
  EXPECT_TRUE(std::equal(omega.begin(), omega.end(), work.omega.begin()));
}

}  // namespace
