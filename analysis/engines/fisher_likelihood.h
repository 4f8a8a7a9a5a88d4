// The pedigree likelihood of the scoring engine: the log-likelihood of the measured trait values of
// one pedigree under the multivariate normal model (or the multivariate t model), conditional on
// the values of its probands, with the score, the derivative of the residual quadratic form and
// the expected information.
//
// Conditioning is done by subtraction: round 1 evaluates the block of the proband positions,
// round 2 the whole pedigree, and round 1's terms are subtracted from round 2's:
//   log L = −½[(ln|Ω| − ln|Ω_P|) + (r′Ω⁻¹r − r_P′Ω_P⁻¹r_P)]   (no 2π term).
// Each block is built in pass 1 (covariances and residuals into the workspace's omega), swept pivot by pivot
// (a pivot at or below 1e-8 switches to an inversion of the whole block by symmetric eigen-
// decomposition) and summed in pass 2 (score, quadratic-form derivative, information).
#pragma once

#include <Eigen/Core>
#include <cstdint>
#include <deque>
#include <set>
#include <vector>

#include "engines/parameter_vector.h"
#include "engines/scoring_model.h"
#include "host/core/farray.h"
#include "host/core/pedigree_view.h"

namespace parlix::scoring_engine {

// A measured value of a block: its person, trait, whether its position lies after the proband
// block, and how the frame reads it.
struct BlockValue {
  int32_t person = 0;
  int32_t trait = 0;
  bool outside_probands = false;
  const FrameValue* value = nullptr;  // the frame's combination it reads; none: y′ of `trait`
};

// The evaluations whose whole-pedigree block needed the fallback inversion, by cause: nearly
// singular and inverted by the fallback, or refused when that inversion failed as well. A search
// meets the same block at many of its evaluations; its warning is written once per cause
// (write_singular_blocks).
struct SingularBlocks {
  struct Cause {
    int64_t evaluations = 0;     // the evaluations that met it
    std::set<int32_t> pedigrees;  // the pedigrees they evaluated
    // The first such evaluation: its pedigree, the iteration it was made for and the parameters.
    int32_t pedigree = 0;
    int32_t iteration = 0;
    FArray<double, 1> par;
  };
  Cause inverted;
  Cause refused;

  bool empty() const { return inverted.evaluations == 0 && refused.evaluations == 0; }
};

// The working state of the evaluations: the block being evaluated and the work arrays, sized by
// the largest block met and reused. One workspace serves any number of evaluations, one after the
// other; each thread owns its own.
//
// Layout of a block: values are positions of perm_proband in increasing order and, within a
// position, traits 1..quantitative_traits, skipped values unnumbered; rows and columns 1..extent
// of `omega`, `diagonal` and `last_column` follow this order.
// `omega` (border x border, border = extent + 1) for covariance matrix Ω and residuals r:
// built: upper triangle Ω, column border r, corner 0; swept: upper triangle and diagonal −Ω⁻¹,
// column border Ω⁻¹r, corner −r′Ω⁻¹r, while the strict lower triangle and row border still hold
// Ω and r; inverted by the near-singular fallback: −Ω⁻¹ in both triangles, Ω⁻¹r in column and
// row border, corner −r′Ω⁻¹r. After an evaluation it describes the whole-pedigree block of the
// pedigree just evaluated (or, when that pedigree had no measured value, the last block that had).
struct FisherWorkspace {
  // ---- The block being evaluated ----
  int32_t extent = 0;  // measured values of the block
  int32_t border = 0;  // extent + 1: the residual row and column of omega
  FArray<double, 2> omega;
  FArray<double, 1> diagonal;     // the diagonal of Ω before sweeping
  FArray<double, 1> last_column;  // the residuals r before sweeping
  FArray<double, 2> varmatrix;    // the block while a nearly singular block is inverted
  int32_t pass = 0;               // 1 while omega is built and swept, 2 while the score is summed
  int32_t round = 0;              // 1 the proband block, 2 the whole pedigree
  double log_units = 0.0;         // Σ ln unit(t) over the block's values (the model's data frame)
  bool information_needed = false;

  // ---- Work arrays ----
  std::vector<BlockValue> values;              // the measured values of the block, in value order
  std::vector<double> residual;                // y − μ per value
  std::vector<double> mean_derivative;         // per value, dμ over the model's mean positions
  std::vector<double> covariance_derivative;   // per pair i ≤ l (packed l(l − 1)/2 + i), dcov over
                                               // the model's covariance positions
  std::vector<double> information_work;        // W: (parameters, values)
  FArray<double, 1> dmu;                       // (parameters)
  FArray<double, 1> dcov;                      // (parameters)
  std::vector<double> dcov_sum;                // a combined value's covariance derivatives
  std::deque<FramePattern> patterns;           // the frame's patterns the block met that it holds none of

  // ---- What the evaluations met, until write_singular_blocks writes it ----
  SingularBlocks singular;
};

// Coordinates ψ of the parameters in which an evaluation takes its derivatives: a change δψ moves
// the parameters by δθ = along·δψ. The score, the derivative of the quadratic form and the
// information are then those of ψ, formed from the derivatives of every value's mean and of every
// pair's covariance along the columns of `along` before any product. Where the derivatives along
// the parameters nearly cancel (two traits that all but copy each other, whose covariance
// matrices are nearly singular: the information of the loadings is 10¹⁵ times sharper along what
// breaks the copy than along what keeps it), those along well-chosen columns keep their digits,
// which the information of the parameters, transformed afterwards, has lost. `along` is
// invertible; a column combines positions of the mean parameters alone or of the covariance
// parameters alone (any positions under the user model, whose derivatives cover all of them), and
// leaves ν of the t model as it is; `back` is along⁻ᵀ, which takes a score of ψ back to the
// parameters (for the user's hook, which works in them).
struct DerivativeFrame {
  Eigen::MatrixXd along;
  Eigen::MatrixXd back;
};

// What a caller asks of one evaluation.
struct FisherRequest {
  bool information = false;  // compute the expected information
  // With information: the exact expected information of the conditional likelihood (below) instead
  // of the optimiser's approximation from the diagonal of Ω⁻¹. A score test needs the exact one.
  bool exact_information = false;
  int32_t iteration = 0;     // named in the near-singular warning
  const DerivativeFrame* frame = nullptr;  // none: the derivatives are those of the parameters
};

// The result of one pedigree's evaluation.
struct PedigreeFit {
  double loglikelihood = 0.0;
  double quadratic_form = 0.0;     // quad, as above
  int32_t degrees_of_freedom = 0;  // the measured values outside the proband block
  FArray<double, 1> score;         // (parameters)
  FArray<double, 1> dquadratic;    // (parameters): the derivative of the quadratic form
  FArray<double, 2> information;   // (parameters, parameters), allocated when asked for
  bool refused = false;            // the evaluation could not be formed
};

// Evaluates `pedigree` at the values of `parameters`: the log-likelihood and quad as above, the
// score, the derivative of quad and, when the request asks for it, the expected information (the
// last three in the coordinates of the request's frame when it has one), with the degrees of
// freedom. It leaves extent, border and omega of the whole-pedigree block in `work`.
//
// The exact expected information is formed by subtraction like the likelihood: that of the whole
// pedigree less that of the proband block, each block's being
//   Σ_(i,l) Ω⁻¹(i, l) dμ(i) dμ(l)′ + ½ tr(Ω⁻¹ dΩ_a Ω⁻¹ dΩ_b)   (a, b the covariance positions),
// so that it is the variance of the score of the conditional likelihood under the model. The t
// model and the user's hook change it as they change the approximate one.
//
// A value is skipped (in this order): in round 1 when its variable is suppressed; when it is at or
// above absent; when its mean is missing; under snp_pedigree_association when its person is not
// typed at the SNPs. With degrees of freedom not 0, the model's new_loglikelihood hook (when it has
// one) is called once and then, for the t model, t_modification; a pedigree without measured value
// gives 0 everywhere.
//
// An evaluation whose whole-pedigree block needed the inversion is recorded in work.singular
// (inverted). When that inversion fails as well, the evaluation is refused: loglikelihood is the
// most negative double, quad, the score and the information are 0, it is recorded in
// work.singular (refused), sd.run_status.inconsistent_pedigree is set to the pedigree, and the
// hook is not called. A person of the
// pedigree that the covariance model cannot place sets stop_program (its message written) and
// gives the same refused result. The degrees of freedom of a refused evaluation are those of the
// round it stopped in.
[[nodiscard]] PedigreeFit compute_fisher_likelihood(const ScoringModel& model, const PedigreeView& pedigree,
                                                    const ParameterVector& parameters, FisherWorkspace& work,
                                                    const FisherRequest& request = {});

// Writes to the output file the warnings of `blocks` and empties it: for the nearly singular
// blocks when echo > 0, for the refused ones whatever echo says. Each names the first evaluation
// that met its cause, "(/,A,I4,/,A,I4,A,/,A,/,(T27,4(2X,E11.4)))" (E12.4E3 fields when a parameter
// needs three exponent digits):
//    *** WARNING *** THE COVARIANCE MATRIX FOR PEDIGREE   3
//    WAS NEARLY SINGULAR AT ITERATION   2.  SPECIAL CARE
//    WAS USED TO INVERT IT.  THE PARAMETERS AT THAT TIME WERE:
//                                0.1000E+01  0.5000E+00 ...
// a refused one then " THE INVERSION FAILED AS WELL, AND THE PEDIGREE'S LIKELIHOOD WAS REFUSED.",
// and a cause met more than once " THE SAME HAPPENED AT <n> EVALUATIONS IN ALL (OF <k> PEDIGREES);
// ONLY THE FIRST IS SHOWN." (each count with its noun in the singular for 1).
void write_singular_blocks(SingularBlocks& blocks, int32_t echo);

// The t model on a finished normal evaluation of the whole-pedigree block (n = work.extent values,
// ν = par(parameters), δ = fit.quadratic_form, D = log_determinant): replaces fit.loglikelihood by
// the t log-likelihood, adjusts fit.score and sets the score of ν (the last parameter) and, when
// information is needed, its information max(|score(ν)|/10, −d²logL/dν²).
void t_modification(const ScoringModel& model, const FArray<double, 1>& par, const FisherWorkspace& work,
                    double log_determinant, PedigreeFit& fit);

// Pass 1 or 2 (work.pass) over the block whose measured values `work` holds (their residuals and
// mean derivatives filled): pass 1 fills omega (upper triangle and border column) and keeps the
// covariance derivatives of every pair; pass 2 adds the block's terms to fit.score and
// fit.dquadratic and, when work.information_needed, sets fit.information (only values outside the
// proband block enter it, with the diagonal w(i) of Ω⁻¹ alone). False when the covariance model
// refused a pair.
[[nodiscard]] bool get_score_and_information(const ScoringModel& model, const PedigreeView& pedigree,
                                             const FArray<double, 1>& par, FisherWorkspace& work, PedigreeFit& fit);

}  // namespace parlix::scoring_engine
