// Base-set pairwise interaction analysis of the SNP association option: every pair of a base
// predictor with a partner (the other base predictors, or every candidate predictor) is tested for
// a two-way interaction by comparing the fit on (1, base, partner) with the fit that adds their
// product; the most significant pairs are refitted and listed, then the Bonferroni lines count
// the marginal and interaction tests together. The stage ends the option.
#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/alloc.h"
#include "host/core/constants.h"
#include "host/core/linear_algebra.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "host/core/tools.h"
#include "options/marker_scan/marker_scan_base_set.h"
#include "options/marker_scan/marker_scan_marginal.h"
#include "options/marker_scan/marker_scan_messages.h"
#include "options/marker_scan/marker_scan_stages.h"
#include "probability/prob_dists.h"
#include "support/predictor_tests.h"
#include "support/predictors.h"
#include "support/regression.h"
#include "support/report_cells.h"

namespace parlix::marker_scan_option {

namespace {

using analysis_support::fetch_predictor_names;
using analysis_support::log_cell;
using analysis_support::NumberCell;
using analysis_support::sentence_text;
using analysis_support::value_cell;

constexpr std::string_view heading_lines[3] = {
    "   BASE          MOST SIGNIFICANT    LIKELIHOOD   INTERACTION    INTERCEPT      FIRST        SECOND ",
    " PREDICTOR         INTERACTING          RATIO       ESTIMATE      ESTIMATE      SLOPE        SLOPE  ",
    "   NAME             PREDICTORS         P-VALUE                                 ESTIMATE     ESTIMATE"};

void warn_dominance_fixed() {
  warn({msg::cat(msg::warning_head, "SINCE NO MARGINAL ANALYSIS WAS PERFORMED,"),
        " THE SNP DOMINANCE MODEL WAS FIXED AT CODOMINANT."});
}

// Every predictor is fetched under the one dominance model of the control file when no
// marginal analysis chose a model per predictor; "best of three" becomes codominant.
void fix_dominance_models(MarkerScanRun& run) {
  int32_t model = cfg.snp_dominance_model;
  if (model == 3) {
    warn_dominance_fixed();
    model = 0;
  }
  run.snp_model.allocate(run.candidate_predictor_count);
  run.snp_model.fill(model);
}

void write_headings(const MarkerScanRun& run, BaseSetKind kind, bool within, int32_t size) {
  const std::string_view regression = run.linear_model == 1 ? "ORDINARY" : "LOGISTIC";
  msg::write(msg::Route::SummaryOnly,
             {" ", msg::cat("            ", regression, " REGRESSION: TWO-WAY BASE INTERACTION ANALYSIS")});
  msg::write(msg::Route::SummaryOnly,
             {within ? "            ALL PAIR-WISE INTERACTIONS WITHIN A BASE SET OF PREDICTORS"
                     : "            ALL PAIR-WISE INTERACTIONS OF A BASE SET AGAINST ALL PREDICTORS"});
  const std::string n = msg::int_text(kind == BaseSetKind::marginal ? size - 1 : size, "(I8)");
  std::string line;
  switch (kind) {
    case BaseSetKind::user_named:
      line = msg::cat("            THE BASE SET IS ", n, " USER-SPECIFIED PREDICTORS");
      break;
    case BaseSetKind::lasso:
      line = msg::cat("            THE BASE SET IS THE TOP ", n, " PREDICTORS FROM LASSO ANALYSIS");
      break;
    case BaseSetKind::marginal:
      line = msg::cat("            THE BASE SET IS THE TOP ", n, " PREDICTORS FROM MARGINAL ANALYSIS");
      break;
  }
  msg::write(msg::Route::SummaryOnly, {line}, "((A))");
  msg::write(msg::Route::SummaryOnly, {heading_lines[0], heading_lines[1], heading_lines[2]});
}

void write_bonferroni_lines(double total) {
  if (!(total > 0.0)) return;
  FixedText<16> count;
  fmt::write_internal("(F16.0)", {total}, count);
  count(16) = ' ';
  std::string count_text(count.trim());
  count_text.erase(0, count_text.find_first_not_of(' '));
  const NumberCell threshold = value_cell(1.0 / (20.0 * total));
  const NumberCell log_threshold = log_cell(std::log10(20.0 * total));
  msg::write(msg::Route::SummaryOnly,
             {" ", msg::cat("   P-VALUES HAVE BEEN CALCULATED FOR ", count_text, " MARGINAL AND INTERACTION TESTS."),
              msg::cat("   THUS, THE BONFERRONI SIGNIFICANCE THRESHOLD IS ", sentence_text(threshold), ","),
              msg::cat("   WHICH ON THE -LOG10 SCALE IS ", sentence_text(log_threshold), "."), " "});
}

// The tests and listings of one analysis, on the call's working arrays: x holds the columns
// (1, base, partner, product) over all persons, the base and the partner measured from their means
// in units of their spreads (support/predictor_frame.h) and the product that of the measured
// values. The design spans what the product of the values as read spans with the two predictors
// and the intercept, so the interaction's test and estimate are the same, but it does not depend
// on where the predictors' origins lie: AGE written + 1E+8 would leave the product 1E+8 times the
// partner but for the variation of AGE, and the fits could not tell the two apart. The estimates
// of a row are taken back to the predictors as read.
class PairwiseAnalysis {
 public:
  PairwiseAnalysis(rng_draws::WichmannHill& stream, MarkerScanRun& run, bool within, int32_t size, int32_t listed)
      : stream_(stream), run_(run), within_(within), size_(size), listed_(listed), people_(cfg.people) {}

  // Sizes and allocates the working arrays; false after the out-of-memory report.
  bool allocate() {
    const int64_t n = size_;
    test_count_ = within_ ? n * (n + 1) / 2 : run_.candidate_predictor_count;
    listed_count_ = within_ ? std::min<int64_t>(listed_, n * (n - 1) / 2)
                            : std::min<int64_t>(listed_, run_.candidate_predictor_count);
    listed_count_ = std::max<int64_t>(listed_count_, 0);
    constexpr std::string_view words = "BASE INTERACTION";
    // The sort key holds 32-bit positions: a larger triangle is refused like one that does not fit.
    if (test_count_ > std::numeric_limits<int32_t>::max()) {
      report_out_of_memory(words, true);
      return false;
    }
    const bool ok = allocate_or_report(run_.estimate, words, true, 4) &&
                    allocate_or_report(run_.permutation_interaction, words, true, test_count_) &&
                    allocate_or_report(run_.sort_criterion, words, true, test_count_) &&
                    allocate_or_report(run_.residual, words, true, people_) &&
                    allocate_or_report(run_.z, words, true, people_) &&
                    allocate_or_report(run_.w, words, true, people_) &&
                    allocate_or_report(run_.x, words, true, people_, 4) &&
                    (within_ || allocate_or_report(run_.second_predictor_name, words, true, listed_count_));
    if (!ok) return false;
    run_.sort_criterion.fill(1.0);
    for (int32_t i = 1; i <= people_; ++i) run_.x(i, 1) = 1.0;
    centred_y_.resize(static_cast<std::size_t>(people_));
    yy_ = 0.0;
    for (int32_t i = 1; i <= people_; ++i) {
      const double c = run_.y(i) - run_.trait_mean;
      centred_y_[static_cast<std::size_t>(i - 1)] = c;
      yy_ += c * c;
    }
    run_.interaction_test_count = 0.0;
    three_.size_for(3);
    four_.size_for(4);
    return true;
  }

  void run_tests() {
    const auto predictors = static_cast<std::size_t>(run_.candidate_predictor_count) + 1;
    left_out_.assign(static_cast<std::size_t>(size_) + 1, false);
    decided_.assign(predictors, false);
    untestable_.assign(predictors, false);
    base_predictor_.assign(predictors, false);
    for (int32_t v = 1; v <= size_; ++v)
      base_predictor_[static_cast<std::size_t>(run_.permutation_base_predictor(v))] = true;
    for (int32_t v = 1; v <= size_; ++v) {
      const int32_t base = run_.permutation_base_predictor(v);
      if (base == 1 || excluded_snp(run_, base)) continue;
      if (!testable(base)) {
        left_out_[static_cast<std::size_t>(v)] = true;
        continue;
      }
      fetch(base, run_.z.data());
      if (!fit_base()) {
        warn_failed_start(run_.predictor_name_baseset(v));
        continue;
      }
      if (within_) {
        run_.sort_criterion(tools::locate_vector_index(v, v)) = 1.0;
        for (int32_t c = 1; c < v; ++c) {
          const int64_t position = tools::locate_vector_index(v, c);
          const int32_t partner = run_.permutation_base_predictor(c);
          run_.sort_criterion(position) = untested_partner(c) ? 1.0 : test_pair(partner);
        }
      } else {
        run_.sort_criterion(1) = 1.0;
        for (int32_t partner = 2; partner <= run_.candidate_predictor_count; ++partner)
          run_.sort_criterion(partner) = untested_against_all(base, partner) ? 1.0 : test_fetched_pair();
        list_against_all(run_.predictor_name_baseset(v));
      }
    }
    if (within_) list_within();
  }

 private:
  void fetch(int32_t predictor, double* out) {
    int32_t count = 0;
    const auto n = static_cast<std::size_t>(people_);
    analysis_support::fetch_predictor_values(stream_, predictor, association_trait, run_.snp_model(predictor),
                                             run_.only_observed, run_.y, count, {run_.w.data(), n}, {out, n});
  }

  // Base predictor c of the base set takes no part in a pair: the grand mean, a SNP that is no
  // predictor, or a predictor left out because the data cannot test it.
  bool untested_partner(int32_t c) const {
    const int32_t partner = run_.permutation_base_predictor(c);
    return partner == 1 || excluded_snp(run_, partner) || left_out_[static_cast<std::size_t>(c)];
  }

  // Against all predictors: the partner is the base predictor itself, a SNP that is no predictor,
  // or a predictor that the data cannot test. Such a pair has no test, no count and no row.
  // Otherwise the partner's values stand in column 3.
  bool untested_against_all(int32_t base, int32_t partner) {
    if (partner == base || excluded_snp(run_, partner) || !testable(partner)) return true;
    fetch(partner, run_.x.ptr(1, 3));
    return false;
  }

  // Whether the data can test the predictor, as the marginal tests decided it on its values as
  // read, or, when they did not run, as the same decision makes it here (once per predictor). The
  // fill-ins of missing genotypes and a transform's rescaling are no variation of the data: a
  // predictor whose persons with a value form one class (a SNP whose typed persons are all
  // heterozygous, a standardized covariate whose values differ by rounding alone) leaves no pair
  // testable. It is left out, and named once in the output file with the reason, as a base
  // predictor when it is one.
  bool testable(int32_t predictor) {
    const auto p = static_cast<std::size_t>(predictor);
    if (decided_[p]) return !untestable_[p];
    decided_[p] = true;
    Untestable why = Untestable::none;
    if (run_.untestable.allocated()) {
      why = run_.untestable(predictor);
    } else {
      // Fetched into the response and residual vectors, which no fit holds at this point.
      const auto n = static_cast<std::size_t>(people_);
      int32_t count = 0;
      why = data_testability(stream_, run_, predictor, run_.snp_model(predictor), {run_.w.data(), n},
                             {run_.residual.data(), n}, count);
    }
    untestable_[p] = data_cannot_test(why);
    if (untestable_[p]) warn_untestable(predictor, base_predictor_[p], why);
    return !untestable_[p];
  }

  // z and column 2 := the base predictor's values in the frame; a and b := its one-predictor fit.
  // False when the logistic fit fails.
  bool start_fit(int32_t base) {
    fetch(base, run_.z.data());
    return fit_base();
  }

  // The base predictor's values in z are taken into the frame; a and b := their one-predictor fit,
  // and column 2 takes them.
  bool fit_base() {
    base_measure_ = analysis_support::column_measure({run_.z.data(), static_cast<std::size_t>(people_)});
    for (int32_t i = 1; i <= people_; ++i) run_.z(i) = base_measure_.in_frame(run_.z(i));
    double unused = 0.0;
    double se = 0.0;
    if (run_.linear_model == 1) {
      a_ = run_.trait_mean;
      analysis_support::simple_linear_regression(people_, run_.z, run_.y, a_, unused, b_, se);
    } else {
      a_ = run_.trait_log_odds;
      int32_t error = 0;
      analysis_support::simple_logistic_regression(people_, run_.z, run_.y, a_, unused, b_, se, error);
      if (error != 0) return false;
    }
    std::copy_n(run_.z.data(), people_, run_.x.ptr(1, 2));
    return true;
  }

  // Column 3 := the partner's values, column 4 := the product, estimate := (a, b, 0, 0).
  void set_partner(int32_t partner) {
    fetch(partner, run_.x.ptr(1, 3));
    set_product();
  }

  // The partner's values in column 3 are measured and taken into the frame; column 4 := the
  // product of columns 2 and 3, estimate := (a, b, 0, 0).
  void set_product() {
    measure_partner();
    for (int32_t i = 1; i <= people_; ++i) {
      run_.x(i, 3) = partner_measure_.in_frame(run_.x(i, 3));
      run_.x(i, 4) = run_.x(i, 2) * run_.x(i, 3);
    }
    run_.estimate(1) = a_;
    run_.estimate(2) = b_;
    run_.estimate(3) = 0.0;
    run_.estimate(4) = 0.0;
  }

  // The fit's design: the leading columns of x.
  FMatrixView<const double> design(int32_t columns) const { return {run_.x.data(), people_, columns}; }

  // The work arrays of the fits on three and on four columns.
  analysis_support::RegressionWorkspace& work(int32_t columns) { return columns == 3 ? three_ : four_; }

  // The interaction p-value of the pair (base in column 2, partner), or 1 when no test result
  // came out; a result counts as an interaction test.
  double test_pair(int32_t partner) {
    fetch(partner, run_.x.ptr(1, 3));
    return test_fetched_pair();
  }

  // The same for the partner whose values stand in column 3.
  double test_fetched_pair() {
    if (run_.linear_model == 1) return linear_test();
    set_product();
    return logistic_test();
  }

  void measure_partner() {
    partner_measure_ = analysis_support::column_measure({run_.x.ptr(1, 3), static_cast<std::size_t>(people_)});
  }

  // The F test of the product from the normal equations of the design in the frame, gathered in
  // the pass over the persons that takes the partner into the frame and forms the product (as
  // set_product does): the residual sums of squares of the fits on the first three and on all four
  // columns are y'y - b'x'y with the trait centred at its mean (the intercept absorbs the shift). A
  // fit whose equations cannot be solved leaves no test.
  double linear_test() {
    if (people_ <= 4) return 1.0;
    measure_partner();
    double xx[4][4] = {};
    double xy[4] = {};
    for (int32_t i = 1; i <= people_; ++i) {
      const double partner = partner_measure_.in_frame(run_.x(i, 3));
      const double v[4] = {1.0, run_.x(i, 2), partner, run_.x(i, 2) * partner};
      run_.x(i, 3) = v[2];
      run_.x(i, 4) = v[3];
      const double c = centred_y_[static_cast<std::size_t>(i - 1)];
      for (int k = 0; k < 4; ++k) {
        xy[k] += v[k] * c;
        for (int l = 0; l <= k; ++l) xx[k][l] += v[k] * v[l];
      }
    }
    double rss0 = 0.0;
    double rss1 = 0.0;
    if (!normal_rss(3, xx, xy, yy_, rss0) || !normal_rss(4, xx, xy, yy_, rss1)) return 1.0;
    run_.interaction_test_count += 1.0;
    if (!(rss1 > 0.0)) return rss0 > rss1 ? 0.0 : 1.0;
    const double f = (people_ - 4) * (rss0 - rss1) / rss1;
    return prob_dists::fdist_tail(1.0, people_ - 4, f);
  }

  // The residual sum of squares of the fit on the first k columns; false when the solve fails.
  bool normal_rss(int k, const double (&xx)[4][4], const double (&xy)[4], double yy, double& rss) {
    FArray<double, 2>& a = work(k).matrix;
    FArray<double, 1>& b = work(k).right;
    FArray<double, 1>& solution = work(k).solution;
    for (int r = 1; r <= k; ++r) {
      b(r) = xy[r - 1];
      for (int c = 1; c <= r; ++c) a(r, c) = xx[r - 1][c - 1];
    }
    int32_t error = 0;
    linear_algebra::symmetric_solve(a, b, solution, error);
    if (error != 0) return false;
    rss = yy;
    for (int r = 1; r <= k; ++r) rss -= solution(r) * b(r);
    return true;
  }

  double logistic_test() {
    double l0 = 0.0;
    int32_t error = 0;
    analysis_support::multiple_logistic_regression(design(3), run_.y, run_.estimate, run_.residual, l0, error,
                                                   work(3));
    if (error != 0) return 1.0;
    double statistic = 0.0;
    analysis_support::logistic_score_test(people_, 4, run_.x, run_.y, run_.estimate, statistic, error, work(4));
    if (error != 0) return 1.0;
    run_.interaction_test_count += 1.0;
    double p = prob_dists::chisquare_tail(statistic, 1);
    if (p < cfg.score_to_lrt_threshold) {
      double l1 = 0.0;
      analysis_support::multiple_logistic_regression(design(4), run_.y, run_.estimate, run_.residual, l1, error,
                                                     work(4));
      if (error == 0) p = prob_dists::chisquare_tail(2.0 * (l1 - l0), 1);
    }
    return p;
  }

  // The fit on all four columns from estimate = (a, b, 0, 0), its coefficients taken back to the
  // predictors as read; false when it fails.
  bool refit(int32_t partner) {
    set_partner(partner);
    double criterion = 0.0;
    int32_t error = 0;
    FArray<double, 1>& in_frame = refit_estimate_;
    if (run_.linear_model == 1) {
      analysis_support::multiple_linear_regression(design(4), run_.y, in_frame, run_.residual, criterion, error,
                                                   work(4));
    } else {
      for (int k = 1; k <= 4; ++k) in_frame(k) = run_.estimate(k);
      analysis_support::multiple_logistic_regression(design(4), run_.y, in_frame, run_.residual, criterion, error,
                                                     work(4));
    }
    if (error != 0) return false;
    analysis_support::interaction_from_frame(base_measure_, partner_measure_, in_frame, run_.estimate);
    return true;
  }

  void write_row(const FixedText<16>& base_name, const FixedText<16>& partner_name, double pvalue) {
    const NumberCell cells[5] = {value_cell(pvalue), value_cell(run_.estimate(4)), value_cell(run_.estimate(1)),
                                 value_cell(run_.estimate(2)), value_cell(run_.estimate(3))};
    msg::write(msg::Route::SummaryOnly,
               {base_name.view(), partner_name.view(), cells[0].view(), cells[1].view(), cells[2].view(),
                cells[3].view(), cells[4].view()},
               "(1X,A,2X,A,5(2X,A))");
  }

  void sort_and_open_list() {
    tools::key_sort_reals(run_.sort_criterion, run_.permutation_interaction);
    msg::write(msg::Route::SummaryOnly, std::span<const fmt::Item>{}, "(A)");
  }

  // The best partners of the base predictor whose values stand in column 2.
  void list_against_all(const FixedText<16>& base_name) {
    sort_and_open_list();
    fetch_predictor_names(static_cast<int32_t>(listed_count_), association_trait, run_.second_predictor_name,
                          run_.permutation_interaction);
    for (int32_t i = 1; i <= listed_count_; ++i) {
      const int32_t partner = run_.permutation_interaction(i);
      if (excluded_snp(run_, partner) || untestable_[static_cast<std::size_t>(partner)]) continue;
      if (refit(partner)) write_row(base_name, run_.second_predictor_name(i), run_.sort_criterion(partner));
    }
  }

  // The best pairs within the base set, each refitted from its base predictor's start fit.
  void list_within() {
    sort_and_open_list();
    for (int32_t i = 1; i <= people_; ++i) run_.x(i, 1) = 1.0;
    for (int64_t k = 1; k <= listed_count_; ++k) {
      const int32_t position = run_.permutation_interaction(k);
      int32_t i = 0;
      int32_t j = 0;
      tools::locate_matrix_indices(position, i, j);
      if (untested_partner(i) || untested_partner(j)) continue;
      const int32_t partner = run_.permutation_base_predictor(j);
      if (!start_fit(run_.permutation_base_predictor(i)) || !refit(partner)) continue;
      write_row(run_.predictor_name_baseset(i), run_.predictor_name_baseset(j), run_.sort_criterion(position));
    }
  }

  void warn_untestable(int32_t predictor, bool base, Untestable why) const {
    FArray<FixedText<16>, 1> name(1);
    FArray<int32_t, 1> list(1);
    list(1) = predictor;
    fetch_predictor_names(1, association_trait, name, list);
    warn({msg::cat(msg::warning_head, base ? "THE BASE PREDICTOR NAMED " : "THE PREDICTOR NAMED ", name(1).trim()),
          msg::cat(" ", untestable_reason(why, predictor > run_.non_snp_predictor_count)),
          " NO INTERACTION WITH IT CAN BE TESTED. THIS PREDICTOR WAS SKIPPED."});
  }

  static void warn_failed_start(const FixedText<16>& name) {
    warn({msg::cat(msg::warning_head, "THE REQUESTED BASE PREDICTOR NAMED ", name.trim()),
          " FAILED SINGLE PREDICTOR REGRESSION. THIS PREDICTOR WAS SKIPPED."});
  }

  rng_draws::WichmannHill& stream_;
  MarkerScanRun& run_;
  bool within_;
  int32_t size_;
  int32_t listed_;  // the pairs listed at most (the partners of each base predictor)
  int32_t people_;
  int64_t test_count_ = 0;
  int64_t listed_count_ = 0;
  std::vector<bool> left_out_;  // by base-set entry: the data cannot test the predictor
  // By predictor number: testability decided; the data cannot test it (and it was named); in the
  // base set.
  std::vector<bool> decided_;
  std::vector<bool> untestable_;
  std::vector<bool> base_predictor_;
  double a_ = 0.0;  // intercept and slope of the base predictor's one-predictor fit, in the frame
  double b_ = 0.0;
  analysis_support::Measure base_measure_;  // the frames of the base predictor and the partner
  analysis_support::Measure partner_measure_;
  FArray<double, 1> refit_estimate_{4};  // a refit's coefficients in the frame
  std::vector<double> centred_y_;        // the trait less its mean, and the sum of its squares
  double yy_ = 0.0;
  // Work arrays of every fit on three and on four columns, sized once for the analysis.
  analysis_support::RegressionWorkspace three_;
  analysis_support::RegressionWorkspace four_;
};

}  // namespace

void run_pairwise_interaction_analysis(rng_draws::WichmannHill& stream, MarkerScanRun& run, int32_t listed) {
  const BaseSetKind kind = base_set_kind();
  const bool within = cfg.interaction_analysis == "BASEBASE";
  if (cfg.do_marginal_analysis != 1) fix_dominance_models(run);
  const int32_t size = build_base_set(run, kind);
  if (size == 0) {
    msg::write(msg::Route::StandardAndSummary,
               {msg::cat(msg::warning_head, "NONE OF THE REQUESTED BASE PREDICTORS WERE FOUND."),
                " THERE ARE NO INTERACTION RESULTS TO REPORT.", " "});
  }
  write_headings(run, kind, within, size);
  PairwiseAnalysis analysis(stream, run, within, size, listed);
  if (!analysis.allocate()) {
    sd.run_status.stop_program = 1;
    return;
  }
  analysis.run_tests();
  write_bonferroni_lines(run.marginal_test_count + run.interaction_test_count);
  msg::write(msg::Route::ScreenIfVerbose, {" PAIR-WISE INTERACTION ANALYSIS COMPLETE."});
  sd.run_status.finished_program = 1;
}

}  // namespace parlix::marker_scan_option
