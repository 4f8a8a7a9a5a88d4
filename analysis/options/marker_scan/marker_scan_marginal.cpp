// Marginal tests of the SNP association option: every candidate predictor alone against the
// trait, under the dominance models asked for, keeping the smallest p-value; then the ranking with
// the grand mean first and the count of tests made.
#include "options/marker_scan/marker_scan_marginal.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <span>
#include <string_view>
#include <vector>

#include "host/core/alloc.h"
#include "host/core/constants.h"
#include "host/core/messages.h"
#include "host/core/thread_pool.h"
#include "host/core/snp_range.h"
#include "host/core/structures.h"
#include "host/core/tools.h"
#include "input/snp_binary_reader.h"
#include "options/marker_scan/marker_scan_cells.h"
#include "options/marker_scan/marker_scan_messages.h"
#include "options/marker_scan/marker_scan_stages.h"
#include "probability/prob_dists.h"
#include "support/predictor_tests.h"
#include "support/predictors.h"
#include "support/regression.h"

namespace parlix::marker_scan_option {
namespace {

// p-values that mark a predictor: its test failed, or no model was run for it.
constexpr double failed_pvalue = 2.0;
constexpr double untested_pvalue = 2.00000001;

MarginalCandidate linear_by_fetch(MarkerScanRun& run, int32_t count) {
  double mean = run.trait_mean;
  double total = run.total_sum_of_squares;
  if (count != cfg.people) {
    double sum = 0.0;
    for (int32_t i = 1; i <= count; ++i) sum += run.w(i);
    mean = sum / count;
    total = 0.0;
    for (int32_t i = 1; i <= count; ++i) {
      run.residual(i) = run.w(i) - mean;
      total += run.residual(i) * run.residual(i);
    }
  }
  double intercept = mean;
  double rss = 0.0;
  MarginalCandidate c;
  analysis_support::simple_linear_regression(count, run.z, run.w, intercept, rss, c.estimate, c.std_error);
  c.estimated = true;
  c.pvalue = slope_f_pvalue(count, slope_f_statistic(count, total, total - rss, rss));
  return c;
}

MarginalCandidate logistic_by_fetch(MarkerScanRun& run, int32_t count, double q) {
  const bool everyone = count == cfg.people;
  for (int32_t i = 1; i <= count; ++i) run.x(i, 2) = run.z(i);
  const double b0 = everyone ? run.trait_log_odds : std::log(q / (1.0 - q));
  FArray<double, 1> beta(2);
  beta(1) = b0;
  double statistic = 0.0;
  int32_t error = 0;
  analysis_support::logistic_score_test(count, 2, run.x, run.w, beta, statistic, error);
  MarginalCandidate c;
  c.pvalue = failed_pvalue;
  if (error == 0) {
    c.pvalue = prob_dists::chisquare_tail(statistic, 1);
    if (c.pvalue >= cfg.score_to_lrt_threshold) return c;
  }
  double null_loglikelihood = run.intercept_loglikelihood;
  if (!everyone) {
    null_loglikelihood = 0.0;
    for (int32_t i = 1; i <= count; ++i)
      null_loglikelihood += run.w(i) * std::log(q) + (1.0 - run.w(i)) * std::log(1.0 - q);
  }
  double intercept = b0;
  double loglikelihood = 0.0;
  double slope = 0.0;
  double se = 0.0;
  analysis_support::simple_logistic_regression(count, run.z, run.w, intercept, loglikelihood, slope, se, error);
  if (error != 0) return c;
  c = {slope, true, se, prob_dists::chisquare_tail(2.0 * (loglikelihood - null_loglikelihood), 1)};
  return c;
}

// The run's arrays of the marginal analysis and its whole-sample statistics.
bool set_up_marginal_analysis(MarkerScanRun& run) {
  const int32_t n = run.candidate_predictor_count;
  const int32_t people = cfg.people;
  const bool allocated =
      allocate_or_report(run.estimate, "LASSO", true, n) && allocate_or_report(run.estimated, "LASSO", true, n) &&
      allocate_or_report(run.marginal_pvalue, "LASSO", true, n) &&
      allocate_or_report(run.permutation_marginal, "LASSO", true, n) &&
      allocate_or_report(run.rank_marginal, "LASSO", true, n) && allocate_or_report(run.snp_model, "LASSO", true, n) &&
      allocate_or_report(run.std_error, "LASSO", true, n) && allocate_or_report(run.no_finite_estimate, "LASSO", true, n) &&
      allocate_or_report(run.untestable, "LASSO", true, n) &&
      allocate_or_report(run.snp_class_counts, "LASSO", true, 3, n - run.non_snp_predictor_count) &&
      allocate_or_report(run.snp_classes_counted, "LASSO", true, n - run.non_snp_predictor_count) &&
      allocate_or_report(run.residual, "LASSO", true, people) &&
      allocate_or_report(run.w, "LASSO", true, people) && allocate_or_report(run.z, "LASSO", true, people) &&
      (run.linear_model == 1 || allocate_or_report(run.x, "LASSO", true, people, 2));
  if (!allocated) {
    sd.run_status.stop_program = 1;
    return false;
  }
  if (run.linear_model == 1) {
    run.total_sum_of_squares = 0.0;
    for (int32_t i = 1; i <= people; ++i) {
      run.residual(i) = run.y(i) - run.trait_mean;
      run.total_sum_of_squares += run.residual(i) * run.residual(i);
    }
    run.estimated.fill(true);
    run.estimate(1) = run.trait_mean;
  } else {
    const double log_mean = std::log(run.trait_mean);
    const double log_complement = std::log(1.0 - run.trait_mean);
    run.intercept_loglikelihood = 0.0;
    for (int32_t i = 1; i <= people; ++i)
      run.intercept_loglikelihood += run.y(i) * log_mean + (1.0 - run.y(i)) * log_complement;
    run.estimated.fill(false);
    run.estimated(1) = true;
    run.estimate(1) = run.trait_log_odds;
    for (int32_t i = 1; i <= people; ++i) run.x(i, 1) = 1.0;
  }
  run.untestable.fill(Untestable::none);
  run.marginal_pvalue(1) = 0.0;
  run.std_error(1) = 0.0;
  run.only_observed = 1;
  run.not_analysed_count = 1;
  run.snps_not_analysed = 0;
  return true;
}

void count_not_analysed(MarkerScanRun& run, bool snp) {
  ++run.not_analysed_count;
  if (snp) ++run.snps_not_analysed;
}

void mark_untestable(MarkerScanRun& run, int32_t j, int32_t model, Untestable why) {
  run.untestable(j) = why;
  run.estimate(j) = 0.0;
  run.estimated(j) = false;
  run.marginal_pvalue(j) = failed_pvalue;
  run.std_error(j) = 0.0;
  run.no_finite_estimate(j) = false;
  run.snp_model(j) = model;
}

// Equal p-values go to the later model.
void keep_if_better(MarkerScanRun& run, int32_t j, int32_t model, const MarginalCandidate& c) {
  if (run.marginal_pvalue(j) < c.pvalue) return;
  run.marginal_pvalue(j) = c.pvalue;
  run.estimate(j) = c.estimate;
  run.estimated(j) = c.estimated;
  run.std_error(j) = c.std_error;
  run.no_finite_estimate(j) = c.no_finite_estimate;
  run.snp_model(j) = model;
}

bool snp_model_tested(int32_t model) { return cfg.snp_dominance_model == 3 || cfg.snp_dominance_model == model; }

// A non-SNP predictor: one test, under the codominant model, person by person.
void test_non_snp(rng_draws::WichmannHill& stream, MarkerScanRun& run, int32_t j) {
  MarginalCandidate c;
  const Untestable why = fetch_and_test(stream, run, j, 0, c);
  if (why != Untestable::none) {
    mark_untestable(run, j, 0, why);
    return;
  }
  keep_if_better(run, j, 0, c);
  if (run.marginal_pvalue(j) > 1.0) run.untestable(j) = Untestable::failed_fit;
}

// A SNP under the models asked for, from the class sums of its packed column. A model under which
// the typed persons fall into one genotype class is no test. Writes only the SNP's own entries of
// the run, so that SNPs can be tested on several threads at once.
void test_snp(MarkerScanRun& run, SnpClassPass& pass, int32_t j, const uint8_t* column) {
  std::array<bool, 3> asked{};
  int32_t first = -1;
  for (int32_t model = 2; model >= 0; --model) {
    asked[model] = snp_model_tested(model);
    if (asked[model]) first = model;
  }
  run.marginal_pvalue(j) = untested_pvalue;
  if (first < 0) {
    run.untestable(j) = Untestable::excluded;
    return;
  }
  const int32_t s = j - run.non_snp_predictor_count;
  pass.collect_column(column);
  const std::array<double, 3> classes = pass.described_classes();
  for (int32_t c = 1; c <= 3; ++c) run.snp_class_counts(c, s) = classes[c - 1];
  run.snp_classes_counted(s) = true;
  if (const Untestable why = pass.untestable(); why != Untestable::none) {
    mark_untestable(run, j, first, why);
    return;
  }
  std::array<bool, 3> tested{};
  bool any = false;
  for (int32_t model = 0; model <= 2; ++model) {
    tested[model] = asked[model] && pass.varies(model);
    any = any || tested[model];
  }
  if (!any) {
    mark_untestable(run, j, first, pass.one_class_cause());
    return;
  }
  std::array<MarginalCandidate, 3> candidates;
  for (int32_t model = 0; model <= 2; ++model)
    if (tested[model]) candidates[model] = pass.test(model);
  if (run.linear_model == 1) settle_f_pvalues(candidates, tested);
  for (int32_t model = 0; model <= 2; ++model)
    if (tested[model]) keep_if_better(run, j, model, candidates[model]);
  if (run.marginal_pvalue(j) > 1.0) run.untestable(j) = Untestable::failed_fit;
}

// SNPs tested together as one task of the thread pool.
constexpr int32_t snps_per_task = 512;

// A SNP that is no predictor.
void mark_excluded(MarkerScanRun& run, int32_t j) {
  run.marginal_pvalue(j) = untested_pvalue;
  run.untestable(j) = Untestable::excluded;
}

// Predictors begin..end, SNPs whose columns column(s) gives, tested by one worker.
template <typename Column>
void test_snps(MarkerScanRun& run, SnpClassPass& pass, int32_t begin, int32_t end, Column&& column) {
  for (int32_t j = begin; j <= end; ++j) {
    if (excluded_snp(run, j))
      mark_excluded(run, j);
    else
      test_snp(run, pass, j, column(j - run.non_snp_predictor_count));
  }
}

// Streamed genotypes: the SNPs outside the range read are untested; the range is read again block
// by block, each block's SNPs tested on the threads while the next block waits. The female and
// male classes of the X-linked SNPs, which their descriptions need, are counted on the way.
void test_streamed_snps(const data_readers::SnpReplay& snps, MarkerScanRun& run, std::vector<SnpClassPass>& passes) {
  const int32_t first = run.non_snp_predictor_count + 1;
  const int32_t last = run.candidate_predictor_count;
  const SnpRange range = snps_read();
  const auto outside = [&](int32_t begin, int32_t end) {
    for (int32_t j = begin; j <= end; ++j) mark_excluded(run, j);
  };
  outside(first, std::min(last, run.non_snp_predictor_count + range.first - 1));
  outside(std::max(first, run.non_snp_predictor_count + range.last + 1), last);
  bool xlinked = false;
  for (const int32_t k : range) xlinked = xlinked || sd.snp_locus(k).chromosome_type == "X";
  if (xlinked) run.snp_sex_class_counts.allocate(6, last - first + 1);
  const SnpDescriber describer(run);
  const int64_t tasks_per_block = 4 * static_cast<int64_t>(passes.size());
  const bool read = data_readers::for_each_snp_block(snps, tasks_per_block * snps_per_task, [&](const data_readers::SnpBlock& block) {
    const int32_t begin = run.non_snp_predictor_count + static_cast<int32_t>(block.first);
    const int32_t end = run.non_snp_predictor_count + static_cast<int32_t>(block.last);
    const int64_t tasks = (end - begin + snps_per_task) / snps_per_task;
    threads::parallel_for(tasks, [&](int64_t task, int32_t worker) {
      const int32_t from = begin + static_cast<int32_t>(task) * snps_per_task;
      const int32_t to = std::min(end, from + snps_per_task - 1);
      test_snps(run, passes[static_cast<std::size_t>(worker)], from, to, [&](int32_t s) { return block.column(s); });
      if (!xlinked) return;
      for (int32_t j = from; j <= to; ++j) {
        const int32_t s = j - run.non_snp_predictor_count;
        if (!run.snp_classes_counted(s) || sd.snp_locus(s).chromosome_type != "X") continue;
        const std::array<double, 6> classes = describer.sex_classes(block.column(s));
        for (int32_t c = 1; c <= 6; ++c) run.snp_sex_class_counts(c, s) = classes[c - 1];
      }
    });
  });
  if (!read) sd.run_status.stop_program = 1;
}

// The SNP predictors, in blocks of SNPs on the run's threads, each worker with its own class-sum
// pass. A SNP's tests draw nothing from the stream and write only its own entries, so the results
// do not depend on the number of threads; the counts follow in predictor order.
void test_every_snp(const data_readers::SnpReplay& snps, MarkerScanRun& run) {
  const int32_t first = run.non_snp_predictor_count + 1;
  const int32_t last = run.candidate_predictor_count;
  if (last < first) return;
  const int64_t tasks = (last - first + snps_per_task) / snps_per_task;
  std::vector<SnpClassPass> passes;
  const int32_t workers = threads::workers_for(tasks);
  passes.reserve(static_cast<std::size_t>(workers));
  for (int32_t w = 0; w < workers; ++w) passes.emplace_back(run);
  if (snps.streamed) {
    test_streamed_snps(snps, run, passes);
    if (sd.run_status.stop_program != 0) return;
  } else {
    threads::parallel_for(tasks, [&](int64_t task, int32_t worker) {
      const int32_t begin = first + static_cast<int32_t>(task) * snps_per_task;
      const int32_t end = std::min(last, begin + snps_per_task - 1);
      test_snps(run, passes[static_cast<std::size_t>(worker)], begin, end,
                [](int32_t s) -> const uint8_t* { return sd.snp_bit.ptr(1, s); });
    });
  }
}

// Every predictor but the grand mean, then the counts of those without a p-value.
bool test_every_predictor(rng_draws::WichmannHill& stream, const data_readers::SnpReplay& snps, MarkerScanRun& run) {
  const int32_t last_non_snp = std::min(run.non_snp_predictor_count, run.candidate_predictor_count);
  for (int32_t j = 2; j <= last_non_snp; ++j) {
    run.marginal_pvalue(j) = untested_pvalue;
    test_non_snp(stream, run, j);
  }
  test_every_snp(snps, run);
  if (sd.run_status.stop_program != 0) return false;
  for (int32_t j = 2; j <= run.candidate_predictor_count; ++j)
    if (run.marginal_pvalue(j) > 1.0) count_not_analysed(run, j > run.non_snp_predictor_count);
  return true;
}

// Report order: the grand mean first, then ascending p-values, untested predictors last.
void rank_predictors(MarkerScanRun& run) {
  const double saved = run.marginal_pvalue(1);
  run.marginal_pvalue(1) = -1.0;
  tools::key_sort_reals(run.marginal_pvalue, run.permutation_marginal);
  FArray<int32_t, 1> ranks(run.candidate_predictor_count);
  tools::rank_reals(run.marginal_pvalue, run.permutation_marginal, ranks);
  for (int32_t j = 1; j <= run.candidate_predictor_count; ++j) run.rank_marginal(j) = ranks(j);
  run.marginal_pvalue(1) = saved;
}

// Once per run: how many tested SNPs kept a logistic fit without a finite effect estimate.
void warn_about_infinite_estimates(const MarkerScanRun& run) {
  int64_t count = 0;
  for (int32_t j = run.non_snp_predictor_count + 1; j <= run.candidate_predictor_count; ++j)
    if (run.marginal_pvalue(j) <= 1.0 && run.no_finite_estimate(j)) ++count;
  if (count == 0) return;
  msg::write(msg::Route::Standard,
             {msg::cat(" *** WARNING *** ", msg::int_text(count),
                       " SNPS HAD NO FINITE EFFECT ESTIMATE (A GENOTYPE CLASS WITH ONLY CASES OR ONLY CONTROLS).")});
}

// The output file lists, in predictor order, the predictors that the data could not test and why.
// They have no p-value and no count of tests includes them. A SNP that is no predictor is left
// out: the success-rate filter has listed it.
void list_untestable_predictors(const MarkerScanRun& run) {
  std::vector<int32_t> listed;
  for (int32_t j = 2; j <= run.candidate_predictor_count; ++j)
    if (run.untestable(j) != Untestable::none && run.untestable(j) != Untestable::excluded) listed.push_back(j);
  if (listed.empty()) return;
  const auto n = static_cast<int32_t>(listed.size());
  FArray<int32_t, 1> list(n);
  std::copy(listed.begin(), listed.end(), list.begin());
  FArray<FixedText<16>, 1> names(n);
  analysis_support::fetch_predictor_names(n, association_trait, names, list);
  msg::write(msg::Route::OutputOnly, {" THE FOLLOWING PREDICTORS ARE NOT ANALYZED: THE DATA CANNOT TEST THEM.",
                                      " PREDICTOR NAME    REASON"});
  for (int32_t k = 1; k <= n; ++k)
    msg::write(msg::Route::OutputOnly,
               {names(k).view(), untestable_reason(run.untestable(list(k)), list(k) > run.non_snp_predictor_count)},
               "(1X,A16,2X,A)");
}

}  // namespace

double slope_f_statistic(int32_t count, double total_ss, double explained_ss, double rss) {
  return analysis_support::one_predictor_f_statistic(count - 2.0, total_ss, explained_ss, rss);
}

double slope_f_pvalue(int32_t count, double f_statistic) {
  return analysis_support::one_predictor_f_pvalue(count - 2.0, f_statistic);
}

void settle_f_pvalues(std::array<MarginalCandidate, 3>& candidates, const std::array<bool, 3>& tested) {
  double largest = -std::numeric_limits<double>::infinity();
  for (int32_t m = 0; m <= 2; ++m)
    if (tested[m]) largest = std::max(largest, candidates[m].f_statistic);
  // Within 1e-9 of the largest F the computed tails may tie or even cross.
  const double close = std::isinf(largest) ? largest : largest - 1e-9 * std::abs(largest);
  double smallest = 2.0;
  for (int32_t m = 0; m <= 2; ++m) {
    if (!tested[m] || !(candidates[m].f_statistic >= close)) continue;
    candidates[m].pvalue = slope_f_pvalue(candidates[m].count, candidates[m].f_statistic);
    smallest = std::min(smallest, candidates[m].pvalue);
  }
  // At the ends of the scale (0 below underflow, 1 at the top) distant F values give equal tails.
  if (smallest != 0.0 && smallest != 1.0) return;
  for (int32_t m = 0; m <= 2; ++m)
    if (tested[m] && candidates[m].pvalue > 2.0)
      candidates[m].pvalue = slope_f_pvalue(candidates[m].count, candidates[m].f_statistic);
}

bool trait_varies_among(double total, double about_whole_mean) { return total > 1e-9 * about_whole_mean; }

bool predictor_varies(std::span<const double> values) {
  if (values.empty()) return false;
  const auto [low, high] = std::minmax_element(values.begin(), values.end());
  return *high - *low > 1e-12 * std::max(std::abs(*low), std::abs(*high));
}

bool read_values_vary(int32_t j) {
  const quantitative_trait_type& trait = sd.quantitative_trait(association_trait);
  if (j > trait.predictors ||
      analysis_support::named_predictor_kind(trait.predictor_name(j)) != analysis_support::NamedPredictorKind::variable)
    return true;
  const int32_t v = trait.source(j);
  if (sd.variable(v).transform == "NONE") return true;
  for (int32_t t = 1; t <= cfg.variable_transforms; ++t)
    if (sd.variable_transform(t).variable == v && sd.variable_transform(t).keyword == "INDICATOR") return true;
  std::vector<double> read;
  for (int32_t i = 1; i <= cfg.people; ++i) {
    const person_type& person = sd.person(i);
    const std::string_view text = person.variable_text(v).trim();
    if (!(person.variable_value(v) < cfg.absent) || text.empty()) continue;
    double value = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    read.push_back(value);
  }
  return predictor_varies(read);
}

Untestable data_testability(rng_draws::WichmannHill& stream, const MarkerScanRun& run, int32_t predictor, int32_t model,
                            std::span<double> w, std::span<double> z, int32_t& count) {
  count = 0;
  analysis_support::fetch_predictor_values(stream, predictor, association_trait, model, 1, run.y, count, w, z);
  if (count == 0) return Untestable::nobody;
  const auto n = static_cast<std::size_t>(count);
  double sum = 0.0;
  for (std::size_t i = 0; i < n; ++i) sum += w[i];
  const double q = sum / count;
  if (run.linear_model == 1) {
    // The predictor set-up refused a trait that does not vary in the whole sample.
    if (count != cfg.people) {
      double total = 0.0;
      double about_whole_mean = 0.0;
      for (std::size_t i = 0; i < n; ++i) {
        total += (w[i] - q) * (w[i] - q);
        about_whole_mean += (w[i] - run.trait_mean) * (w[i] - run.trait_mean);
      }
      if (!trait_varies_among(total, about_whole_mean)) return Untestable::constant_trait;
    }
  } else if (count < cfg.people && !(q > 0.0 && q < 1.0)) {
    return Untestable::one_label;
  }
  if (predictor_varies(z.first(n)) && read_values_vary(predictor)) return Untestable::none;
  if (predictor <= run.non_snp_predictor_count) return Untestable::constant_predictor;
  // A SNP is named by what its genotypes show, as the class-sum pass names it: its codominant
  // scores -1, 0, +1 are the classes of its typed persons.
  if (model != 0) {
    analysis_support::fetch_predictor_values(stream, predictor, association_trait, 0, 1, run.y, count, w, z);
    if (predictor_varies(z.first(n))) return Untestable::constant_predictor;
  }
  return z[0] == 0.0 ? Untestable::heterozygous : Untestable::monomorphic;
}

std::string_view untestable_reason(Untestable why, bool snp) {
  switch (why) {
    case Untestable::nobody:
      return snp ? "NOBODY IS TYPED AT IT." : "NOBODY HAS A VALUE OF IT.";
    case Untestable::one_label:
      return snp ? "ONLY CASES OR ONLY CONTROLS ARE TYPED AT IT." : "ONLY CASES OR ONLY CONTROLS HAVE A VALUE OF IT.";
    case Untestable::constant_trait:
      return snp ? "THE TRAIT DOES NOT VARY AMONG THE PERSONS TYPED AT IT."
                 : "THE TRAIT DOES NOT VARY AMONG THE PERSONS WITH A VALUE OF IT.";
    case Untestable::constant_predictor:
      return snp ? "ITS TYPED PERSONS FORM ONE GENOTYPE CLASS UNDER THE DOMINANCE MODEL."
                 : "IT DOES NOT VARY AMONG THE PERSONS WITH A VALUE OF IT.";
    case Untestable::monomorphic:
      return "IT IS MONOMORPHIC AMONG THE PERSONS TYPED AT IT.";
    case Untestable::heterozygous:
      return "ITS TYPED PERSONS ARE ALL HETEROZYGOUS: ONE GENOTYPE CLASS.";
    case Untestable::failed_fit:
      return "ITS REGRESSION CANNOT BE FITTED.";
    case Untestable::none:
    case Untestable::excluded:
      break;
  }
  return "";
}

Untestable fetch_and_test(rng_draws::WichmannHill& stream, MarkerScanRun& run, int32_t predictor, int32_t model,
                          MarginalCandidate& candidate) {
  const auto people = static_cast<std::size_t>(cfg.people);
  int32_t count = 0;
  const Untestable why = data_testability(stream, run, predictor, model, {run.w.data(), people},
                                          {run.z.data(), people}, count);
  if (why != Untestable::none) return why;
  if (run.linear_model == 1) {
    candidate = linear_by_fetch(run, count);
  } else {
    double sum = 0.0;
    for (int32_t i = 1; i <= count; ++i) sum += run.w(i);
    candidate = logistic_by_fetch(run, count, sum / count);
  }
  return Untestable::none;
}

void run_marginal_tests(rng_draws::WichmannHill& stream, const data_readers::SnpReplay& snps, MarkerScanRun& run) {
  if (!set_up_marginal_analysis(run)) return;
  if (!test_every_predictor(stream, snps, run)) return;
  run.x.deallocate();
  list_untestable_predictors(run);
  if (run.not_analysed_count >= run.candidate_predictor_count) {
    stop_with({" *** ERROR *** NO PREDICTORS WERE ANALYZED BECAUSE EACH PREDICTOR",
               " CONTAINED NO INFORMATION OR INFORMATION ONLY IN CASES OR ONLY IN CONTROLS.", msg::terminated});
    return;
  }
  warn_about_infinite_estimates(run);
  rank_predictors(run);
  if (cfg.snp_dominance_model == 3) {
    const int32_t non_snps_not_analysed = run.not_analysed_count - 1 - run.snps_not_analysed;
    run.marginal_test_count = 3 * (cfg.binary_snps - run.snps_not_analysed) +
                              (run.non_snp_predictor_count - 1 - non_snps_not_analysed);
  } else {
    run.marginal_test_count = run.candidate_predictor_count - run.not_analysed_count;
  }
}

}  // namespace parlix::marker_scan_option
