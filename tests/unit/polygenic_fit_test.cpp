// The polygenic fit on the simulated families of tests/data/polygenic (written by
// tests/peers/simulate_pedigree_traits.py): the study is read through the driver's own steps and
// fitted by estimate_polygenic_qtl; the log-likelihood, the estimates and their standard errors are
// compared with base R's optim on the same model (tests/peers/polygenic_fit.R, which wrote
// polygenic_fit_reference.txt), and with GEMMA's null model (tests/peers/polygenic_gemma.py, which
// wrote gemma_reference.txt). R's log-likelihood carries the term −(n/2) ln 2π that ours leaves
// out. R's mean model is b0 + b·sex (sex +1 male, −1 female), ours GRAND, FEMALE, MALE with
// FEMALE + MALE = 0, so GRAND = b0, MALE = b and FEMALE = −b. Two-trait fits of simulated null
// studies reach the maximum of an independent maximiser (tests/peers/multitrait_maximum.py).
#include "model/estimate_polygenic_qtl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../support/control_file_study.h"
#include "../support/option_rules_installed.h"
#include "../support/run_files.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "model/fit_spec.h"
#include "model/mouse.h"
#include "model/optimize.h"
#include "support/two_start_fit.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::testing_support;

namespace {

struct Reference {
  double n = 0.0;
  double loglik = 0.0;
  std::vector<double> estimates;
  std::vector<double> se;
};

const std::map<std::string, Reference>& references() {
  static const std::map<std::string, Reference> r = [] {
    std::map<std::string, Reference> out;
    for_each_keyed_line(std::string(PARLIX_TEST_DATA) + "/polygenic/polygenic_fit_reference.txt",
                        [&out](const std::string& fit, std::istream& fields) {
                          std::string what;
                          fields >> what;
                          std::vector<double> v;
                          for (double x; fields >> x;) v.push_back(x);
                          Reference& ref = out[fit];
                          if (what == "n") ref.n = v.at(0);
                          if (what == "loglik") ref.loglik = v.at(0);
                          if (what == "estimates") ref.estimates = v;
                          if (what == "se") ref.se = v;
                        });
    return out;
  }();
  return r;
}

class PolygenicFit : public ControlFileStudy {
 protected:
  explicit PolygenicFit(std::string folder = std::string(PARLIX_TEST_DATA) + "/polygenic")
      : ControlFileStudy(std::move(folder)) {}

  // Fits the model of `spec` (the configuration's by default); false when the fit failed.
  bool fit(std::optional<fit_spec::FitSpec> spec = std::nullopt) {
    model_ = {};
    model_.strain = mouse::strain_records_for_model();
    result_ = estimate_polygenic_qtl_option::estimate_polygenic_qtl(spec.value_or(fit_spec::configured(cfg)), false,
                                                                     model_);
    EXPECT_EQ(result_.status, 0) << output();
    return result_.status == 0;
  }

  // The measured values of the fit.
  int64_t measured() const {
    int64_t n = 0;
    for (const int32_t d : model_.fit.degrees_of_freedom) n += d;
    return n;
  }

  // The fit's estimates and standard errors.
  const FArray<double, 1>& estimates() const { return model_.fit.estimates; }
  const FArray<double, 1>& errors() const { return model_.fit.standard_errors; }

  estimate_polygenic_qtl_option::PolygenicModel model_;
  optimize::FitResult result_;
};

// A start of the user's kind: the second start set for the model below is moved far off (every
// parameter three times its value).
estimate_polygenic_qtl_option::PolygenicModel* two_start_model = nullptr;
int32_t starts = 0;
void move_second_start() {
  if (++starts != 2) return;
  FArray<double, 1>& par = two_start_model->parameters.par;
  for (int64_t j = 1; j <= par.size(); ++j) par(j) *= 3.0;
}

double with_two_pi(double loglikelihood, double n) { return loglikelihood - 0.5 * n * std::log(2.0 * std::numbers::pi); }

// One trait: our parameters GRAND FEMALE MALE ADDITIVE ENVIRONMENTAL [ν] against R's b0 b Va Ve [ν].
TEST_F(PolygenicFit, OneTraitFitsEqualMaximumLikelihoodInR) {
  for (const std::string fit_name : {"one_trait", "bound", "t_model"}) {
    SCOPED_TRACE(fit_name);
    const Reference& ref = references().at(fit_name);
    ASSERT_NO_FATAL_FAILURE(read(fit_name));
    ASSERT_TRUE(fit());
    EXPECT_EQ(output().find("DID NOT CONVERGE"), std::string::npos) << output();
    ASSERT_EQ(static_cast<double>(measured()), ref.n);
    EXPECT_NEAR(with_two_pi(result_.loglikelihood, ref.n), ref.loglik, 1e-6);

    const bool t_model = fit_name == "t_model";
    ASSERT_EQ(model_.terms.parameters, t_model ? 6 : 5);
    ASSERT_EQ(estimates().size(), model_.terms.parameters);
    ASSERT_EQ(errors().size(), model_.terms.parameters);
    // The t parameter comes back with the fit.
    EXPECT_EQ(result_.t_parameter, t_model ? estimates()(6) : 0.0);
    std::vector<int32_t> ours = {1, 3, 4, 5};
    if (t_model) ours.push_back(6);
    for (std::size_t k = 0; k < ours.size(); ++k) {
      const int32_t j = ours[k];
      SCOPED_TRACE(j);
      if (ref.estimates[k] == 0.0) {
        // The additive variance at its bound: held there, marked so, with standard error 0 (the
        // reports show AT BOUND in its place), and so is the heritability it makes 0.
        EXPECT_EQ(estimates()(j), 0.0);
        EXPECT_EQ(errors()(j), 0.0);
        EXPECT_TRUE(result_.estimability.at_bound(j));
        EXPECT_NE(output().find(" Y3                    0.0000     AT BOUND\n"), std::string::npos) << output();
        continue;
      }
      EXPECT_NEAR(estimates()(j), ref.estimates[k], 1e-4 * std::abs(ref.estimates[k]));
      EXPECT_NEAR(errors()(j), ref.se[k], 1e-3 * ref.se[k]);
    }
    // FEMALE = −MALE, to the constraint's rounding, with the same standard error.
    EXPECT_NEAR(estimates()(2) + estimates()(3), 0.0, 1e-12 * std::abs(estimates()(3)));
    EXPECT_NEAR(errors()(2), errors()(3), 1e-12);
  }
}

TEST_F(PolygenicFit, TwoTraitLogLikelihoodEqualsR) {
  const Reference& ref = references().at("two_traits");
  ASSERT_NO_FATAL_FAILURE(read("two_traits"));
  ASSERT_TRUE(fit());
  EXPECT_EQ(output().find("DID NOT CONVERGE"), std::string::npos) << output();
  ASSERT_EQ(static_cast<double>(measured()), ref.n);
  // GRAND FEMALE MALE for each trait, then two loadings classes of three.
  EXPECT_EQ(model_.terms.parameters, 12);
  EXPECT_NEAR(with_two_pi(result_.loglikelihood, ref.n), ref.loglik, 1e-6);
}

// GEMMA centres the relatedness matrix before its fit, so its maximum (−3883.03) belongs to another
// model; numpy's maximum over the same inputs with the matrix as given is ours, and GEMMA's REML
// proportion of variance explained by K is close to our heritability A/(A + E).
TEST_F(PolygenicFit, GemmaSecondOpinion) {
  std::map<std::string, double> gemma;
  for_each_keyed_line(std::string(PARLIX_TEST_DATA) + "/polygenic/gemma_reference.txt",
                      [&gemma](const std::string& key, std::istream& in) { in >> gemma[key]; });
  ASSERT_NO_FATAL_FAILURE(read("one_trait"));
  ASSERT_TRUE(fit());
  ASSERT_EQ(static_cast<double>(measured()), gemma.at("persons"));
  EXPECT_NEAR(with_two_pi(result_.loglikelihood, gemma.at("persons")), gemma.at("mle_loglik_uncentred"), 1e-6);
  EXPECT_NEAR(estimates()(4) / (estimates()(4) + estimates()(5)), gemma.at("pve"), 0.02);
}

// 24 simulated two-trait null studies of 36 four-person families with their independent maxima
// (tests/peers/two_trait_null_studies.py), written once into a scratch folder with a control file
// studyNN.ctl each (both traits on GRAND and SEX, the classes ADDITIVE and ENVIRONMENTAL with two
// factors each); the folder goes when the program ends.
class NullStudies {
 public:
  NullStudies() : folder_(std::filesystem::path(::testing::TempDir()) / ("two_trait_studies_" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(folder_);
    const std::string simulate = "cd '" + folder_.string() + "' && /usr/bin/python3 '" + PARLIX_PEERS +
                                 "/two_trait_null_studies.py' --studies 24 --out . >peers.log 2>&1";
    if (std::system(simulate.c_str()) != 0) return;
    for_each_keyed_line((folder_ / "reference.txt").string(), [this](const std::string& name, std::istream& in) {
      std::string what;
      in >> what >> maxima_[name];
      std::ofstream(folder_ / (name + ".ctl"))
          << "VERBOSE = NO\nLOCUS_FILE = studies.def\nPEDIGREE_FILE = " << name
          << ".ped\nOUTPUT_FILE = run.out\nOPTION = 31\nTRAIT = Y1, GRAND, SEX\nTRAIT = Y2, GRAND, SEX\n";
    });
  }
  ~NullStudies() { std::filesystem::remove_all(folder_); }
  const std::filesystem::path& folder() const { return folder_; }
  const std::map<std::string, double>& maxima() const { return maxima_; }

 private:
  std::filesystem::path folder_;
  std::map<std::string, double> maxima_;
};

const NullStudies& null_studies() {
  static const NullStudies studies;
  return studies;
}

class TwoTraitNullStudies : public ControlFileStudy {
 protected:
  TwoTraitNullStudies() : ControlFileStudy(null_studies().folder().string()) {}
};

// Every fit converges within 1e-4 of the independent maximum, where fits once stopped tens of
// log-likelihood units below it on a third of such studies.
TEST_F(TwoTraitNullStudies, FitsReachTheIndependentMaximum) {
  ASSERT_EQ(null_studies().maxima().size(), 24u) << slurp((null_studies().folder() / "peers.log").string());
  for (const auto& [name, maximum] : null_studies().maxima()) {
    SCOPED_TRACE(name);
    ASSERT_NO_FATAL_FAILURE(read(name));
    fit_spec::FitSpec spec = fit_spec::configured(cfg);
    spec.report = fit_spec::FitReport::quiet;
    estimate_polygenic_qtl_option::PolygenicModel model;
    const optimize::FitResult fit = estimate_polygenic_qtl_option::estimate_polygenic_qtl(spec, false, model);
    ASSERT_EQ(fit.status, 0) << output();
    EXPECT_TRUE(fit.converged) << output();
    EXPECT_NEAR(fit.loglikelihood, maximum, 1e-4);
  }
}

// Two starts where the first wins (both searches held to 3 iterations, the second from far off):
// the fit kept is the first's, and so are the estimates in the parameter vector and initial_par
// and the per-pedigree log-likelihoods of the pedigree summary, which the second fit had
// overwritten.
TEST_F(PolygenicFit, FirstOfTwoStartsKeepsItsOwnValues) {
  ASSERT_NO_FATAL_FAILURE(read("one_trait"));
  fit_spec::FitSpec spec = fit_spec::configured(cfg);
  spec.maximum_iterations = 3;
  spec.report = fit_spec::FitReport::quiet;
  ASSERT_TRUE(fit(spec));
  const optimize::FitResult first = result_;

  model_ = {};
  two_start_model = &model_;
  starts = 0;
  model_.after_start = move_second_start;
  const optimize::FitResult kept = analysis_support::fit_from_two_starts(spec, model_, std::nullopt);
  two_start_model = nullptr;
  ASSERT_EQ(kept.status, 0) << output();
  ASSERT_EQ(starts, 2);
  EXPECT_EQ(kept.loglikelihood, first.loglikelihood);
  EXPECT_EQ(model_.fit.loglikelihood, first.loglikelihood);
  for (int64_t j = 1; j <= first.estimates.size(); ++j) {
    EXPECT_EQ(model_.parameters.par(j), first.estimates(j)) << j;
    EXPECT_EQ(model_.initial_par(j), first.estimates(j)) << j;
  }
  for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
    const double own = first.pedigree_loglikelihood[static_cast<std::size_t>(p - 1)];
    EXPECT_EQ(sd.pedigree_summary(p).loglikelihood, own) << p;
    EXPECT_EQ(sd.pedigree_summary(p).first_loglikelihood, own) << p;
  }
}

// The reports of the fit follow its FitSpec: the full report writes the estimate summary, the
// pedigree outlier test with its EDF tests and the person residual test (introduced once) to the
// output file; the estimates alone write the summary, to the summary file when asked; a quiet fit
// writes none of them. The configuration's echo gives the full report (1) or none (0). The
// heritability comes back with a fit that wrote it.
TEST_F(PolygenicFit, ReportsFollowTheSpec) {
  using fit_spec::FitReport;
  const std::vector<std::string> estimates_lines = {"                    SUMMARY FOR MEAN PARAMETERS",
                                                    "                    SUMMARY FOR VARIANCE COMPONENTS",
                                                    " TRAIT             HERITABILITY"};
  const std::vector<std::string> test_lines = {"                POSSIBLE OUTLIER PEDIGREES", " EDF TESTS OF OVERALL FIT",
                                               "                POSSIBLE OUTLIER INDIVIDUALS"};
  struct Case {
    std::string name;
    int32_t echo;
    std::optional<FitReport> report;  // none: the configuration's
    bool to_summary_file;
    bool estimates;  // the estimate summary is written
    bool tests;      // the outlier tests are written
  };
  for (const Case& c : std::vector<Case>{{"echo 1", 1, std::nullopt, false, true, true},
                                         {"echo 0", 0, std::nullopt, false, false, false},
                                         {"estimates", 0, FitReport::estimates, false, true, false},
                                         {"estimates to the summary file", 1, FitReport::estimates, true, true, false},
                                         {"quiet", 1, FitReport::quiet, false, false, false}}) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(read("one_trait"));
    cfg.echo = c.echo;
    fit_spec::FitSpec spec = fit_spec::configured(cfg);
    if (c.report) spec.report = *c.report;
    spec.report_to_summary_file = c.to_summary_file;
    ASSERT_TRUE(fit(spec));
    const std::string out = output();
    const std::string summary_file = summary();
    const std::string& estimates_file = c.to_summary_file ? summary_file : out;
    for (const std::string& line : estimates_lines)
      EXPECT_EQ(estimates_file.find(line) != std::string::npos, c.estimates) << line;
    if (c.to_summary_file) {
      EXPECT_EQ(out.find("SUMMARY FOR"), std::string::npos) << out;
    }
    for (const std::string& line : test_lines) EXPECT_EQ(out.find(line) != std::string::npos, c.tests) << line;
    EXPECT_EQ(out.find("POSSIBLE OUTLIER INDIVIDUALS"), out.rfind("POSSIBLE OUTLIER INDIVIDUALS"));
    if (c.estimates)
      EXPECT_DOUBLE_EQ(result_.heritability.value_or(-1.0), estimates()(4) / (estimates()(4) + estimates()(5)));
    else
      EXPECT_FALSE(result_.heritability);
  }
}

// The study of one_trait.ctl with a factor F whose level L1 every person has (L2 nobody): beside
// GRAND its one level cannot be told from the grand mean, so GRAND and both levels are not
// estimable, but GRAND + F_L1 is the intercept. The rest of the model is R's one_trait fit: the same
// maximum, and the same estimates and standard errors of the sex effect and of the variances.
std::string one_level_factor_study() {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(::testing::TempDir()) / "one_level_factor";
  fs::create_directories(dir);
  const std::string data = std::string(PARLIX_TEST_DATA) + "/polygenic/";
  std::string definition = slurp(data + "polygenic.def");
  definition.insert(definition.find("[VARIABLES]"), "[FACTORS]\nF 2\nL1\nL2\n");
  std::ofstream(dir / "polygenic.def") << definition;
  std::istringstream pedigree(slurp(data + "polygenic.ped"));
  std::ofstream out(dir / "polygenic.ped");
  for (std::string line; std::getline(pedigree, line);) {
    if (line.empty() || line[0] == '!') {
      out << line << "\n";
      continue;
    }
    // The factor's column follows the marker M1, the seventh field.
    std::istringstream fields(line);
    std::string field;
    for (int k = 1; fields >> field; ++k) out << (k > 1 ? " " : "") << field << (k == 7 ? " L1" : "");
    out << "\n";
  }
  std::string control = slurp(data + "one_trait.ctl");
  control.replace(control.find("Y1, GRAND, SEX"), 14, "Y1, GRAND, SEX, F");
  std::ofstream(dir / "one_trait.ctl") << control;
  return dir.string();
}

class OneLevelFactor : public PolygenicFit {
 protected:
  OneLevelFactor() : PolygenicFit(one_level_factor_study()) {}
};

TEST_F(OneLevelFactor, TheRestOfTheModelKeepsItsEstimatesAndErrors) {
  const Reference& ref = references().at("one_trait");
  ASSERT_NO_FATAL_FAILURE(read("one_trait"));
  ASSERT_TRUE(fit());
  EXPECT_NEAR(with_two_pi(result_.loglikelihood, ref.n), ref.loglik, 1e-6);
  // GRAND FEMALE MALE F_L1 F_L2 ADDITIVE ENVIRONMENTAL, against R's b0 b Va Ve.
  ASSERT_EQ(model_.terms.parameters, 7);
  const scoring_engine::Estimability& estimability = result_.estimability;
  for (const int32_t j : {1, 4, 5}) {
    EXPECT_FALSE(estimability.estimable(j)) << j;
    EXPECT_EQ(errors()(j), 0.0) << j;
  }
  FArray<double, 1> intercept(7);
  intercept(1) = intercept(4) = 1.0;
  EXPECT_TRUE(estimability.estimable(intercept));
  EXPECT_NEAR(estimates()(1) + estimates()(4), ref.estimates[0], 1e-4 * ref.estimates[0]);
  const std::vector<std::pair<int32_t, std::size_t>> ours_and_r = {{3, 1}, {6, 2}, {7, 3}};
  for (const auto& [j, k] : ours_and_r) {
    SCOPED_TRACE(j);
    EXPECT_TRUE(estimability.estimable(j));
    EXPECT_NEAR(estimates()(j), ref.estimates[k], 1e-4 * std::abs(ref.estimates[k]));
    EXPECT_NEAR(errors()(j), ref.se[k], 1e-3 * ref.se[k]);
  }
  // The output file names the three, and the summary shows them without a number.
  const std::string out = output();
  for (const std::string name : {"GRAND MEAN OF Y1", "F_L1 OF Y1", "F_L2 OF Y1"})
    EXPECT_NE(out.find(name), std::string::npos) << name << "\n" << out;
  EXPECT_NE(out.find(" Y1                    4        F_L1             NOT ESTIMABLE\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("NaN"), std::string::npos) << out;
}

}  // namespace
