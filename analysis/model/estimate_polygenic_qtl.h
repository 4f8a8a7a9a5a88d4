// The fit of the polygenic variance-component model: the model of the configuration (the traits'
// predictors, the expected-allele effects the fit's FitSpec asks for, the covariance classes, the
// t model) fitted by maximum likelihood with the scoring engine and the optimiser, and its reports.
#pragma once

#include <cstdint>
#include <optional>

#include "engines/parameter_vector.h"
#include "engines/scoring_model.h"
#include "engines/strain_records.h"
#include "host/core/farray.h"
#include "model/fit_spec.h"
#include "model/optimize.h"

namespace parlix::estimate_polygenic_qtl_option {

// What the polygenic fits of an option work on and keep, owned by the option: the parameter
// vector, the starting values of a fit with a given start (`initial_par`, set by the option from an
// earlier fit), the inbred-strain records the model reads (none when it reads none) and the last
// successful fit: its estimates (the saved estimates), covariance, standard errors and per-pedigree
// quadratic forms and degrees of freedom, with the terms of the model it fitted.
struct PolygenicModel {
  scoring_engine::ParameterVector parameters;
  FArray<double, 1> initial_par;
  std::optional<scoring_engine::StrainRecords> strain;
  optimize::FitResult fit;
  scoring_engine::ModelTerms terms;
  // A user's model (option 31): the parameters it adds after the built-in ones (add_parameters of
  // model_setup.h), and the owner's step run once the start of a fit is set (none when null).
  int32_t added_parameters = 0;
  void (*after_start)() = nullptr;

  scoring_engine::StrainRecords* strain_records() { return strain ? &*strain : nullptr; }
};

// Fits the model of the configuration as `spec` tells it:
// 1. the coefficient columns of the covariance classes (read_coefficient_data(1, 1)) when
//    `coefficient` is not allocated;
// 2. genetic_model_routines::initial() of model.parameters from the FitSpec's start (model.initial_par
//    for a given start): the layout, bounds, constraint rows and starting values; then the model's
//    added parameters and its after_start step;
// 3. the check that the data give the likelihood a maximum, then the optimiser's
//    variance-component search, at most spec.maximum_iterations iterations;
// 4. the reports at spec.report: the estimate summary (to the summary file when
//    spec.report_to_summary_file) unless quiet; with the full report the pedigree outlier test and,
//    pedigree by pedigree (each evaluated again at the estimates), the person residual test;
// 5. with `last` set, the parameter vector is freed (optimize::clean_up_search).
// On success it returns the fit (status 0): the estimates, the maximised log-likelihood (without
// the 2π term), the t parameter under the t model and the heritability the estimate summary wrote;
// the fit is also kept in model.fit with the model's terms in model.terms, its estimates in
// model.parameters.par unless freed, and each pedigree's log-likelihood in its summary. A search
// that did not converge still succeeds, with converged false; its warning is written before the
// reports unless spec.warn_not_converged is off. A
// failure returns its status alone and leaves model.fit as it was: fit_not_set_up for a model that
// cannot be set up (stop_program set) or a failure of the coefficient columns, fit_unbounded for
// data on which the likelihood has no maximum (unbounded_likelihood.h, checked before the search;
// the fit's no_maximum holds the causes, which the caller writes with unbounded_likelihood::write),
// search_bad_start for a start whose log-likelihood is not finite, search_no_value for a sample
// without any measured value (these two write their message without the termination line, which
// the caller adds).
[[nodiscard]] optimize::FitResult estimate_polygenic_qtl(const fit_spec::FitSpec& spec, bool last,
                                                         PolygenicModel& model);

// Puts a successful fit of `spec` where the reports and the callers read it: its estimates in
// model.parameters.par (which has room for them), its t parameter (under the t model, the last
// estimate) into the fit, and per pedigree not "SKIPPED" its copy-weighted log-likelihood in the
// pedigree summary, also as the first log-likelihood when retain_first_likelihoods = 1 and
// spec.problem is 1. estimate_polygenic_qtl stores each fit so; a caller that keeps an earlier
// fit stores it again.
void store_fit(const fit_spec::FitSpec& spec, optimize::FitResult& fit, PolygenicModel& model);

}  // namespace parlix::estimate_polygenic_qtl_option
