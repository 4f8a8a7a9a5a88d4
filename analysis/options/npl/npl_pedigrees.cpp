#include "options/npl/npl_pedigrees.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "host/core/alloc.h"
#include "host/core/constants.h"
#include "host/core/field_text.h"
#include "host/core/fortran_format.h"
#include "host/core/messages.h"
#include "host/core/pedigree_view.h"
#include "host/core/structures.h"
#include "host/core/units.h"
#include "model/descent_graph_method.h"
#include "model/genotype_elimination.h"
#include "model/random_sample.h"

namespace parlix::npl_option {
namespace {

namespace dgm = descent_graph_method;

// The largest finite double divided by 10, where every Kong and Cox b value starts.
constexpr double kong_b_start = 1.7976931348623158e307;

// a x b, or false when it would pass `limit`.
bool multiply_within(int64_t& a, int64_t b, int64_t limit) {
  if (b != 0 && a > limit / b) return false;
  a *= b;
  return true;
}

void free_densities(int32_t pedigree, dgm::SharingState& arrays) {
  for (int64_t j = 1; j <= arrays.stat_density.size(1); ++j) {
    dgm::stat_density_type& d = arrays.stat_density(j, pedigree);
    d.n = 0;
    d.cumulative.deallocate();
    d.value.deallocate();
  }
}

void warn_zero_likelihood() {
  // The pedigree number "(I4)", or a blank and all its digits beyond 9999.
  const std::string number = field_text::integer_or_wider_text(sd.run_status.inconsistent_pedigree, 4);
  msg::write(msg::Route::OutputOnly,
             {" *** WARNING ***  PEDIGREE NUMBER ", number, " HAS LIKELIHOOD ZERO.",
              " ITS SHARING STATISTICS ARE IGNORED!"},
             "(/,A,A,A,/,A)");
}

// One line per point of the pedigree's weighted scores, then an empty line.
void write_kong_and_cox_rows(const SharingPlan& plan, int32_t pedigree, const dgm::SharingState& arrays) {
  const FArray<double, 2>& s = arrays.sharing_statistic;
  const double w = arrays.sharing_weight;
  for (int32_t p = 1; p <= plan.points; ++p) {
    const std::string_view name = sd.pedigree_summary(pedigree).name.view();
    const std::string_view marker = sd.map_name(p).view();
    const double position = point_position(p);
    // A score whose exponent has three digits keeps its letter.
    if (plan.model == 1) {
      const bool wide = fmt::needs_three_exponent_digits(w * s(2, p)) || fmt::needs_three_exponent_digits(w * s(3, p));
      fmt::write(summary_unit,
                 wide ? "(1X,A8,A2,F8.2,A2,A16,A2,F10.2,2(A2,G17.10E3))" : "(1X,A8,A2,F8.2,A2,A16,A2,F10.2,2(A2,G17.10))",
                 {name, ", ", w * w, ", ", marker, ", ", position, ", ", w * s(2, p), ", ", w * s(3, p)});
    } else {
      const bool wide = fmt::needs_three_exponent_digits(w * s(1, p));
      fmt::write(summary_unit,
                 wide ? "(1X,A8,A2,F8.2,A2,A16,A2,F10.2,1(A2,G17.10E3))" : "(1X,A8,A2,F8.2,A2,A16,A2,F10.2,1(A2,G17.10))",
                 {name, ", ", w * w, ", ", marker, ", ", position, ", ", w * s(1, p)});
    }
  }
  fmt::write(summary_unit, "(A)", {});
}

void store_statistics(const SharingPlan& plan, int32_t slot, int32_t pedigree, PedigreeSharing& sharing) {
  const int64_t n = static_cast<int64_t>(plan.statistics) * plan.points;
  if (n == 0) return;
  double* to = sharing.statistic.ptr(1, 1, slot, pedigree);
  std::copy(sharing.arrays.sharing_statistic.data(), sharing.arrays.sharing_statistic.data() + n, to);
}

// The genotypes of the pedigree's persons (secondary MZ co-twins included) at the model loci.
class SavedGenotypes {
 public:
  explicit SavedGenotypes(const PedigreeView& view) : view_(view) {
    for (int32_t l = 1; l <= cfg.model_loci; ++l)
      for (int32_t i = view.first_person; i <= view.last_twin; ++i)
        for (int32_t k = 1; k <= 2; ++k) values_.push_back(sd.genotype(k, i, cfg.model_locus(l)));
  }
  void restore() const {
    std::size_t next = 0;
    for (int32_t l = 1; l <= cfg.model_loci; ++l)
      for (int32_t i = view_.first_person; i <= view_.last_twin; ++i)
        for (int32_t k = 1; k <= 2; ++k) sd.genotype(k, i, cfg.model_locus(l)) = values_[next++];
  }

 private:
  PedigreeView view_;
  std::vector<int32_t> values_;
};

// The replicates of one pedigree in slots 1..replicates; false when the host stopped the run.
bool run_replicates(const SharingPlan& plan, const PedigreeView& view, rng_draws::WichmannHill& stream,
                    PedigreeSharing& sharing) {
  const int32_t k = view.pedigree;
  const SavedGenotypes saved(view);
  for (int32_t r = 1; r <= plan.replicates; ++r) {
    random_sample::simulate_genotypes(view, stream);
    int32_t error = 0;
    genotype_elimination::infer(k, error);
    if (sd.run_status.stop_program != 0) {
      saved.restore();
      return false;
    }
    double result = 0.0;
    if (error == 0 && dgm::baum(view, result, sharing.arrays) == dgm::GraphOutcome::computed) {
      store_statistics(plan, r, k, sharing);
      continue;
    }
    // Left as they are, the flags would drop the next pedigree's real data.
    sd.run_status.inconsistent_pedigree = 0;
    sd.run_status.inconsistent_locus = 0;
    ++sharing.failed_replicates;
  }
  saved.restore();
  return true;
}

bool beyond_limit(const PedigreeView& view) { return dgm::get_graph_counts(view) > dgm::meiosis_limit(); }

// The allele-sharing statistics of every pedigree on the real data (none for a pedigree beyond the
// meiosis limit), computed on the pool's threads.
std::vector<dgm::SharingRun> real_data_runs(const FArray<int32_t, 1>& map_stat) {
  const std::vector<dgm::AnalysisPoint> points = dgm::analysis_points();
  const std::vector<int32_t> numbers(map_stat.begin(), map_stat.end());
  std::vector<dgm::SharingRun> runs(static_cast<std::size_t>(cfg.pedigrees));
  dgm::on_pedigrees([&](int32_t k) { runs[static_cast<std::size_t>(k - 1)] = dgm::sharing_run(make_pedigree_view(k), points, numbers); });
  return runs;
}

}  // namespace

bool allocate_pedigree_sharing(const SharingPlan& plan, const std::vector<int32_t>& numbers,
                               PedigreeSharing& sharing) {
  const int64_t limit = std::numeric_limits<std::ptrdiff_t>::max() / static_cast<int64_t>(sizeof(double));
  int64_t elements = plan.statistics;
  const bool countable = multiply_within(elements, plan.points, limit) &&
                         multiply_within(elements, int64_t{plan.replicates} + 1, limit) &&
                         multiply_within(elements, cfg.pedigrees, limit);
  if (!countable || !try_allocate(sharing.statistic, Bounds(1, plan.statistics), Bounds(1, plan.points),
                                  Bounds(0, plan.replicates), Bounds(1, cfg.pedigrees))) {
    report_out_of_memory("NPL STATISTIC", true);
    return false;
  }
  sharing.weight.assign(static_cast<std::size_t>(cfg.pedigrees), 0.0);
  sharing.used.assign(static_cast<std::size_t>(cfg.pedigrees), 0);
  sharing.kong_b.allocate(plan.statistics);
  sharing.kong_b.fill(kong_b_start);
  sharing.failed_replicates = 0;
  sharing.arrays = dgm::sharing_state(numbers, plan.points, cfg.pedigrees);
  return true;
}

bool collect_pedigree_sharing(const SharingPlan& plan, rng_draws::WichmannHill& stream, PedigreeSharing& sharing) {
  const std::vector<dgm::SharingRun> runs = real_data_runs(sharing.arrays.map_stat);
  for (int32_t k = 1; k <= cfg.pedigrees; ++k) {
    sharing.used[static_cast<std::size_t>(k - 1)] = 0;
    if (cfg.verbose != 0) fmt::write_list_directed(screen_unit, {" WORKING ON PEDIGREE NUMBER ", int64_t{k}});
    const PedigreeView view = make_pedigree_view(k);
    // The same limit as the descent graphs', so that the skip report lists what was left out.
    if (beyond_limit(view)) {
      sd.run_status.pedigrees_skipped = 1;
      continue;
    }
    double result = 0.0;
    const dgm::GraphOutcome outcome =
        dgm::apply_sharing_run(view, runs[static_cast<std::size_t>(k - 1)], result, sharing.arrays, &sharing.kong_b);
    if (outcome == dgm::GraphOutcome::zero_likelihood) {
      warn_zero_likelihood();
      sd.run_status.inconsistent_locus = 0;
      sd.run_status.inconsistent_pedigree = 0;
      free_densities(k, sharing.arrays);
      continue;
    }
    // A refusal (too little memory for the vectors) has been reported with the pedigree's name.
    if (outcome != dgm::GraphOutcome::computed) continue;
    sharing.used[static_cast<std::size_t>(k - 1)] = 1;
    sharing.weight[static_cast<std::size_t>(k - 1)] = sharing.arrays.sharing_weight;
    store_statistics(plan, 0, k, sharing);
    if (plan.kong_and_cox) write_kong_and_cox_rows(plan, k, sharing.arrays);
    if (plan.replicates > 0 && !run_replicates(plan, view, stream, sharing)) return false;
  }
  if (sharing.failed_replicates > 0)
    msg::write(msg::Route::Standard,
               {msg::cat(msg::warning_head, msg::int_text(sharing.failed_replicates),
                         " GENE-DROPPING REPLICATES HAD GENOTYPES OF LIKELIHOOD ZERO; THEIR STATISTICS COUNT AS 0.")});
  return true;
}

}  // namespace parlix::npl_option
