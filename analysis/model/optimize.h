// The host's parameter optimiser. search() fits the parameters of the caller's parameter vector
// for the model it is given; least_squares_fit() gives a variance-component fit its
// starting values; admixture_search() fits the admixture proportions on the peeling engine's
// likelihood of one pedigree. Every fit evaluates its criterion through one loop over the pedigrees
// that are not "SKIPPED" (search_evaluation.h).
//
// Least squares (the mean model alone, parameters = mean_parameters): the criterion is half the
// copy-weighted residual sum of squares of the least-squares pass. The problem is quadratic, so one
// solve of the normal equations at par = 0, subject to the rows of `constraint` (over the first
// `parameters` columns; rows that are zero there concern other parameters and are left out) with
// right-hand sides `constraint_value`, is exact: the bordered matrix
//   [[H + C′C, C′, −g + C′d], [C, 0, d], [·, ·, 0]]
// is swept on every pivot, a pivot of the H block counting as singular at or below 1e-12 times its
// diagonal before the sweeps and a constraint pivot at or below 1e-12 times its value after the H
// block. One more evaluation at the solution confirms it: the sum of squares must not rise and the
// gradient, projected on the null space of the constraints, must vanish to 1e-8 of the largest
// each component could be at par = 0 (|y| |x_j|, from the sum of squares and the information at 0). Without any information (no usable value, or no predictor) the estimates are 0.
// The residual standard deviation of every trait is left in its variable's `scale`.
//
// Admixture search (option 15): maximises the pedigree likelihood of the one pedigree whose status
// is "PEELING_ENGINE" (computed by the peeling engine from the prepared instruction lists) over
// the caller's count of proportions in par: blocks of `populations` entries, one block per
// admixed founder (see genetic_model_routines::prior), each entry in [0, 1] and each block summing
// to 1. The search starts from equal proportions and takes Newton steps
// inside the simplices on differences of the log-likelihood (admixture_search.cpp).
//
// Variance-component mode: maximises the copy-weighted log-likelihood of the
// scoring engine for the caller's model from the starting values in `par` (set by genetic_model_routines::initial),
// subject to the constraint rows and the bounds par_min, par_max, by Fisher scoring in the null
// space of the constraints and of the parameters held at a bound (fit_variance_components).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engines/estimability.h"
#include "engines/fisher_likelihood.h"
#include "engines/parameter_vector.h"
#include "engines/peeling_engine.h"
#include "engines/scoring_model.h"
#include "host/core/farray.h"

namespace parlix::fit_units {
class Frame;
}

namespace parlix::optimize {

inline constexpr int32_t search_singular = 1;       // no unique solution, even with the constraints
inline constexpr int32_t search_inaccurate = 2;     // the solution failed its confirmation
inline constexpr int32_t search_no_value = 4;       // no pedigree has a measured value
inline constexpr int32_t search_bad_start = 5;      // the log-likelihood at the start is not finite
inline constexpr int32_t search_stopped = 6;        // stop_program was set during the search
inline constexpr int32_t fit_not_set_up = 7;        // the polygenic model or its coefficient columns could not be
                                                    // set up: the message and the termination line are written
inline constexpr int32_t fit_unbounded = 8;         // the data give the likelihood no maximum: the causes come
                                                    // back in the fit, written by the caller

// What a fit returns. A failed fit (status not 0) returns nothing else.
struct FitResult {
  int32_t status = 0;              // 0, or one of the search_ failures above
  double loglikelihood = 0.0;      // the maximised log-likelihood (a search)
  FArray<double, 1> estimates{};     // (parameters)
  FArray<double, 2> covariance{};    // (parameters, parameters): the covariance of the estimates (a search);
                                     // with variance components, of the estimates over covariance_scale
  // Variance components (parameters): a power of two for each parameter, its units, so that the
  // covariance of estimates i and j is covariance(i, j) covariance_scale(i) covariance_scale(j),
  // a product that the reports never form: in units of the data far from 1 it would overflow or
  // underflow where every printed number holds.
  FArray<double, 1> covariance_scale{};
  FArray<double, 1> standard_errors{};  // (parameters): covariance_scale(j) √max(covariance(j, j), 0)
                                        // (variance components); 0 for a parameter that is not estimable
  // Variance components: the functions of the parameters that the data determine, in the
  // coordinates of the estimates over covariance_scale; the covariance gives the variance of every
  // estimable one.
  scoring_engine::Estimability estimability{};
  // Variance components, per pedigree (index p − 1; 0 for a pedigree "SKIPPED"): the
  // log-likelihood times pedigree_copies, the residual quadratic form and the measured values
  // outside the proband block.
  std::vector<double> pedigree_loglikelihood{};
  std::vector<double> quadratic_form{};
  std::vector<int32_t> degrees_of_freedom{};
  int32_t iterations = 0;          // the iterations the search took (a search)
  // A search met its convergence test: its estimates are a maximum (not set by a failed fit).
  bool converged = false;
  bool iteration_limit = false;    // a variance-component search stopped at maximum_iterations
  // A polygenic fit (estimate_polygenic_qtl): ν under the t model (0 otherwise) and the
  // heritability its estimate summary wrote (none when it wrote none).
  double t_parameter = 0.0;
  std::optional<double> heritability{};
  // A polygenic fit that failed with fit_unbounded: why its likelihood has no maximum
  // (unbounded_likelihood::causes).
  std::vector<std::string> no_maximum{};
};

// The asymptotic covariance of a search's fit as the estimate summary reads it, over
// covariance_scale: the square roots of the covariance's diagonal (the standard errors of the
// parameters the data determine; for the others those of the generalised inverse, which the
// functions the data determine read), the covariances off it.
FArray<double, 2> asymptotic_covariance(const FitResult& fit);

// The least-squares fit of `model` (make_mean_model) under the constraint rows of `parameters`:
// its estimates, with status 0, or search_singular / search_inaccurate with every estimate not a
// number. It evaluates at parameters.par, which it leaves holding the estimates in
// par(1..parameters) (grown to `parameters` when shorter), and leaves the residual standard
// deviation of every trait in its variable's `scale`. Writes nothing.
[[nodiscard]] FitResult least_squares_fit(const scoring_engine::ScoringModel& model,
                                          scoring_engine::ParameterVector& parameters);

// Runs the variance-component search of the model of `frame` (whose strain records' strain square
// follows each point evaluated) in the frame's units (fit_units.h), from the start, bounds and
// constraint rows of `parameters`, and returns its fit in the units of `parameters`;
// parameters.par holds the estimates on return.
// The caller stores what it keeps: every field of the fit (a standard error and a covariance are 0
// for a parameter held at a bound; a standard error is 0 for a parameter that is not estimable,
// which the output file names in " *** WARNING *** THE DATA CANNOT SEPARATE THE PARAMETERS
// BELOW: ..."). A search that does not converge (within maximum_iterations, iteration_limit
// set, or because no step raises the log-likelihood any more while its score is not 0) still
// succeeds with the best estimates it found and converged false, and leaves its warning to the
// caller (warn_not_converged), which knows whether those estimates are the ones it reports;
// search_no_value, search_bad_start and search_stopped are failures.
[[nodiscard]] FitResult search(const fit_units::Frame& frame, int32_t maximum_iterations,
                               scoring_engine::ParameterVector& parameters);

// The warning of a variance-component search that did not converge, on the terminal (whatever
// verbose says), in the output file and in the summary file:
//    *** WARNING *** THE PARAMETER SEARCH DID NOT CONVERGE IN 100 ITERATIONS (MAXIMUM_ITERATIONS):
//    THE ESTIMATES REPORTED ARE THE BEST IT FOUND, NOT A MAXIMUM OF THE LIKELIHOOD.
// or, when no step raises the log-likelihood any more, " ... DID NOT CONVERGE: AFTER 12 ITERATIONS
// NO STEP RAISES" / " THE LOG-LIKELIHOOD ANY MORE, THOUGH ITS SCORE IS NOT 0;" and the same last
// line ("1 ITERATION" for one).
void warn_not_converged(const FitResult& fit);

// The admixture search on the pedigree's list in `lists`, evaluated in `workspace`: the estimates,
// their covariance and the log-likelihood over the first `proportions` entries of parameters.par
// (0 is a valid search of the likelihood alone), parameters.par holding the estimates on return
// (the genetic model's priors read it while the search evaluates); the warning of
// warn_search_not_converged (likelihood_differences.h) when it does not converge. When the engine
// finds the pedigree inconsistent (sd.run_status.inconsistent_pedigree is set) or stops the run
// (sd.run_status.stop_program) it returns search_stopped, search_no_value when no pedigree is
// "PEELING_ENGINE".
[[nodiscard]] FitResult admixture_search(const peeling_engine::PeelingLists& lists,
                                         peeling_engine::PeelingWorkspace& workspace,
                                         scoring_engine::ParameterVector& parameters, int32_t proportions);

// A fit on the pedigree likelihood of a model of the user's own (option 30); its iterations are
// the Newton iterations it took. `information` is the observed information at the estimates, from
// differences of the log-likelihood (likelihood_differences.h), and `resolution` the smallest
// curvature those differences resolve (a direction of lower information cannot be told from a
// flat one).
struct PeelingFit : FitResult {
  FArray<double, 2> information{};  // (parameters, parameters)
  double resolution = 0.0;
};

// How long a search on a pedigree likelihood may run, and whether it warns when it stops short.
struct PeelingSearchSettings {
  int32_t maximum_iterations = 0;  // at most this many Newton iterations
  bool warns = true;               // the warning of warn_search_not_converged when it does not converge
};

// Maximises the log-likelihood of `model` over the pedigrees whose status is "PEELING_ENGINE" (each
// one's peeling log-likelihood from its list in `lists` times its pedigree_copies) over the
// parameters par(1..n), n = par.size(), which have no bounds, from the values par holds, in at most
// maximum_iterations iterations. Each iteration takes the score and the observed information by
// differences of the log-likelihood (likelihood_differences.h) and steps by Newton on the
// eigenvectors of the information whose curvature the differences can tell from 0 (above
// 1e-5 (1 + |log-likelihood|)), along the score on the others (nearly linear far from the
// maximum, or curving upwards; a slope of at most 1e-8 (1 + |log-likelihood|) counts as none):
// that part starts moving no parameter by more than 1, doubles (at most 20 times) while the
// log-likelihood keeps rising, and keeps its length into the next iteration. A step is halved (at
// most 30 times) until it achieves a quarter of the rise its model predicts (a long step on a
// curvature the data barely show would otherwise leap past a maximum to a far plateau); a point
// where some pedigree's likelihood is 0 or not finite (say a weight that overflows there) counts
// as lower, and so does one a step of the differences away from such a point (the score and the
// information could not be taken there): the search backs off to the furthest point whose
// differences can be taken.
// Converged when the information is curved every way and the Newton step would gain at most
// 1e-12 (1 + |log-likelihood|) / 2 (that step is taken unless it lowers the log-likelihood),
// when a full step moves no parameter by more than 1e-8 (1 + its size), or when no step raises
// the log-likelihood. At the estimates the observed information and the score are measured by
// curvature_differences along the eigenvectors of the last iteration's information (of one taken
// there by differences of step 1e-4 when the search took no iteration), over steps of each one's
// own; after a search that converged, while that information is curved every way (above
// flat_curvature_limit) and its Newton step moves the estimates by more than 1e-7 standard errors,
// the step is taken (at most 3 times: when it does not lower the log-likelihood, or when the rise
// it promises is below value_rounding) and both measured again there. `resolution` is
// flat_curvature_limit, or resolved_curvature of the log-likelihood where some entry kept the
// first measure. The covariance is the inverse of that information (0 in the directions where it is
// not positive definite); pedigree_loglikelihood holds every pedigree's copy-weighted
// log-likelihood there (0 for the others), and par the estimates. With n = 0 the fit is the
// likelihood of the model as it stands. Any other evaluation that fails (at the start or for its
// differences, or at the estimates: a pedigree inconsistent under the model; or any that stops the
// run; the engine's flags are raised, and the line of the inconsistency written once unless the
// workspace keeps it quiet) ends the fit with search_stopped; search_no_value when no pedigree is
// "PEELING_ENGINE". The warning of warn_search_not_converged when it does not converge. This form
// runs MAXIMUM_ITERATIONS iterations and warns.
[[nodiscard]] PeelingFit peeling_search(const peeling_engine::GeneticModel& model,
                                        const peeling_engine::PeelingLists& lists,
                                        peeling_engine::PeelingWorkspace& workspace, FArray<double, 1>& par);

// The log-likelihood of the view's pedigree at the values the search has just written into par.
using PedigreeLoglikelihood = std::function<peeling_engine::PeelStatus(const PedigreeView&, double&)>;

// The same search over a pedigree log-likelihood of the caller's own (the engine's, or a function
// of several evaluations by it), with every pedigree's value as above, run as `settings` say.
[[nodiscard]] PeelingFit peeling_search(const PedigreeLoglikelihood& pedigree_loglikelihood, FArray<double, 1>& par,
                                        const PeelingSearchSettings& settings);

// The log-likelihoods of the pedigrees `views` (in order) at the values the search has just
// written into par, into `values` (values[i] for views[i], sized as views): each in turn up to the
// first whose status is not computed or whose value is not finite, that one's status left in
// `status`; returns its index (views.size() when there is none). A caller whose pedigrees share
// work at a point (alike pedigrees peeled once) takes the point once, not at every pedigree.
using PointLoglikelihoods = std::function<std::size_t(const std::vector<PedigreeView>& views,
                                                      std::vector<double>& values, peeling_engine::PeelStatus& status)>;

// The same search over the log-likelihoods of all the pedigrees at a point at once.
[[nodiscard]] PeelingFit peeling_search(const PointLoglikelihoods& loglikelihoods, FArray<double, 1>& par,
                                        const PeelingSearchSettings& settings);

// ---- The variance-component search ----

// What the search works on: the starting point (feasible for the constraints and bounds after
// projection), the bounds, the constraint rows C (rows, parameters) with right-hand sides d, and
// the iteration limit.
struct FitProblem {
  FArray<double, 1> start;
  FArray<double, 1> lower;
  FArray<double, 1> upper;
  FArray<double, 2> constraint;
  FArray<double, 1> constraint_value;
  int32_t maximum_iterations = 100;
};

// The fit (status 0, or search_no_value, search_bad_start, search_stopped; the covariance is the
// constrained inverse observed information on the directions the data determine, with their
// estimability (estimable_covariance.h); the standard errors are left to the caller) with the
// state of the search.
struct VarianceFit : FitResult {
  bool expected_covariance = false;  // the observed information was not positive definite in the
                                     // estimable free directions, so the covariance uses the
                                     // exact expected one
  // The evaluations of the search whose covariance matrices needed the fallback inversion, for
  // the caller to write (scoring_engine::write_singular_blocks).
  scoring_engine::SingularBlocks singular;
};

// Fisher scoring for the model: at each iteration the step δ = Z (Z′BZ)⁺ Z′s, with s the summed
// score, B the engine's exact expected information J (every element of each pedigree's Ω⁻¹) plus a
// secant correction, and Z an orthonormal basis (by gram_schmidt) of the null space of the
// constraint rows and of the parameters held at a bound (a parameter at a bound is held while the
// quadratic model's multiplier pushes it outward). The step is planned in a frame δ = F φ whose
// coordinates φ have unit information at the point (1/√ of the diagonal of F′JF) after, with
// several traits, each class's loadings are taken for the traits whitened by the total covariance
// matrix of the classes (V = C C′; a column of loadings is C times the whitened one): the step and
// the cut-offs below (the pseudo-inverse drops eigenvalues at or below 1e-12 of the largest) are
// then the same whatever the traits' units (1e-9 to 1e9) and origin, and two traits that
// correlate at 0.999 or copy each other up to a little noise keep a metric of moderate condition.
// After each step the correction takes the BFGS update that makes B reproduce the observed change
// of the score along the step (B − J is carried over to the next J; it is dropped when Z′BZ is not
// positive definite). The step is shortened to the nearest bound and halved (at most 20 times)
// while the log-likelihood does not rise or is not finite. The leading loading of a factor (of a
// class with several traits, or of an INBRED-STRAIN class) is not held at its bound 0: a step that
// takes it below 0 negates the factor's column of loadings, which leaves L L′ and the likelihood
// unchanged; the score, J and the correction at that point turn with the loadings. The information
// of the loadings vanishes with them, so near a covariance matrix of lower rank the scoring step
// overshoots: in a model with loadings, a step whose rise falls below a quarter of the quadratic
// model's prediction (t s′δ − t² s′δ / 2 for the step tδ taken) makes the next step a Newton step,
// whose B has the rows and columns of the loadings from the observed information (a forward
// difference of the score along each loading, step 1e-4·max(|loading|, 1/√J)), backward where the
// forward point cannot be evaluated), each eigenvalue of Z′BZ replaced by its size and by at least
// 1e-6 of the largest. A step that cannot rise while s′δ is not negligible is planned again: in a
// model with loadings first as a Newton step, then without the correction, then with the diagonal
// of Z′BZ raised by 1e-8, 1e-6, ..., 1e2 times its largest element. Converged when the last rise
// was below 1e-8·(1 + |loglik|) and the score statistic s′δ is at most 1e-10 (or the log-likelihood
// cannot rise any more with s′δ that small).
//
// The bounds: a climb ends at a local maximum, and where a variance's maximum is at its bound the
// loadings reach it only slowly (and leave the loadings under it undetermined). So after the climb
// (after 25 iterations when it has not converged by then) fits at the bounds are tried, one after
// the other from the best fit so far: with one trait each variance at its lower bound (the climb
// starts there with the variance held and its value shared among the other variances; it gives up
// as soon as the likelihood pulls the variance inward), and with loadings each factor column fixed
// at 0 (its loadings' squares added to the leading loadings of their rows in the later columns of
// the class), the column only when its leading loading's square is at most 1% of its row's variance
// over the classes or the climb has not converged. A trial gives up after 3 iterations once its
// log-likelihood plus 10 s′δ + 1 stays below the fit's. A trial that converges more than 1e-7 above
// the fit's log-likelihood becomes the fit, and so does one within 1e-7 of it when the fit is next
// to the bound already (the column's leading loading as small as above), its held or fixed
// parameters at their bounds (AT BOUND in the reports). A climb short of its maximum that no trial replaced goes on to
// the iteration limit, and its bounds are tried again when it converges. Otherwise the search stops
// at maximum_iterations (iteration_limit) or when the damping is spent.
// The covariance is Z (Z′HZ)⁻¹ Z′ with H the observed information, from central differences of the
// engine's score (forward or backward next to a bound; the step 1e-4 of the parameter's standard
// error by J), symmetrised; where the exact expected information is singular on Z, the same on the
// directions it determines (estimable_covariance). The points are evaluated in parameters.par, which
// holds the estimates on return (its other members are not read).
VarianceFit fit_variance_components(const scoring_engine::ScoringModel& model, const FitProblem& problem,
                                    scoring_engine::ParameterVector& parameters);

// ---- The bordered table of score tests ----

// Fills `table` (m x m, both triangles; the caller sizes it m = parameters + constraints + 1) for
// n = size of `information` and k = m − n − 1 constraint rows:
//   [[J + CᵀC, Cᵀ, s], [C, 0, 0], [sᵀ, 0, 0]]
// with J = information, CᵀC = ctc, s = neg_score and the rows of C taken from columns 1..k of
// `orthogonal` (the constraint rows after gram_schmidt: an orthonormal basis of the same space).
// Sweeping pivots 1..n (each positive) and then n + 1..n + k (each negative) leaves in the corner
// minus the score statistic sᵀZ(ZᵀJZ)⁻¹Zᵀs of the directions Z that satisfy Cδ = 0, and in the
// border column the constrained Fisher step.
void set_table(const FArray<double, 2>& ctc, const FArray<double, 1>& neg_score, const FArray<double, 2>& information,
               const FArray<double, 2>& orthogonal, FArray<double, 2>& table);

// Frees the arrays of `parameters`: constraint_value, par, par_max, par_min, par_name, constraint
// and grid (each only when allocated).
void clean_up_search(scoring_engine::ParameterVector& parameters);

}  // namespace parlix::optimize
