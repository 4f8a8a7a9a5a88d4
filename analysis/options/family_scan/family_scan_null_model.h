// The polygenic null model of the pedigree GWAS (no SNP in the mean), fitted twice by the host's
// polygenic fit, and the orthonormal basis of the free directions of the mean parameters.
#pragma once

#include <cstdint>

#include "engines/scoring_model.h"
#include "host/core/farray.h"
#include "model/estimate_polygenic_qtl.h"
#include "model/fit_spec.h"
#include "probability/rng_draws.h"

namespace parlix::family_scan_option {

struct NullModel {
  // The null fit's settings (the run's, with at least maximum_iterations_default iterations); once
  // the null model is fitted its estimates are the given start of every refit.
  fit_spec::FitSpec spec;
  double null_loglikelihood = 0.0;
  int32_t free_mean_parameters = 0;
  // (free_mean_parameters, mean_parameters): rows orthogonal to every constraint row over the
  // mean parameters, orthonormal with each parameter in units of its null standard error over
  // its trait's spread; unallocated without constraints.
  FArray<double, 2> constraint_null_matrix;
  // The fits of the analysis: their parameter vector, the null estimates as initial_par (the
  // starting values of every later fit), the run's inbred-strain records and the last fit.
  estimate_polygenic_qtl_option::PolygenicModel polygenic;
};

// Sets null.spec: the run's settings with the iteration limit raised to its default when it is
// lower, for a pedigree GWAS (snp_pedigree_association: trait values of persons not typed at the
// SNPs drop out of the null fit and of every fit and test built on its terms or its spec).
void begin_null_model(NullModel& null);

// The two-start fit of null.spec (analysis_support::fit_from_two_starts), whose second estimate
// report goes to the summary file under the null-model heading. initial_par keeps the estimates of
// the fit with the strictly larger log-likelihood (the first on a tie), null.null_loglikelihood that
// log-likelihood, and null.spec starts from them afterwards (a later fit of the run). The output
// file receives that log-likelihood and the number N of trait values it counts (the log-likelihood
// leaves out the term -(N/2) ln 2 pi). False, with the message written, when either fit fails.
[[nodiscard]] bool fit_null_model(NullModel& null);

// free_mean_parameters = mean_parameters - constraints (of null.spec); with constraints, the
// `constraint` rows over the mean parameters of `model` and mean_parameters x free_mean_parameters
// uniforms from `stream` (column by column) are orthonormalised in that order, and the later
// columns, transposed, become constraint_null_matrix. A model that reads its values in a frame of
// its own (model/fit_units.h) has its parameters in units of about their spread already; one that
// reads them as written has each mean parameter measured in units of its null standard error
// over its trait's spread for the orthonormalisation, and the columns taken back to the
// parameters' own units. False, with the message written, when that fails.
[[nodiscard]] bool build_free_mean_basis(rng_draws::WichmannHill& stream, const scoring_engine::ScoringModel& model,
                                         const FArray<double, 2>& constraint, NullModel& null);

}  // namespace parlix::family_scan_option
