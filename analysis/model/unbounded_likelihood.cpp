#include "model/unbounded_likelihood.h"

#include <Eigen/Dense>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engines/covariance_model.h"
#include "engines/mean_model.h"
#include "host/core/constants.h"
#include "host/core/farray.h"
#include "host/core/fortran_format.h"
#include "host/core/messages.h"
#include "host/core/pedigree_view.h"
#include "host/core/structures.h"
#include "host/core/tools.h"
#include "model/free_directions.h"

namespace parlix::unbounded_likelihood {
namespace {

using Matrix = Eigen::MatrixXd;
using Vector = Eigen::VectorXd;
using scoring_engine::ClassKind;
using scoring_engine::CovarianceClass;
using scoring_engine::ScoringModel;

constexpr double residual_tolerance = 1.0e-9;  // a residual that counts as none, relative to the spread
constexpr double null_tolerance = 1.0e-9;      // a coefficient matrix's eigenvalue taken as 0, relative
constexpr double support_tolerance = 1.0e-6;   // a trait's weight in a combination without residual
// Traits whose residuals correlate within this of ±1 are a copy (one with noise of up to 4.5e-5 of
// its standard deviation) where the fit takes them as they are: the maximum, if there is one, lies
// where their covariance matrices are singular but for 2e-9 of their variance or less, a share that
// the covariances, formed from the loadings in double precision, resolve only to 1e-7 or worse, and
// that a search does not reach. A fit that decorrelates the traits holds what a near copy adds to
// the others in numbers of their own size: there only a copy to the rounding of its values is one
// (a residual of at most the frame's copy share of its spread, an eigenvalue of at most its square;
// fit_units has refused a closer copy that is not one by name before).
constexpr double copy_tolerance = 1.0e-9;
constexpr double rank_tolerance = 1.0e-9;      // a singular value of predictors in their units taken as 0

// The values of the fit as the scoring engine counts them, with the mean's predictors in the free
// directions of the constraint rows. Each trait's values are measured from one of them where its
// predictors fit a constant (the likelihood then does not depend on the trait's origin), and in a
// power of 2 of their largest size: exact changes that make every test below the same in any
// origin and units.
struct Values {
  std::vector<PedigreeView> pedigrees;         // pedigrees with at least one value
  std::vector<std::vector<int32_t>> of;        // per pedigree there, the indices of its values
  std::vector<int32_t> person;
  std::vector<int32_t> trait;
  std::vector<double> y;
  std::vector<Vector> x;                       // the predictors, one column per free direction
  std::vector<bool> level;                     // per trait t (at t − 1), its predictors fit a constant
};

std::string trait_name(int32_t t) { return std::string(sd.variable(sd.quantitative_trait(t).variable).name.trim()); }

Values measured_values(const ScoringModel& model, const scoring_engine::ParameterVector& parameters) {
  const int32_t rows = parameters.constraint.allocated() ? static_cast<int32_t>(parameters.constraint.size(1)) : 0;
  Matrix free;
  if (!optimize::free_directions(parameters.constraint, rows, model.parameters, free)) return {};
  FArray<double, 1> dmu(model.parameters);
  Values v;
  for (const PedigreeView pedigree : all_pedigrees()) {
    if (sd.pedigree_summary(pedigree.pedigree).status == "SKIPPED") continue;
    std::vector<int32_t> here;
    for (int32_t j = pedigree.first_person; j <= pedigree.last_twin; ++j) {
      const int32_t p = std::abs(sd.perm_proband(j));
      const person_type& who = sd.person(p);
      for (int32_t t = 1; t <= model.traits; ++t) {
        const double y = scoring_engine::trait_value(model, p, t);
        if (y >= model.absent) continue;
        double mu = 0.0;
        bool missing = false;
        dmu.fill(0.0);
        scoring_engine::mean_routine(model, pedigree, parameters.par, mu, dmu, p, t, missing);
        if (missing || (model.snp_pedigree_association && who.typed_at_snps != 1)) continue;
        here.push_back(static_cast<int32_t>(v.y.size()));
        v.person.push_back(p);
        v.trait.push_back(t);
        v.y.push_back(y);
        Vector row(model.parameters);
        for (int32_t q = 1; q <= model.parameters; ++q) row(q - 1) = dmu(q);
        v.x.emplace_back(free.transpose() * row);
      }
    }
    if (here.empty()) continue;
    v.pedigrees.push_back(pedigree);
    v.of.push_back(std::move(here));
  }
  return v;
}

// The residual of b after its least-squares fit on the columns of a, each column measured in its
// entry of `unit` (the size of the predictor it comes from over all the values). The columns so
// measured span the directions of their singular values above rank_tolerance; the rest is
// rounding: two columns of ones that one sum fits equally, or a predictor's contrast between the
// values of two persons it gives the same value (MZ twins), which would otherwise fit the
// contrasts of the values exactly, however small, when there are fewer of them than predictors.
Vector residual(const Matrix& a, const Vector& b, const Eigen::RowVectorXd& unit) {
  if (a.cols() == 0 || a.rows() == 0) return b;
  Matrix measured = a;
  for (Eigen::Index c = 0; c < a.cols(); ++c)
    measured.col(c) = unit(c) > 0.0 ? Vector(a.col(c) / unit(c)) : Vector::Zero(a.rows());
  const Eigen::BDCSVD<Matrix> svd(measured, Eigen::ComputeThinU);
  Eigen::Index rank = 0;
  while (rank < svd.singularValues().size() && svd.singularValues()(rank) > rank_tolerance) ++rank;
  const auto basis = svd.matrixU().leftCols(rank);
  return b - basis * (basis.transpose() * b);
}

Vector residual(const Matrix& a, const Vector& b) { return residual(a, b, a.colwise().norm()); }

// Trait t's values and the rows of their predictors.
void trait_rows(const Values& v, int32_t t, Vector& y, Matrix& a) {
  std::vector<std::size_t> rows;
  for (std::size_t i = 0; i < v.y.size(); ++i)
    if (v.trait[i] == t) rows.push_back(i);
  const auto n = static_cast<Eigen::Index>(rows.size());
  y.resize(n);
  a.resize(n, v.x.empty() ? 0 : v.x.front().size());
  for (Eigen::Index r = 0; r < n; ++r) {
    y(r) = v.y[rows[static_cast<std::size_t>(r)]];
    a.row(r) = v.x[rows[static_cast<std::size_t>(r)]].transpose();
  }
}

// Measures each trait's values from its first one where its predictors fit a constant, and in
// the power of 2 at or below the largest size of them (values that are all 0 stay so): both
// exact, and what the likelihood's maximum does not depend on.
void standardise(Values& v, int32_t traits) {
  v.level.assign(static_cast<std::size_t>(traits), false);
  for (int32_t t = 1; t <= traits; ++t) {
    Vector y;
    Matrix a;
    trait_rows(v, t, y, a);
    if (y.size() == 0) continue;
    const auto n = static_cast<double>(y.size());
    const bool level = residual(a, Vector::Ones(y.size())).norm() <= residual_tolerance * std::sqrt(n);
    v.level[static_cast<std::size_t>(t - 1)] = level;
    const double origin = level ? y(0) : 0.0;
    double largest = 0.0;
    for (std::size_t i = 0; i < v.y.size(); ++i)
      if (v.trait[i] == t) largest = std::max(largest, std::abs(v.y[i] - origin));
    const int exponent = largest > 0.0 ? std::ilogb(largest) : 0;
    for (std::size_t i = 0; i < v.y.size(); ++i)
      if (v.trait[i] == t) v.y[i] = std::ldexp(v.y[i] - origin, -exponent);
  }
}

// The spread of values of trait t, against which a residual is measured: their distance from
// their mean where the trait's predictors fit a constant, else their size; 1 when it is 0.
double spread(const Values& v, int32_t t, const Vector& y) {
  const double size =
      v.level[static_cast<std::size_t>(t - 1)] ? (y.array() - y.mean()).matrix().norm() : y.norm();
  return size > 0.0 ? size : 1.0;
}

// The parameters with every covariance of the classes 0 but trait t's variance 1 in the classes of
// `chosen` (positions in model.classes): its own first loading, or the variance of one trait.
FArray<double, 1> class_point(const ScoringModel& model, const FArray<double, 1>& par, int32_t t,
                              const std::vector<std::size_t>& chosen) {
  FArray<double, 1> point = par;
  for (const CovarianceClass& k : model.classes)
    for (int32_t j = k.offset + 1; j <= k.offset + k.count; ++j) point(j) = 0.0;
  for (const std::size_t c : chosen) {
    const CovarianceClass& k = model.classes[c];
    point(model.traits == 1 ? k.offset + 1 : k.row_start(t) + 1) = 1.0;
  }
  return point;
}

// The covariance of the values `of` of the pedigree at `point` (false when the engine stops).
bool covariances(const ScoringModel& model, const PedigreeView& pedigree, const FArray<double, 1>& point,
                 const Values& v, const std::vector<int32_t>& of, Matrix& k) {
  const auto n = static_cast<Eigen::Index>(of.size());
  FArray<double, 1> dcov(model.parameters);
  k.resize(n, n);
  for (Eigen::Index l = 0; l < n; ++l)
    for (Eigen::Index i = 0; i <= l; ++i) {
      const auto a = static_cast<std::size_t>(of[static_cast<std::size_t>(i)]);
      const auto b = static_cast<std::size_t>(of[static_cast<std::size_t>(l)]);
      double cov = 0.0;
      if (!scoring_engine::covariance_routine(
              model, pedigree, point, cov, dcov, {v.person[a], v.person[b]},
              tools::locate_vector_index(v.person[a], v.person[b], pedigree.first_person - 1),
              {v.trait[a], v.trait[b]}, scoring_engine::twin_pair(model, v.person[a], v.person[b])))
        return false;
      k(i, l) = k(l, i) = cov;
    }
  return true;
}

// A user's covariance hook that keeps a covariance where the classes give none.
bool covariance_without_classes(const ScoringModel& model, const scoring_engine::ParameterVector& parameters,
                                const Values& v) {
  if (!model.user_model) return false;
  const FArray<double, 1> point = class_point(model, parameters.par, 1, {});
  Matrix k;
  for (std::size_t q = 0; q < v.pedigrees.size(); ++q) {
    if (!covariances(model, v.pedigrees[q], point, v, v.of[q], k)) return true;
    if (!k.isZero(0.0)) return true;
  }
  return false;
}

// The indices of trait t's values among `of`.
std::vector<int32_t> of_trait(const Values& v, const std::vector<int32_t>& of, int32_t t) {
  std::vector<int32_t> kept;
  for (const int32_t i : of)
    if (v.trait[static_cast<std::size_t>(i)] == t) kept.push_back(i);
  return kept;
}

// Trait t's residuals are none once its predictors are fitted: the lines saying so, or none.
std::vector<std::string> fitted_trait(const Values& v, int32_t t) {
  Vector b;
  Matrix a;
  trait_rows(v, t, b, a);
  if (b.size() == 0) return {};
  if (residual(a, b).norm() > residual_tolerance * spread(v, t, b)) return {};
  if (b.maxCoeff() == b.minCoeff())
    return {msg::cat(" THE TRAIT ", trait_name(t), " DOES NOT VARY: EVERY VALUE OF IT IS THE SAME.")};
  return {msg::cat(" THE PREDICTORS OF THE TRAIT ", trait_name(t), " FIT EVERY VALUE OF IT EXACTLY.")};
}

// The traits of `set` (bit t − 1 for trait t) are linearly dependent beyond their predictors in
// every person measured for all of them: that set, or the smaller set within it that is, or 0.
// Dependent counts to within `tolerance`: an eigenvalue of the correlation matrix of their
// residuals at or below it (two traits whose residuals correlate within it of ±1).
uint32_t dependent_traits(const Values& v, int32_t people, uint32_t set, double tolerance) {
  std::vector<int32_t> traits;
  for (int32_t t = 1; t <= 32; ++t)
    if ((set >> (t - 1)) & 1u) traits.push_back(t);
  const auto m = static_cast<Eigen::Index>(traits.size());
  // value(p, trait) for the traits of the set, or −1.
  std::vector<int32_t> value(static_cast<std::size_t>(people) * static_cast<std::size_t>(m), -1);
  for (std::size_t i = 0; i < v.y.size(); ++i) {
    const auto at = std::find(traits.begin(), traits.end(), v.trait[i]);
    if (at != traits.end())
      value[static_cast<std::size_t>(v.person[i] - 1) * static_cast<std::size_t>(m) +
            static_cast<std::size_t>(at - traits.begin())] = static_cast<int32_t>(i);
  }
  std::vector<int32_t> rows;  // the first value of each person measured for all
  for (int32_t p = 1; p <= people; ++p) {
    const auto first = value.begin() + static_cast<std::ptrdiff_t>(p - 1) * m;
    if (std::none_of(first, first + m, [](int32_t i) { return i < 0; })) rows.push_back(p);
  }
  if (rows.empty()) return 0;
  const auto n = static_cast<Eigen::Index>(rows.size());
  const auto columns = static_cast<Eigen::Index>(v.x.front().size());
  Matrix y(n, m);
  Matrix a(n, m * columns);
  for (Eigen::Index r = 0; r < n; ++r)
    for (Eigen::Index c = 0; c < m; ++c) {
      const auto i = static_cast<std::size_t>(
          value[static_cast<std::size_t>(rows[static_cast<std::size_t>(r)] - 1) * static_cast<std::size_t>(m) +
                static_cast<std::size_t>(c)]);
      y(r, c) = v.y[i];
      a.block(r, c * columns, 1, columns) = v.x[i].transpose();
    }
  // The residuals in their own lengths, so that their cross-products are the correlations of the
  // residuals (about 0 where the predictors fit no constant); a trait without residual among these
  // persons is a column of 0, a direction that takes no other trait.
  Matrix scaled(n, m);
  for (Eigen::Index c = 0; c < m; ++c) {
    const Vector r = residual(a, y.col(c));
    const double length = r.norm();
    scaled.col(c) = length > residual_tolerance * spread(v, traits[static_cast<std::size_t>(c)], y.col(c))
                        ? Vector(r / length)
                        : Vector::Zero(n);
  }
  const Eigen::JacobiSVD<Matrix> svd(scaled, Eigen::ComputeFullV);
  Eigen::Index rank = 0;
  while (rank < svd.singularValues().size() &&
         svd.singularValues()(rank) * svd.singularValues()(rank) > tolerance)
    ++rank;
  if (rank == m) return 0;
  const Matrix null = svd.matrixV().rightCols(m - rank);
  uint32_t support = 0;
  for (Eigen::Index c = 0; c < m; ++c)
    if (null.row(c).cwiseAbs().maxCoeff() > support_tolerance) support |= 1u << (traits[static_cast<std::size_t>(c)] - 1);
  if (support == set) return set;
  return std::popcount(support) >= 2 ? dependent_traits(v, people, support, tolerance) : 0;
}

std::vector<std::string> dependent_lines(uint32_t set) {
  std::vector<std::string> names;
  for (int32_t t = 1; t <= 32; ++t)
    if ((set >> (t - 1)) & 1u) names.push_back(trait_name(t));
  if (names.size() == 2)
    return {msg::cat(" THE TRAIT ", names[1], " COPIES THE TRAIT ", names[0],
                     ": IN EVERY PERSON MEASURED FOR BOTH, ONE IS A LINEAR"),
            " FUNCTION OF THE OTHER AND OF THEIR PREDICTORS."};
  return {msg::cat(" THE TRAITS ", msg::list_text(names), " ARE LINEARLY DEPENDENT: IN EVERY PERSON MEASURED"),
          " FOR ALL OF THEM, ONE IS A LINEAR FUNCTION OF THE OTHERS AND OF THEIR PREDICTORS."};
}

// Every column of `null` (over the values `of` of one pedigree, one per person) is a contrast
// between MZ twins: 0 at a person without a co-twin among them, summing to 0 over each twin set.
// The coefficients of a genetic class make the members of a set one genome, so that such a
// contrast of their values is environmental.
bool twin_contrasts(const Values& v, const std::vector<int32_t>& of, const Matrix& null) {
  Matrix rest = null;  // each column less its contrasts within the twin sets
  std::vector<bool> seen(of.size(), false);
  const auto designator = [&v, &of](std::size_t r) -> const FixedText<8>& {
    return sd.person(v.person[static_cast<std::size_t>(of[r])]).twin_designator;
  };
  for (std::size_t r = 0; r < of.size(); ++r) {
    if (seen[r] || designator(r).is_blank()) continue;
    std::vector<Eigen::Index> set;
    for (std::size_t s = r; s < of.size(); ++s)
      if (designator(s) == designator(r)) {
        set.push_back(static_cast<Eigen::Index>(s));
        seen[s] = true;
      }
    if (set.size() < 2) continue;
    Eigen::RowVectorXd mean = Eigen::RowVectorXd::Zero(null.cols());
    for (const Eigen::Index i : set) mean += null.row(i);
    mean /= static_cast<double>(set.size());
    for (const Eigen::Index i : set) rest.row(i) = mean;
  }
  return rest.colwise().norm().maxCoeff() <= null_tolerance;
}

// Whether a trait's residuals vary only as some classes let them.
enum class Within { no, classes, twins };

// Trait t's residuals lie, in every pedigree, where the coefficients of the classes of `chosen`
// make the persons one (in the range of their summed coefficient matrix), and that matrix is
// singular in some pedigree: Within::twins when the directions it leaves out are all contrasts
// between MZ twins, else Within::classes; Within::no otherwise, and when the engine stops.
Within within_classes(const ScoringModel& model, const scoring_engine::ParameterVector& parameters, const Values& v,
                      int32_t t, const std::vector<std::size_t>& chosen) {
  const FArray<double, 1> point = class_point(model, parameters.par, t, chosen);
  const auto columns = static_cast<Eigen::Index>(v.x.front().size());
  std::vector<Vector> contrasts;     // the null vectors of each pedigree's matrix applied to y
  std::vector<Matrix> predictors;    // and to the predictors
  Eigen::Index rows = 0;
  bool twins = true;
  Matrix k;
  for (std::size_t q = 0; q < v.pedigrees.size(); ++q) {
    const std::vector<int32_t> of = of_trait(v, v.of[q], t);
    if (of.empty()) continue;
    if (!covariances(model, v.pedigrees[q], point, v, of, k)) return Within::no;
    const Eigen::SelfAdjointEigenSolver<Matrix> eigen(k);
    const double largest = eigen.eigenvalues().cwiseAbs().maxCoeff();
    Eigen::Index nulls = 0;
    while (nulls < k.rows() && eigen.eigenvalues()(nulls) <= null_tolerance * largest) ++nulls;
    if (nulls == 0) continue;
    const Matrix n = eigen.eigenvectors().leftCols(nulls);
    twins = twins && twin_contrasts(v, of, n);
    const auto count = static_cast<Eigen::Index>(of.size());
    Vector y(count);
    Matrix x(count, columns);
    for (Eigen::Index r = 0; r < count; ++r) {
      const auto i = static_cast<std::size_t>(of[static_cast<std::size_t>(r)]);
      y(r) = v.y[i];
      x.row(r) = v.x[i].transpose();
    }
    contrasts.emplace_back(n.transpose() * y);
    predictors.emplace_back(n.transpose() * x);
    rows += nulls;
  }
  if (rows == 0) return Within::no;
  Matrix a(rows, columns);
  Vector b(rows);
  Eigen::Index r = 0;
  for (std::size_t q = 0; q < contrasts.size(); ++q) {
    const Eigen::Index n = contrasts[q].size();
    b.segment(r, n) = contrasts[q];
    a.middleRows(r, n) = predictors[q];
    r += n;
  }
  Vector y;
  Matrix x;
  trait_rows(v, t, y, x);
  if (residual(a, b, x.colwise().norm()).norm() > residual_tolerance * spread(v, t, y)) return Within::no;
  return twins ? Within::twins : Within::classes;
}

// The first trait and set of classes (by size, then in class order) within which a trait varies.
std::vector<std::string> within_class_lines(const ScoringModel& model,
                                            const scoring_engine::ParameterVector& parameters, const Values& v) {
  std::vector<std::size_t> eligible;  // classes whose coefficients are fixed by the pedigrees
  for (std::size_t c = 0; c < model.classes.size(); ++c)
    if (model.classes[c].kind == ClassKind::Household || model.classes[c].kind == ClassKind::Coefficient)
      eligible.push_back(c);
  const auto sets = static_cast<uint32_t>(1u << eligible.size());
  for (int32_t size = 1; size <= static_cast<int32_t>(eligible.size()); ++size)
    for (int32_t t = 1; t <= model.traits; ++t)
      for (uint32_t set = 1; set < sets; ++set) {
        if (std::popcount(set) != size) continue;
        std::vector<std::size_t> chosen;
        std::vector<std::string> names;
        for (std::size_t e = 0; e < eligible.size(); ++e)
          if ((set >> e) & 1u) {
            chosen.push_back(eligible[e]);
            names.emplace_back(cfg.covariance_component(model.classes[eligible[e]].number).trim());
          }
        const Within within = within_classes(model, parameters, v, t, chosen);
        if (within == Within::no) continue;
        if (within == Within::twins)
          return {msg::cat(" THE TRAIT ", trait_name(t),
                           " HAS ONE VALUE IN EVERY MZ TWIN SET, BEYOND ITS PREDICTORS, AND THE"),
                  msg::cat(" ", size == 1 ? "CLASS " : "CLASSES ", msg::list_text(names), size == 1 ? " MAKES" : " MAKE",
                           " THE TWINS ONE, SO ITS OTHER VARIANCES TEND TO 0.")};
        return {msg::cat(" THE TRAIT ", trait_name(t), " IS CONSTANT WITHIN THE ", size == 1 ? "CLASS " : "CLASSES ",
                         msg::list_text(names), ": BEYOND ITS PREDICTORS IT VARIES"),
                msg::cat(" ONLY AS ", size == 1 ? "THAT CLASS LETS" : "THOSE CLASSES LET",
                         " IT, SO ITS OTHER VARIANCES TEND TO 0.")};
      }
  return {};
}

}  // namespace

std::vector<std::string> causes(const ScoringModel& model, const scoring_engine::ParameterVector& parameters,
                                double copy_share) {
  const double tolerance = copy_share > 0.0 ? copy_share * copy_share : copy_tolerance;
  Values v = measured_values(model, parameters);
  if (v.y.empty() || covariance_without_classes(model, parameters, v)) return {};
  standardise(v, model.traits);
  std::vector<std::string> lines;
  for (int32_t t = 1; t <= model.traits && lines.empty(); ++t) lines = fitted_trait(v, t);
  // Sets of traits are bit masks: at most 32 traits take part.
  const int32_t traits = std::min(model.traits, 32);
  for (int32_t s = 1; s <= traits && lines.empty(); ++s)
    for (int32_t t = s + 1; t <= traits && lines.empty(); ++t)
      if (const uint32_t set = dependent_traits(v, cfg.people, (1u << (s - 1)) | (1u << (t - 1)), tolerance);
          set != 0)
        lines = dependent_lines(set);
  if (lines.empty() && traits >= 3)
    if (const uint32_t set = dependent_traits(v, cfg.people, (traits == 32 ? 0u : 1u << traits) - 1u, tolerance);
        set != 0)
      lines = dependent_lines(set);
  if (lines.empty()) lines = within_class_lines(model, parameters, v);
  return lines;
}

void write(std::string_view head, std::string_view what, std::string_view consequence,
           const std::vector<std::string>& causes) {
  std::vector<std::string> lines{msg::cat(head, "THE LIKELIHOOD OF ", what, " HAS NO MAXIMUM:"),
                                 msg::cat(" IT GROWS WITHOUT BOUND AS A VARIANCE TENDS TO 0, SO ", consequence)};
  lines.insert(lines.end(), causes.begin(), causes.end());
  msg::write(msg::Route::Standard, std::vector<fmt::Item>(lines.begin(), lines.end()));
}

}  // namespace parlix::unbounded_likelihood
