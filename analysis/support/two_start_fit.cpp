#include "support/two_start_fit.h"

#include <string>
#include <utility>

#include "host/core/fortran_format.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "model/unbounded_likelihood.h"

namespace parlix::analysis_support {
namespace {

// The number of trait values whose likelihood the fit counts (with probands, those outside the
// proband blocks), each pedigree's as many times as its copies, as its log-likelihood is.
int64_t trait_values_counted(const optimize::FitResult& fit) {
  int64_t n = 0;
  for (std::size_t p = 0; p < fit.degrees_of_freedom.size(); ++p)
    n += int64_t{sd.pedigree_copies(static_cast<int32_t>(p + 1))} * fit.degrees_of_freedom[p];
  return n;
}

}  // namespace

optimize::FitResult fit_from_two_starts(const fit_spec::FitSpec& spec,
                                        estimate_polygenic_qtl_option::PolygenicModel& model,
                                        std::optional<std::string_view> heading) {
  fit_spec::FitSpec first_spec = spec;
  first_spec.start = fit_spec::FitStart::identity;
  first_spec.problem = 1;
  // Only the fit kept warns that it did not converge: the other's estimates are not reported as
  // the result.
  first_spec.warn_not_converged = false;
  optimize::FitResult first = estimate_polygenic_qtl_option::estimate_polygenic_qtl(first_spec, false, model);
  if (first.status == optimize::fit_unbounded)
    unbounded_likelihood::write(msg::error_head, "THE MODEL", "THE MODEL CANNOT BE FITTED.", first.no_maximum);
  if (first.status != 0) return first;
  model.initial_par.assign_whole(first.estimates);

  fit_spec::FitSpec second_spec = first_spec;
  second_spec.start = fit_spec::FitStart::expected_information;
  if (heading) {
    msg::write(msg::Route::SummaryOnly, {" ", *heading});
    if (second_spec.report == fit_spec::FitReport::quiet) second_spec.report = fit_spec::FitReport::estimates;
    second_spec.report_to_summary_file = true;
  }
  optimize::FitResult second =
      estimate_polygenic_qtl_option::estimate_polygenic_qtl(second_spec, false, model);
  if (second.status != 0) return second;
  if (second.loglikelihood > first.loglikelihood) {
    model.initial_par.assign_whole(second.estimates);
    if (!second.converged) optimize::warn_not_converged(second);
    return second;
  }
  // The second fit left its estimates and per-pedigree log-likelihoods: the first's go back.
  estimate_polygenic_qtl_option::store_fit(first_spec, first, model);
  model.fit = first;
  if (!first.converged) optimize::warn_not_converged(first);
  return first;
}

void write_fit_loglikelihood(std::string_view title, double loglikelihood, const optimize::FitResult& fit) {
  const std::string text = fmt::format("(F24.8)", {loglikelihood});
  msg::write(msg::Route::OutputOnly,
             {msg::cat(title, text.substr(text.find_first_not_of(' '))),
              msg::cat(" (WITHOUT THE TERM -(N/2) LN(2 PI) OF ITS N = ", msg::int_text(trait_values_counted(fit)),
                       " TRAIT VALUES)")});
}

}  // namespace parlix::analysis_support
