// The pedigree likelihood of the scoring engine: the log-likelihood of the measured trait values of
// one pedigree under the multivariate normal model (or the multivariate t model), conditional on
// the values of its probands, with the score, the derivative of the residual quadratic form and
// the expected information.
//
// Conditioning is done by subtraction: round 1 evaluates the block of the proband positions,
// round 2 the whole pedigree, and round 1's terms are subtracted from round 2's:
//   log L = −½[(ln|Ω| − ln|Ω_P|) + (r′Ω⁻¹r − r_P′Ω_P⁻¹r_P)]   (no 2π term).
// Each block is built in pass 1 (covariances and residuals into se.omega), swept pivot by pivot
// (a pivot at or below 1e-8 switches to an inversion of the whole block by symmetric eigen-
// decomposition) and summed in pass 2 (score, quadratic-form derivative, information).
#pragma once

#include <cstdint>
#include <vector>

#include "engines/scoring_model.h"
#include "host/core/farray.h"
#include "host/model/pedigree_view.h"

namespace parlix::scoring_engine {

// The genetic model's hook on a finished likelihood: it may change the log-likelihood and the
// score (the first `parameters` elements of fisher_score), and both are taken back.
using NewLoglikelihood = void (*)(double& loglikelihood, FArray<double, 1>& score);

// A measured value of a block: its person, trait and whether its position lies after the proband
// block.
struct BlockValue {
  int32_t person = 0;
  int32_t trait = 0;
  bool outside_probands = false;
};

// Work arrays of the evaluations, sized by the largest block met and reused (they grow, never
// shrink). One workspace serves any number of evaluations, one after the other.
struct FisherWorkspace {
  std::vector<BlockValue> values;              // the measured values of the block, in value order
  std::vector<double> residual;                // y − μ per value
  std::vector<double> mean_derivative;         // per value, dμ over the model's mean positions
  std::vector<double> covariance_derivative;   // per pair i ≤ l (packed l(l − 1)/2 + i), dcov over
                                               // the model's covariance positions
  std::vector<double> information_work;        // W: (parameters, values)
  FArray<double, 1> dmu;                       // (parameters)
  FArray<double, 1> dcov;                      // (parameters)
  FArray<double, 1> score;                     // (parameters): the score handed to the genetic model
};

// Evaluates `pedigree` under se.par and leaves in the engine's state: fisher_score, dquadratic
// (the derivative of quad) and, when exact_differential(2), fisher_information (each (re)sized to
// `parameters`), degrees_of_freedom(pedigree) = the measured values outside the proband block,
// extent, border and omega of the whole-pedigree block, and cfg.t_par under the t model.
// loglikelihood and quad are as above; `iteration` only enters the near-singular warning.
//
// A value is skipped (in this order): in round 1 when its variable is suppressed; when it is at or
// above absent; when its mean is missing; under snp_pedigree_association when its person is not
// typed at the SNPs. With degrees of freedom not 0, new_loglikelihood is called once and then, for
// the t model, t_modification; a pedigree without measured value gives 0 everywhere.
//
// The warning " *** WARNING *** THE COVARIANCE MATRIX FOR PEDIGREE ..." (with every element of
// par) goes to the output file when echo > 0 and the whole-pedigree block needed the inversion.
// When that inversion fails as well, the evaluation is refused: loglikelihood is the most negative
// double, quad, the score and the information are 0, the warning is written whatever echo says,
// cfg.inconsistent_pedigree is set to the pedigree, and new_loglikelihood is not called.
// A person of the pedigree that the covariance model cannot place sets stop_program (its message
// written) and gives the same refused result.
void compute_fisher_likelihood(const ScoringModel& model, const PedigreeView& pedigree, FisherWorkspace& work,
                               double& loglikelihood, double& quad, int32_t iteration,
                               NewLoglikelihood new_loglikelihood);

// The same for the pedigree under the cursor cfg.pedigree, with the model of the configuration and
// a workspace kept for the run.
void compute_fisher_likelihood(double& loglikelihood, double& quad, int32_t iteration);

// The t model on a finished normal evaluation of the whole-pedigree block (n = se.extent values,
// ν = cfg.t_par, δ = quad, D = log_determinant): replaces loglikelihood by the t log-likelihood,
// adjusts fisher_score and sets the score of ν (the last parameter) and, when information is
// needed, its information max(|score(ν)|/10, −d²logL/dν²).
void t_modification(const ScoringModel& model, double log_determinant, double& loglikelihood, double quad);

// Pass 1 or 2 (se.pass) over the block whose measured values `work` holds (their residuals and
// mean derivatives filled): pass 1 fills omega (upper triangle and border column) and keeps the
// covariance derivatives of every pair; pass 2 adds the block's terms to fisher_score and
// dquadratic and, when se.information_needed, sets fisher_information (only values outside the
// proband block enter it, with the diagonal w(i) of Ω⁻¹ alone). False when the covariance model
// refused a pair.
[[nodiscard]] bool get_score_and_information(const ScoringModel& model, const PedigreeView& pedigree,
                                             FisherWorkspace& work);

}  // namespace parlix::scoring_engine
