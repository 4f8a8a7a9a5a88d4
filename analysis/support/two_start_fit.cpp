#include "support/two_start_fit.h"

#include <string>
#include <utility>

#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/fortran_format.h"
#include "host/core/messages.h"

namespace parlix::analysis_support {
namespace {

// This file fills in the configuration record.
constinit Constants& cfg = configuration_record;

[[nodiscard]] bool fit(const char* information, estimate_polygenic_qtl_option::PolygenicModel& model) {
  cfg.problem = 0;
  cfg.initial_d2f_type = information;
  int32_t error = 0;
  estimate_polygenic_qtl_option::estimate_polygenic_qtl(1, false, model, error);
  return error == 0;
}

// The number of trait values whose likelihood the fit counts (with probands, those outside the
// proband blocks).
int64_t trait_values_counted(const optimize::FitResult& fit) {
  int64_t n = 0;
  for (const int32_t values : fit.degrees_of_freedom) n += values;
  return n;
}

}  // namespace

bool fit_from_two_starts(estimate_polygenic_qtl_option::PolygenicModel& model, std::string_view heading,
                         double& loglikelihood) {
  const int32_t constraints = cfg.constraints;
  cfg.use_initial_parameters = 0;
  if (!fit("IDENTITY", model)) return false;
  loglikelihood = cfg.final_loglikelihood;
  model.initial_par.assign_whole(model.fit.estimates);
  optimize::FitResult first = model.fit;

  msg::write(msg::Route::SummaryOnly, {" ", heading});
  cfg.constraints = constraints;
  if (cfg.echo == 0) cfg.echo = -1;
  cfg.print_to_summary = 1;
  const bool fitted = fit("EXPECTED_INFORMATION", model);
  if (cfg.echo == -1) cfg.echo = 0;
  cfg.print_to_summary = 0;
  if (!fitted) return false;
  if (cfg.final_loglikelihood > loglikelihood) {
    loglikelihood = cfg.final_loglikelihood;
    model.initial_par.assign_whole(model.fit.estimates);
  } else {
    model.fit = std::move(first);
  }
  cfg.use_initial_parameters = 1;
  return true;
}

void write_fit_loglikelihood(std::string_view title, double loglikelihood, const optimize::FitResult& fit) {
  const std::string text = fmt::format("(F24.8)", {loglikelihood});
  msg::write(msg::Route::OutputOnly,
             {msg::cat(title, text.substr(text.find_first_not_of(' '))),
              msg::cat(" (WITHOUT THE TERM -(N/2) LN(2 PI) OF ITS N = ", msg::int_text(trait_values_counted(fit)),
                       " TRAIT VALUES)")});
}

}  // namespace parlix::analysis_support
