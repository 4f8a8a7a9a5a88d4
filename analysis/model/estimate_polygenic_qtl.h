// The fit of the polygenic variance-component model: the model of the configuration (the traits'
// predictors, the expected-allele effects under use_expected_alleles, the covariance classes, the
// t model) fitted by maximum likelihood with the scoring engine and the optimiser, and its reports.
#pragma once

#include <cstdint>
#include <optional>

#include "engines/parameter_vector.h"
#include "engines/strain_records.h"
#include "host/core/farray.h"
#include "model/optimize.h"

namespace parlix::estimate_polygenic_qtl_option {

// What the polygenic fits of an option work on and keep, owned by the option: the parameter
// vector, the starting values of a fit under use_initial_parameters (`initial_par`, set by the
// option from an earlier fit), the inbred-strain records the model reads (none when it reads none)
// and the last successful fit: its estimates (the saved estimates), covariance, standard errors
// and per-pedigree quadratic forms and degrees of freedom.
struct PolygenicModel {
  scoring_engine::ParameterVector parameters;
  FArray<double, 1> initial_par;
  std::optional<scoring_engine::StrainRecords> strain;
  optimize::FitResult fit;
  // A user's model (option 31): the parameters it adds after the built-in ones (add_parameters of
  // model_setup.h), and the owner's step run once the start of a fit is set (none when null).
  int32_t added_parameters = 0;
  void (*after_start)() = nullptr;

  scoring_engine::StrainRecords* strain_records() { return strain ? &*strain : nullptr; }
};

// Fits the model of the configuration:
// 1. the coefficient columns of the covariance classes (read_coefficient_data(1, 1)) when
//    `coefficient` is not allocated;
// 2. genetic_model_routines::initial() of model.parameters from model.initial_par: the layout,
//    bounds, constraint rows and starting values; then the model's added parameters and its
//    after_start step;
// 3. problem = its value on entry + 1, then the optimiser's variance-component search;
// 4. the reports: the estimate summary when echo is not 0; when echo > 0 the pedigree outlier test
//    and, pedigree by pedigree (each evaluated again at the estimates), the person residual test;
// 5. with `last` set, the parameter vector is freed (optimize::clean_up_search).
// On success error = 0, the fit is in model.fit (its estimates also in model.parameters.par unless
// freed), the maximised log-likelihood (without the 2π term) in final_loglikelihood, and each
// pedigree's log-likelihood in its summary; a search that did not converge has written its warning
// and still succeeds; model.fit is left as it was on a failure. error = 1 for a model that cannot
// be set up (stop_program set), a failure of the coefficient columns, a start whose log-likelihood
// is not finite and a sample without any measured value; the last two write their message without
// the termination line, which the caller adds. `first` is not used.
void estimate_polygenic_qtl(int32_t first, bool last, PolygenicModel& model, int32_t& error);

}  // namespace parlix::estimate_polygenic_qtl_option
