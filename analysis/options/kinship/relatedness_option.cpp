#include "options/kinship/relatedness_option.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "host/core/alloc.h"
#include "host/core/constants.h"
#include "host/core/fortran_format.h"
#include "host/core/messages.h"
#include "host/core/pedigree_view.h"
#include "host/core/structures.h"
#include "input/kinship.h"
#include "model/descent_graph_method.h"
#include "options/kinship/dense_relatedness_option.h"
#include "options/kinship/local_kinship_deviations.h"
#include "options/kinship/pedigree_kinship_tables.h"

namespace parlix::relatedness_option {
namespace {

void stop_with(std::initializer_list<fmt::Item> lines) {
  msg::write(msg::Route::Standard, lines);
  sd.run_status.stop_program = 1;
}

// The checks in their order; false after the error.
bool model_accepted() {
  if (cfg.model >= 2 && cfg.model_loci <= 1) {
    stop_with({" *** ERROR *** THERE MUST BE AT LEAST 2 MODEL LOCI FOR THIS ANALYSIS.", msg::terminated});
    return false;
  }
  if (cfg.model == 4) {
    stop_with({" *** ERROR *** IN THIS ANALYSIS OPTION, MODEL 4 IS ONLY AVAILABLE",
               " WHEN USING DENSE SNP DATA FROM SNP BINARY FILES.", msg::terminated});
    return false;
  }
  if (cfg.model < 1 || cfg.model > 4) {
    stop_with({" *** ERROR *** IN THIS ANALYSIS OPTION, MODEL MUST BE 1, 2, 3, OR 4.", msg::terminated});
    return false;
  }
  return true;
}

// The analysis points of models 2 and 3: every model locus and the points inside its interval.
int32_t analysis_points() {
  if (cfg.model == 1) return 0;
  int32_t points = cfg.model_loci;
  if (sd.interval_specific_points.allocated())
    for (int64_t l = 1; l <= sd.interval_specific_points.size(); ++l) points += sd.interval_specific_points(l);
  return points;
}

// The pedigrees follow the chromosome type of the first model locus; a run without any model
// locus has none and is treated as autosomal.
bool xlinked_run() { return cfg.model_loci >= 1 && sd.locus(cfg.model_locus(1)).chromosome_type == "X"; }

int64_t pairs_of(int32_t p) {
  const int64_t n = sd.pedigree_twin_finish(p) - sd.pedigree_start(p) + 1;
  return n * (n + 1) / 2;
}

// A fresh table of shape (1..pedigrees, 0..points), every vector unallocated; a table left by an
// earlier call is replaced, so no vector of it can pass for one of this run.
bool prepare_table(int32_t points) {
  sd.kinship_coefficient.deallocate();
  return allocate_or_report(sd.kinship_coefficient, "KINSHIP COEFFICIENT", true, Bounds(1, cfg.pedigrees),
                            Bounds(0, points));
}

void warn_zero_likelihood(int32_t p) {
  msg::write(msg::Route::OutputOnly,
             {msg::cat(" *** WARNING ***  PEDIGREE NAMED ", sd.pedigree_summary(p).name.trim(), " HAS LIKELIHOOD ZERO."),
              " KINSHIP COEFFICIENTS OMITTED!"});
}

// The local kinships of every pedigree within the descent graphs' meiosis limit, computed on the
// pool's threads (element p - 1 for pedigree p).
std::vector<descent_graph_method::KinshipRun> kinship_runs() {
  const std::vector<descent_graph_method::AnalysisPoint> points = descent_graph_method::analysis_points();
  std::vector<descent_graph_method::KinshipRun> runs(static_cast<std::size_t>(cfg.pedigrees));
  descent_graph_method::on_pedigrees([&](int32_t p) {
    runs[static_cast<std::size_t>(p - 1)] = descent_graph_method::kinship_run(make_pedigree_view(p), points);
  });
  return runs;
}

// The local kinships of pedigree p, found by `run`, in sets 1..points; the number of its pairs, or
// 0 when it is left out (too many meioses for the descent graphs, or a likelihood of zero).
int64_t local_kinships(int32_t p, const descent_graph_method::KinshipRun& run) {
  const PedigreeView view = make_pedigree_view(p);
  // The descent graphs refuse pedigrees above this same limit, and the skip report lists them.
  if (descent_graph_method::get_graph_counts(view) > descent_graph_method::meiosis_limit()) return 0;
  if (cfg.fisher_option != 0 && cfg.verbose != 0)
    (void)fmt::write_list_directed(6, {" COMPUTING LOCAL KINSHIP COEFFICIENTS FOR PEDIGREE ", int64_t{p}});
  double result = 0.0;
  switch (descent_graph_method::apply_kinship_run(view, run, result)) {
    case descent_graph_method::GraphOutcome::computed:
      return sd.kinship_coefficient(p, 1).values.size();
    case descent_graph_method::GraphOutcome::zero_likelihood:
      warn_zero_likelihood(p);
      sd.run_status.inconsistent_locus = 0;
      sd.run_status.inconsistent_pedigree = 0;
      return 0;
    case descent_graph_method::GraphOutcome::refused:
      return 0;
  }
  return 0;
}

// Every pedigree's pedigree kinships in set 0 and, for models 2 and 3, its local kinships; the
// pairs delivered per pedigree. False after an error.
bool fill_table(bool xlinked, std::vector<int64_t>& pair_count) {
  pair_count.assign(static_cast<std::size_t>(cfg.pedigrees), 0);
  std::vector<descent_graph_method::KinshipRun> runs;
  if (cfg.model != 1) runs = kinship_runs();
  for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
    int64_t& count = pair_count[static_cast<std::size_t>(p - 1)];
    if (cfg.model != 1) count = local_kinships(p, runs[static_cast<std::size_t>(p - 1)]);
    FArray<double, 1>& global = sd.kinship_coefficient(p, 0).values;
    if (!allocate_or_report(global, "KINSHIP COEFFICIENT", true, pairs_of(p))) return false;
    data_readers::kin_and_delta7(xlinked ? 1 : 0, sd.pedigree_twin_finish(p), sd.pedigree_start(p), global);
    if (sd.run_status.stop_program != 0) return false;
    if (cfg.model == 1) count = pairs_of(p);
  }
  return true;
}

void pedigree_kinship_coefficients() {
  if (!model_accepted()) return;
  const int32_t points = analysis_points();
  const bool xlinked = xlinked_run();
  std::vector<int64_t> pair_count;
  if (!prepare_table(points) || !fill_table(xlinked, pair_count)) {
    sd.kinship_coefficient.deallocate();
    sd.run_status.stop_program = 1;
    return;
  }
  const bool report = cfg.fisher_option != 1;
  if (cfg.model == 1 && report) write_global_kinship_tables(pair_count, xlinked);
  if (cfg.model == 2 && report) write_local_kinship_tables(pair_count, points);
  if (cfg.model == 3 && !write_deviant_local_kinships(pair_count, points)) {
    sd.kinship_coefficient.deallocate();
    sd.run_status.stop_program = 1;
    return;
  }
  sd.run_status.pedigrees_skipped = std::any_of(pair_count.begin(), pair_count.end(), [](int64_t m) { return m == 0; }) ? 1 : 0;
  if (!report) return;
  if (cfg.model == 1)
    msg::write(msg::Route::OutputOnly, {" THE SUMMARY FILE CONTAINS THE PEDIGREE-BASED GLOBAL KINSHIP COEFFICIENTS."});
  if (cfg.model == 2) write_point_map_correspondence();
  sd.kinship_coefficient.deallocate();
  sd.run_status.finished_program = 1;
}

}  // namespace

bool global_snp_kinships_only(const Constants& c) { return c.snp_binary_files != 0 && (c.model == 1 || c.model == 3); }

void kinship_coefficients(rng_draws::WichmannHill&, const data_readers::SnpReplay& snps) {
  if (cfg.snp_binary_files != 0) {
    dense_relatedness_option::snp_kinship_coefficients(snps);
    return;
  }
  pedigree_kinship_coefficients();
}

}  // namespace parlix::relatedness_option
