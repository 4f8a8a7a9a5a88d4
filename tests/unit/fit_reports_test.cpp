// The pedigree outlier test with its EDF goodness-of-fit tests, and the person residual test.
// References: R's ks.test and the goftest package for D, W² and A² (tests/peers/edf_reference.R),
// numpy for Kuiper's V and Watson's U² (tests/peers/edf_reference.py), and numpy's conditional
// normal distribution for the person residuals of the likelihood families
// (tests/peers/person_residual_reference.py); the values are under tests/data/estimates/.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../support/run_files.h"
#include "../support/study_builder.h"
#include "engines/fisher_likelihood.h"
#include "engines/pedigree_outlier_test.h"
#include "engines/person_residual_test.h"
#include "engines/parameter_vector.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/field_text.h"
#include "host/core/fortran_format.h"
#include "host/core/structures.h"
#include "probability/prob_dists.h"
#include "scoring_fixture.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::testing_support;
using namespace parlix::scoring_engine;

namespace {

std::string estimates(const std::string& file) { return std::string(PARLIX_TEST_DATA) + "/estimates/" + file; }

std::map<std::string, std::vector<double>> edf_reference() {
  std::map<std::string, std::vector<double>> out;
  for (const std::string file : {"edf_reference.txt", "edf_numpy_reference.txt"})
    for_each_keyed_line(estimates(file), [&out](const std::string& key, std::istream& in) {
      for (double x; in >> x;) out[key].push_back(x);
    });
  return out;
}

class FitReports : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_constants();
    files_ = std::make_unique<RunFiles>("fit_reports");
    cfg.verbose = 0;
  }
  void TearDown() override {
    files_.reset();
    reset_constants();
    reset_shared_data();
  }

  // The EDF report of the deviates.
  std::string edf_report(const std::vector<double>& deviates) {
    FArray<double, 1> z(static_cast<int64_t>(deviates.size()));
    std::copy(deviates.begin(), deviates.end(), z.begin());
    edf_tests(z);
    return files_->output();
  }

  std::string output() const { return files_->output(); }

 private:
  std::unique_ptr<RunFiles> files_;
};

TEST_F(FitReports, EdfStatisticsEqualRAndNumpy) {
  const auto ref = edf_reference();
  std::vector<double> deviates = ref.at("deviates");
  ASSERT_EQ(deviates.size(), 40u);
  const EdfStatistics s = edf_statistics(deviates);
  EXPECT_NEAR(s.d, ref.at("D")[0], 1e-10);
  EXPECT_NEAR(s.w2, ref.at("W2")[0], 1e-10);
  EXPECT_NEAR(s.a2, ref.at("A2")[0], 1e-10);
  EXPECT_NEAR(s.v, ref.at("V")[0], 1e-10);
  EXPECT_NEAR(s.u2, ref.at("U2")[0], 1e-10);
  EXPECT_FALSE(s.a2_terms_dropped);
}

// One deviate 0.5: D± = 0.5, V = 1, W² = U² = 1/12, A² = 2 ln 2 − 1, and the small-sample warning; a
// deviate of 1 drops its Anderson-Darling terms with the zero-or-one warning.
TEST_F(FitReports, EdfEdgeCases) {
  std::vector<double> half = {0.5};
  const EdfStatistics s = edf_statistics(half);
  EXPECT_DOUBLE_EQ(s.d_plus, 0.5);
  EXPECT_DOUBLE_EQ(s.d_minus, 0.5);
  EXPECT_DOUBLE_EQ(s.v, 1.0);
  EXPECT_DOUBLE_EQ(s.w2, 1.0 / 12.0);
  EXPECT_DOUBLE_EQ(s.u2, 1.0 / 12.0);
  EXPECT_DOUBLE_EQ(s.a2, 2.0 * std::log(2.0) - 1.0);
  const std::string report = edf_report({0.5});
  EXPECT_NE(report.find("\n *** WARNING ***  EDF STATISTIC P-VALUES ARE NOT ACCURATE\n"
                        " WHEN THE NUMBER OF DEVIATES IS SMALL.\n"),
            std::string::npos)
      << report;
  EXPECT_EQ(report.find("ANDERSON-DARLING STATISTIC IS AT BEST"), std::string::npos);

  std::vector<double> with_one = {0.2, 1.0, 0.7};
  EXPECT_TRUE(edf_statistics(with_one).a2_terms_dropped);
  EXPECT_NE(edf_report({0.2, 1.0, 0.7}).find("\n *** WARNING ***  ANDERSON-DARLING STATISTIC IS AT BEST\n"
                                            " ONLY APPROXIMATELY CORRECT DUE TO THE PRESENCE OF DEVIATES\n"
                                            " OF ZERO OR ONE.\n"),
            std::string::npos);
}

// 2000 deviates of 1e-9 (a model that fits no pedigree): A² = n (-ln 1e-9 - 1) + O(1e-6) passes the
// eight characters of "(F8.3)" and takes the exponent form of eight characters; W² = n/3 + O(1e-6)
// still fits.
TEST_F(FitReports, EdfStatisticsTooWideForTheirFields) {
  const std::vector<double> deviates(2000, 1e-9);
  std::vector<double> sorted = deviates;
  EXPECT_NEAR(edf_statistics(sorted).a2, 2000.0 * (-std::log(1e-9) - 1.0), 1e-3);
  const std::string report = edf_report(deviates);
  EXPECT_NE(report.find("\n ANDERSON-DARLING    .39E+05       .39E+05\n CRAMER-VON MISES    666.667"),
            std::string::npos)
      << report;
  EXPECT_EQ(report.find('*', report.find("SAMPLE VALUES")), std::string::npos) << report;
}

// Ten deviates, three of them at or below 0.05 (and four at or below 0.10): P(X >= 3) for X
// binomial(10, 0.05), as R's 1 - pbinom(2, 10, 0.05); none at or below 0.01 gives 1.
TEST_F(FitReports, BinomialCounts) {
  const double p3 = edf_reference().at("binomial_3_of_10")[0];
  const std::string report = edf_report({0.01, 0.04, 0.05, 0.08, 0.3, 0.45, 0.6, 0.72, 0.88, 0.97});
  EXPECT_NE(report.find(fmt::format("(1X,F5.2,I9,10X,F8.5)", {0.05, int64_t{3}, p3})), std::string::npos) << report;
  EXPECT_NE(report.find("  0.01        1"), std::string::npos) << report;
  EXPECT_NE(report.find("  0.10        4"), std::string::npos) << report;
  TearDown();
  SetUp();
  EXPECT_NE(edf_report({0.2, 0.5}).find(fmt::format("(1X,F5.2,I9,10X,F8.5)", {0.01, int64_t{0}, 1.0})),
            std::string::npos);
}

// The introduction of the EDF tests ends each sentence; no line points at a source it does not name.
TEST_F(FitReports, EdfIntroductionEndsItsSentences) {
  const std::string report = edf_report({0.2, 0.5, 0.7});
  EXPECT_NE(report.find(" DEPARTURES FROM THE UNIFORM DISTRIBUTION.\n"
                        " SEE THE STANDARD LITERATURE ON EDF GOODNESS-OF-FIT STATISTICS\n"
                        " FOR THE UPPER PERCENTAGE POINTS USED HERE.\n"),
            std::string::npos)
      << report;
  EXPECT_EQ(report.find("PAPER"), std::string::npos) << report;
}

TEST_F(FitReports, NoDeviatesWriteOneLine) {
  EXPECT_EQ(edf_report({}), "\n NO PEDIGREE P-VALUES ARE AVAILABLE FOR THE GOODNESS-OF-FIT TESTS.\n");
}

// Pedigrees with given quadratic forms and degrees of freedom: the rows at or below the cut-off
// (F9.2 below 1000, G11.4 from 1000 on), none with cut-off 0, the t model's F p-values, a
// pedigree with no value (no p-value, never listed, also under the t model with cut-off 1) and a
// skipped pedigree left out.
TEST_F(FitReports, PedigreeOutlierRows) {
  build_study({.persons = unrelated("MFMFM")});
  const std::vector<double> q = {999.99, 1000.0, 3.0, 0.0, 50.0};
  const std::vector<int32_t> n = {2, 3, 4, 0, 1};
  sd.pedigree_summary(5).status = "SKIPPED";
  cfg.pedigree = 0;
  pedigree_test(q, n, 0.0);
  EXPECT_EQ(cfg.pedigree, 0) << "the report leaves the pedigree cursor alone";
  const std::string normal = output();
  const FixedText<8> ped1("PED1");
  const FixedText<8> ped2("PED2");
  EXPECT_NE(normal.find(fmt::format("(1X,A,3X,I6,7X,F9.2,7X,F8.5)", {ped1.view(), int64_t{2}, 999.99, 0.0})),
            std::string::npos)
      << normal;
  EXPECT_NE(normal.find(fmt::format("(1X,A,3X,I6,5X,G11.4,7X,F8.5)", {ped2.view(), int64_t{3}, 1000.0, 0.0})),
            std::string::npos)
      << normal;
  EXPECT_EQ(normal.find(" PED3 "), std::string::npos);  // p 0.56
  EXPECT_EQ(normal.find(" PED5 "), std::string::npos);
  // Three deviates: the small-sample warning; two of them below 1e-10.
  EXPECT_NE(normal.find("ZERO OR ONE."), std::string::npos);
  EXPECT_EQ(normal.find(" PED4 "), std::string::npos);

  TearDown();
  SetUp();
  build_study({.persons = unrelated("MFMFM")});
  cfg.multivariate_normal = 0;
  cfg.pedigree_cut_point = 1.0;
  pedigree_test(q, n, 4.0);
  const double p3 = 1.0 - prob_dists::fdist(4, 4.0, 3.0 / 4.0);
  const FixedText<8> ped3("PED3");
  EXPECT_NE(output().find(fmt::format("(1X,A,3X,I6,7X,F9.2,7X,F8.5)", {ped3.view(), int64_t{4}, 3.0, p3})),
            std::string::npos)
      << output();
  EXPECT_EQ(output().find(" PED4 "), std::string::npos) << output();  // no value

  TearDown();
  SetUp();
  build_study({.persons = unrelated("MF")});
  cfg.pedigree_cut_point = 0.0;
  pedigree_test(std::vector<double>{10.0, 10.0}, std::vector<int32_t>{1, 1}, 0.0);
  EXPECT_EQ(output().find(" PED1 "), std::string::npos);
  EXPECT_NE(output().find(" EDF TESTS OF OVERALL FIT"), std::string::npos);
}

// Pedigrees that contribute nothing to the likelihood (no measured value, as persons of a PLINK
// study without a phenotype, each a pedigree of their own) take no part in the goodness-of-fit
// tests: 40 pedigrees of two values whose quadratic forms q = -2 ln u give the p-values u of R's
// reference deviates (the chi-square tail of two degrees of freedom is exp(-q/2)), each followed by
// a pedigree without a value until 30 of those are placed, give R's D, W² and A² of the 40
// deviates, and none of the 30 is listed with the cut-off 1.
TEST_F(FitReports, PedigreesWithoutValuesTakeNoPartInTheTests) {
  const auto ref = edf_reference();
  const std::vector<double>& u = ref.at("deviates");
  std::vector<double> q;
  std::vector<int32_t> n;
  std::string sexes;
  for (std::size_t k = 0; k < u.size(); ++k) {
    q.push_back(-2.0 * std::log(u[k]));
    n.push_back(2);
    sexes += 'M';
    if (k < 30) {
      q.push_back(0.0);
      n.push_back(0);
      sexes += 'F';
    }
  }
  build_study({.persons = unrelated(sexes)});
  cfg.multivariate_normal = 1;
  cfg.pedigree_cut_point = 1.0;
  pedigree_test(q, n, 0.0);
  const std::string report = output();
  for (std::size_t k = 0; k < q.size(); ++k) {
    const FixedText<8> name("PED" + std::to_string(k + 1));
    EXPECT_EQ(report.find(" " + std::string(name.view()) + "   ") != std::string::npos, n[k] > 0) << name.view();
  }
  const auto value = [&](const std::string& row, double x) {
    return row + field_text::fixed_or_exponent_text(x, 8, 3);
  };
  EXPECT_NE(report.find(value("\n ANDERSON-DARLING   ", ref.at("A2")[0])), std::string::npos) << report;
  EXPECT_NE(report.find(value("\n CRAMER-VON MISES   ", ref.at("W2")[0])), std::string::npos) << report;
  EXPECT_NE(report.find(value("\n       D            ", ref.at("D")[0])), std::string::npos) << report;
  EXPECT_EQ(report.find("ZERO OR ONE."), std::string::npos) << report;
  const auto at_most = [&](double alpha) {
    return static_cast<int64_t>(std::count_if(u.begin(), u.end(), [alpha](double z) { return z <= alpha; }));
  };
  EXPECT_NE(report.find(fmt::format("(1X,F5.2,I9)", {0.10, at_most(0.10)})), std::string::npos) << report;
}

struct PersonReference {
  double q = 0.0;
  int32_t df = 0;
  std::vector<std::string> cells;  // predicted variance per trait, "." when unused
};

// The person residuals of every pedigree (most with probands) against numpy's conditional normal;
// the probands are never listed but their values are conditioned on.
TEST_F(FitReports, PersonResidualsEqualTheConditionalNormal) {
  std::map<std::string, std::map<std::string, PersonReference>> reference;  // case -> "pedigree person"
  for_each_keyed_line(estimates("person_residual_reference.txt"), [&](const std::string& name, std::istream& in) {
    std::string pedigree, person;
    PersonReference r;
    in >> pedigree >> person >> r.q >> r.df;
    for (std::string w; in >> w;) r.cells.push_back(w);
    reference[name][pedigree + " " + person] = r;
  });
  for (const std::string name : {"one_trait_probands", "two_traits_probands"}) {
    SCOPED_TRACE(name);
    reset_constants();
    cfg.verbose = 0;
    load_likelihood_persons();
    const ParameterVector parameters = configure_likelihood_case(likelihood_cases().at(name));
    const ScoringModel model = make_scoring_model(cfg);
    FisherWorkspace work;
    std::size_t compared = 0;
    for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
      const PedigreeView view = make_pedigree_view(p);
      static_cast<void>(compute_fisher_likelihood(model, view, parameters, work));
      const FArray<double, 2> swept = work.omega;
      for (const PersonResidual& r : person_residuals(model, view, parameters.par, work)) {
        const std::string key = sd.pedigree_summary(p).name.str() + " " + sd.person(r.person).name.str();
        SCOPED_TRACE(key);
        const auto found = reference[name].find(key);
        ASSERT_NE(found, reference[name].end());
        const PersonReference& ref = found->second;
        ++compared;
        EXPECT_NEAR(r.quadratic_form, ref.q, 1e-10 * (1.0 + ref.q));
        EXPECT_EQ(r.degrees_of_freedom, ref.df);
        for (int32_t t = 0; t < model.traits; ++t) {
          const std::string& predicted = ref.cells[2 * static_cast<std::size_t>(t)];
          ASSERT_EQ(r.measured[static_cast<std::size_t>(t)], predicted != ".") << t;
          if (predicted == ".") continue;
          EXPECT_NEAR(r.predicted[static_cast<std::size_t>(t)], std::stod(predicted), 1e-10 * std::abs(std::stod(predicted)));
          const double variance = std::stod(ref.cells[2 * static_cast<std::size_t>(t) + 1]);
          EXPECT_NEAR(r.variance[static_cast<std::size_t>(t)], variance, 1e-10 * variance);
        }
      }
      // omega is left as the evaluation swept it.
      for (int64_t j = 1; j <= swept.size(2); ++j)
        for (int64_t i = 1; i <= j; ++i) EXPECT_NEAR(work.omega(i, j), swept(i, j), 1e-9 * (1.0 + std::abs(swept(i, j))));
    }
    EXPECT_EQ(compared, reference[name].size());
  }
}

// A family of three, the son far above his parents, under the t model with ν: the engine's
// evaluation of it at `parameters` (the swept omega, left in `work`) and its person residuals.
std::vector<PersonResidual> outlying_son(double nu, ParameterVector& parameters, FisherWorkspace& work) {
  build_study({.variables = {{"HEIGHT"}},
               .persons = {{"F1", "dad", "0", "0", "M", "", {}, {10.0}},
                           {"F1", "mom", "0", "0", "F", "", {}, {11.0}},
                           {"F1", "kid", "dad", "mom", "M", "", {}, {30.0}}},
               .stage = Stage::Ordered,
               .traits = {{1, {{"GRAND"}}}}});
  set_covariance_classes({{"ADDITIVE", 1}, {"ENVIRONMENTAL", 1}});
  parameters = set_par({11.0, 1.0, 1.0, nu});
  cfg.multivariate_normal = 0;
  const ScoringModel model = make_scoring_model(cfg);
  static_cast<void>(compute_fisher_likelihood(model, make_pedigree_view(1), parameters, work));
  return person_residuals(model, make_pedigree_view(1), parameters.par, work);
}

// The printed rows: one measured trait gives 1 degree of freedom; ν = 3 prints √3 times the
// conditional standard deviation and ν = 2 " -- "; the introduction only when asked for.
TEST_F(FitReports, PersonRowsUnderTheTModel) {
  FisherWorkspace work;
  ParameterVector parameters;
  const PersonResidual kid = outlying_son(3.0, parameters, work)[2];
  ASSERT_EQ(kid.degrees_of_freedom, 1);
  EXPECT_NEAR(kid.quadratic_form, std::pow(30.0 - kid.predicted[0], 2) / kid.variance[0], 1e-12 * kid.quadratic_form);
  residual(make_scoring_model(cfg), make_pedigree_view(1), parameters.par, work, true);
  const std::string sd3 = fmt::format("(G11.4)", {std::sqrt(3.0 * kid.variance[0])});
  EXPECT_NE(output().find("                POSSIBLE OUTLIER INDIVIDUALS"), std::string::npos);
  EXPECT_NE(output().find(" F1          kid   "), std::string::npos) << output();
  EXPECT_NE(output().find(sd3), std::string::npos) << output();

  TearDown();
  SetUp();
  static_cast<void>(outlying_son(2.0, parameters, work));
  residual(make_scoring_model(cfg), make_pedigree_view(1), parameters.par, work, false);
  EXPECT_EQ(output().find("POSSIBLE OUTLIER INDIVIDUALS"), std::string::npos);
  const FixedText<8> height("HEIGHT");
  const std::string row = fmt::format("(1X,A,3X,G11.4,3X,G11.4,9X,A)", {height.view(), 30.0, 0.0, " -- "});
  EXPECT_NE(output().find(row.substr(0, 23)), std::string::npos) << output();
  EXPECT_NE(output().find("          --"), std::string::npos) << output();
}

}  // namespace
