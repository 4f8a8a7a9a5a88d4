#include "model/fit_units.h"

#include <Eigen/LU>
#include <Eigen/QR>
#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string_view>

#include "engines/covariance_model.h"
#include "engines/frame_values.h"
#include "engines/user_hooks.h"
#include "host/core/constants.h"
#include "host/core/fortran_format.h"
#include "host/core/messages.h"
#include "host/core/pedigree_view.h"
#include "host/core/structures.h"
#include "host/core/tools.h"

namespace parlix::fit_units {
namespace {

using Matrix = Eigen::MatrixXd;
using Vector = Eigen::VectorXd;
using scoring_engine::MeanTerm;
using scoring_engine::PredictorKind;
using scoring_engine::ScoringModel;

// The bounds of a fit in its frame: a trait's variances (the square of its spread) and a
// predictor's effect (the trait's spread over the predictor's) within the range of doubles, with
// room for their errors.
constexpr double smallest_trait_spread = 1e-150;
constexpr double largest_trait_spread = 1e150;
constexpr double largest_predictor_share = 1e280;  // of the predictor's spread over the trait's
// The bounds of a fit that reads its values as written, where the information and the covariance
// of the estimates are formed in the units of the values.
constexpr double smallest_written_trait_spread = 1e-70;
constexpr double largest_written_trait_spread = 1e70;
constexpr double smallest_predictor_spread = 1e-140;  // also of a trait in a least-squares fit
constexpr double largest_predictor_spread = 1e140;
// What a trait adds to a linear function of the traits before it and of the predictors, as a share
// of what the predictors leave of its spread: at or below copy_share, or 32 times the share of that
// spread that the last place of the largest value written of it or of the traits it leans on makes (values far from their origin keep fewer digits
// of their spread), it is the rounding of a copy; below precision_share the values, formed as
// differences of numbers held to 1e-16 of their size, would keep fewer than 7 of its digits.
constexpr double copy_share = 1e-12;
constexpr double rounding_copies = 32.0;
constexpr double precision_share = 1e-9;
// The most traits whose sets a person's pattern of measured traits holds (bits of a 64-bit word).
constexpr int32_t max_decorrelated = 64;

// The value of `variable` of person i, and whether person i is measured for trait t.
auto value_of(int32_t variable) {
  return [variable](int32_t i) { return sd.person(i).variable_value(variable); };
}
auto measured(int32_t t) {
  return [variable = sd.quantitative_trait(t).variable](int32_t i) {
    return sd.person(i).variable_value(variable) < cfg.absent;
  };
}

// The largest deviation from their mean of the values `value(i)` of the persons `counted(i)`.
template <class Value, class Counted>
double spread(Value&& value, Counted&& counted) {
  double sum = 0.0;
  int64_t n = 0;
  for (int32_t i = 1; i <= cfg.people; ++i)
    if (counted(i)) {
      sum += value(i);
      ++n;
    }
  if (n == 0) return 0.0;
  const double mean = sum / static_cast<double>(n);
  double largest = 0.0;
  for (int32_t i = 1; i <= cfg.people; ++i)
    if (counted(i)) largest = std::max(largest, std::abs(value(i) - mean));
  return largest;
}

// The mean of x, formed as a running mean, so that values near the largest double do not overflow.
double mean_of(const Vector& x) {
  double mean = 0.0;
  for (Eigen::Index i = 0; i < x.size(); ++i) mean += (x(i) - mean) / static_cast<double>(i + 1);
  return mean;
}

// The root mean square of x − origin, formed in units of its largest term (0 for no values).
double rms_about(const Vector& x, double origin) {
  double largest = 0.0;
  for (const double v : x) largest = std::max(largest, std::abs(v - origin));
  if (!(largest > 0.0) || !std::isfinite(largest)) return largest;
  double sum = 0.0;
  for (const double v : x) sum += ((v - origin) / largest) * ((v - origin) / largest);
  return largest * std::sqrt(sum / static_cast<double>(x.size()));
}

// The values the decorrelation reads: those of the persons counted for every trait of a model
// (measured, with a mean that can be formed, typed at the SNPs where the model counts only those),
// in the order of the persons: each trait's values as written and each distinct predictor of the
// traits' means as the mean reads it (a variable as written), with the columns of every trait's
// own predictors. A tested locus's expected allele counts are not among them: the frame is the
// same for a model with and without them.
struct CompleteValues {
  std::vector<int32_t> persons;
  Matrix y;                                    // persons × traits
  Matrix x;                                    // persons × predictors
  std::vector<PredictorKind> kind;             // of each predictor column
  std::vector<std::vector<Eigen::Index>> own;  // per trait (at t − 1), the columns of its predictors
};

CompleteValues complete_values(const ScoringModel& model) {
  const int32_t traits = model.traits;
  CompleteValues v;
  std::vector<MeanTerm> distinct;
  for (int32_t t = 1; t <= traits; ++t) {
    std::vector<Eigen::Index>& own = v.own.emplace_back();
    for (const MeanTerm& term : model.mean_terms[static_cast<std::size_t>(t - 1)]) {
      const auto at = std::find_if(distinct.begin(), distinct.end(), [&term](const MeanTerm& x) {
        return x.kind == term.kind && x.source == term.source && x.level == term.level;
      });
      own.push_back(at - distinct.begin());
      if (at == distinct.end()) distinct.push_back({.kind = term.kind, .source = term.source, .level = term.level});
    }
  }
  for (const MeanTerm& term : distinct) v.kind.push_back(term.kind);
  const uint64_t all = traits >= max_decorrelated ? ~uint64_t{0} : (uint64_t{1} << traits) - 1;
  FArray<double, 1> par(model.parameters);
  FArray<double, 1> dmu(model.parameters);
  std::vector<std::pair<int32_t, PedigreeView>> counted;
  for (const PedigreeView pedigree : all_pedigrees()) {
    if (sd.pedigree_summary(pedigree.pedigree).status == "SKIPPED") continue;
    for (int32_t j = pedigree.first_person; j <= pedigree.last_twin; ++j)
      if (const int32_t p = std::abs(sd.perm_proband(j));
          scoring_engine::measured_traits(model, pedigree, par, p, false, dmu) == all)
        counted.emplace_back(p, pedigree);
  }
  std::sort(counted.begin(), counted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  const auto n = static_cast<Eigen::Index>(counted.size());
  v.y.resize(n, traits);
  v.x.resize(n, static_cast<Eigen::Index>(distinct.size()));
  for (Eigen::Index i = 0; i < n; ++i) {
    const auto& [p, pedigree] = counted[static_cast<std::size_t>(i)];
    v.persons.push_back(p);
    for (int32_t t = 1; t <= traits; ++t)
      v.y(i, t - 1) = sd.person(p).variable_value(sd.quantitative_trait(t).variable);
    for (std::size_t c = 0; c < distinct.size(); ++c) {
      double x = 0.0;
      static_cast<void>(scoring_engine::term_value(model, pedigree, distinct[c], p, x));
      v.x(i, static_cast<Eigen::Index>(c)) = x;
    }
  }
  return v;
}

// The traits decorrelated, in the persons and order of `v`, each about its entry of `centre`:
// each trait less its least-squares fit on the traits before it that are not copies of others
// (lean, row t holding the coefficients of trait t) and on the predictors of its mean and of
// theirs, and the root mean square of that residual beyond the predictors (unit), its share of
// what the predictors leave of the trait (share), the largest share that is a copy's rounding
// (copy), and whether predictors other than the grand mean took part (through). The relation of a
// trait to the others is read where the model reads it, in the traits' residuals beyond their
// predictors: Y2 = 0.8 Y1 + 0.6 X + noise, with X in Y2's model, is a near copy of Y1. The values
// the frame forms are e_t − Σ lean·e_u; what the predictors fit of them its mean takes up. A trait
// whose residual is a copy's rounding, or below the precision of the arithmetic, is left whole, and
// so is one that its predictors leave no more than that.
struct Decorrelation {
  std::vector<double> lean;
  std::vector<double> unit;
  std::vector<double> share;
  std::vector<double> copy;
  std::vector<bool> through;
};

// An orthonormal basis of the columns `columns` of the predictors x (with the grand mean among
// them, each variable measured from its mean), each in units of its own size first.
Matrix predictor_basis(const CompleteValues& v, const std::vector<Eigen::Index>& columns) {
  const Eigen::Index n = v.x.rows();
  const bool grand = std::any_of(columns.begin(), columns.end(), [&v](Eigen::Index c) {
    return v.kind[static_cast<std::size_t>(c)] == PredictorKind::Grand;
  });
  Matrix a(n, static_cast<Eigen::Index>(columns.size()));
  Eigen::Index k = 0;
  for (const Eigen::Index c : columns) {
    Vector x = v.x.col(c);
    if (grand && v.kind[static_cast<std::size_t>(c)] == PredictorKind::Variable) x.array() -= mean_of(x);
    if (const double size = rms_about(x, 0.0); size > 0.0 && std::isfinite(size)) a.col(k++) = x / size;
  }
  const Eigen::ColPivHouseholderQR<Matrix> qr(a.leftCols(k));
  return qr.householderQ() * Matrix::Identity(n, qr.rank());
}

Decorrelation decorrelate(const CompleteValues& v, const std::vector<double>& centre) {
  const Eigen::Index m = v.y.cols();
  Decorrelation d{.lean = std::vector<double>(static_cast<std::size_t>(m * m), 0.0),
                  .unit = std::vector<double>(static_cast<std::size_t>(m), 1.0),
                  .share = std::vector<double>(static_cast<std::size_t>(m), 1.0),
                  .copy = std::vector<double>(static_cast<std::size_t>(m), copy_share),
                  .through = std::vector<bool>(static_cast<std::size_t>(m), false)};
  Matrix e = v.y;
  for (Eigen::Index t = 0; t < m; ++t) e.col(t).array() -= centre[static_cast<std::size_t>(t)];
  std::vector<double> whole(static_cast<std::size_t>(m), 0.0);
  std::vector<Eigen::Index> leaned;  // the traits that later ones may lean on
  double rounding = 0.0;             // the largest share of a spread that the last place of a value makes
  for (Eigen::Index t = 0; t < m; ++t) {
    const auto at = static_cast<std::size_t>(t);
    whole[at] = rms_about(e.col(t), 0.0);
    if (!(whole[at] > 0.0) || !std::isfinite(whole[at])) continue;
    d.unit[at] = whole[at];
    // The predictors of the trait's mean and of those of the traits it may lean on.
    std::vector<Eigen::Index> columns = v.own[at];
    for (const Eigen::Index u : leaned)
      for (const Eigen::Index c : v.own[static_cast<std::size_t>(u)])
        if (std::find(columns.begin(), columns.end(), c) == columns.end()) columns.push_back(c);
    d.through[at] = std::any_of(columns.begin(), columns.end(), [&v](Eigen::Index c) {
      return v.kind[static_cast<std::size_t>(c)] != PredictorKind::Grand;
    });
    const Matrix basis = predictor_basis(v, columns);
    const auto beyond = [&basis](const Vector& x) -> Vector { return x - basis * (basis.transpose() * x); };
    const Vector residual = beyond(e.col(t));
    const double left = rms_about(residual, 0.0);  // what the predictors leave
    if (!(left > precision_share * whole[at])) continue;
    rounding = std::max(rounding, std::numeric_limits<double>::epsilon() * v.y.col(t).cwiseAbs().maxCoeff() / left);
    d.copy[at] = std::max(copy_share, rounding_copies * rounding);
    const std::size_t row = at * static_cast<std::size_t>(m);
    if (!leaned.empty()) {
      // The least-squares fit beyond the predictors, in units of each trait's own spread there.
      Matrix a(e.rows(), static_cast<Eigen::Index>(leaned.size()));
      std::vector<double> size(leaned.size(), 0.0);
      for (std::size_t i = 0; i < leaned.size(); ++i) {
        const Vector x = beyond(e.col(leaned[i]));
        size[i] = rms_about(x, 0.0);
        a.col(static_cast<Eigen::Index>(i)) = size[i] > 0.0 ? Vector(x / size[i]) : Vector::Zero(e.rows());
      }
      const Vector c = a.colPivHouseholderQr().solve(Vector(residual / left));
      for (std::size_t i = 0; i < leaned.size(); ++i)
        if (size[i] > 0.0) d.lean[row + static_cast<std::size_t>(leaned[i])] = c(static_cast<Eigen::Index>(i)) * left / size[i];
    }
    // The residual as the scoring engine forms it (scoring_engine::trait_value), beyond the
    // predictors that the frame's mean takes up.
    Vector r = e.col(t);
    for (Eigen::Index u = 0; u < t; ++u)
      if (const double lean = d.lean[row + static_cast<std::size_t>(u)]; lean != 0.0) r -= lean * e.col(u);
    const double unit = rms_about(beyond(r), 0.0);
    d.share[at] = unit / left;
    if (d.share[at] < precision_share) {
      std::fill_n(d.lean.begin() + static_cast<std::ptrdiff_t>(row), m, 0.0);
    } else {
      d.unit[at] = unit;
      leaned.push_back(t);
    }
  }
  return d;
}

// The persons (1-based) measured for trait t.
std::vector<int32_t> persons_of(int32_t t) {
  std::vector<int32_t> persons;
  for (int32_t i = 1; i <= cfg.people; ++i)
    if (measured(t)(i)) persons.push_back(i);
  return persons;
}

// The values of `variable` of `persons` (those below ABSENT).
Vector values_of(int32_t variable, const std::vector<int32_t>& persons) {
  std::vector<double> kept;
  for (const int32_t i : persons)
    if (const double x = sd.person(i).variable_value(variable); x < cfg.absent) kept.push_back(x);
  return Eigen::Map<const Vector>(kept.data(), static_cast<Eigen::Index>(kept.size()));
}

bool has_grand(const std::vector<MeanTerm>& terms) {
  return std::any_of(terms.begin(), terms.end(), [](const MeanTerm& term) { return term.kind == PredictorKind::Grand; });
}

// The centre of each trait's values in the persons of `v`: their mean where the trait's mean has
// the grand mean, else 0.
std::vector<double> complete_centre(const ScoringModel& model, const CompleteValues& v) {
  std::vector<double> centre(static_cast<std::size_t>(model.traits), 0.0);
  for (int32_t t = 1; t <= model.traits; ++t)
    if (has_grand(model.mean_terms[static_cast<std::size_t>(t - 1)]))
      centre[static_cast<std::size_t>(t - 1)] = mean_of(v.y.col(t - 1));
  return centre;
}

// The lines refusing `what` (its kind and name) whose values differ from their mean by `by`
// ("AT MOST" or "UP TO" it: `extent`), beyond `bound` ("LESS THAN 1E-70", say), with what the fit
// would lose.
std::vector<std::string> refusal(std::string_view what, std::string_view extent, double by, std::string_view bound,
                                 std::string_view loss, std::string_view kind) {
  std::string t = fmt::format("(ES11.3E3)", {by});
  t = t.substr(t.find_first_not_of(' '));
  return {msg::cat(msg::error_head, "THE VALUES OF ", what, " DIFFER FROM THEIR MEAN BY ", extent, " ", t, ","),
          msg::cat(" ", bound, ": ", loss),
          msg::cat(" GIVE THE ", kind, " IN OTHER UNITS (MULTIPLIED BY A POWER OF TEN).")};
}

// The lines refusing the values of quantitative trait t whose spread is above 0 and below
// `smallest` (its text), with what its fit would lose; none otherwise.
std::vector<std::string> trait_refusal(int32_t t, double smallest, std::string_view smallest_text,
                                       std::string_view loss) {
  const int32_t variable = sd.quantitative_trait(t).variable;
  const double by = spread(value_of(variable), measured(t));
  if (!(by > 0.0 && by < smallest)) return {};
  return refusal(msg::cat("TRAIT ", sd.variable(variable).name.trim()), "AT MOST", by,
                 msg::cat("LESS THAN ", smallest_text), loss, "TRAIT");
}

std::string trait_name(int32_t t) { return std::string(sd.variable(sd.quantitative_trait(t).variable).name.trim()); }

// The lines refusing every trait of `model` that differs from a linear function of the traits
// before it and of the predictors, in the persons measured for all traits, by a share of what the
// predictors leave of it above a copy's rounding and below the precision of the arithmetic.
std::vector<std::string> precision_lines(const ScoringModel& model) {
  const int32_t traits = model.traits;
  if (traits < 2 || traits > max_decorrelated || static_cast<int32_t>(model.mean_terms.size()) != traits) return {};
  const CompleteValues v = complete_values(model);
  if (v.persons.size() < 2) return {};
  const Decorrelation d = decorrelate(v, complete_centre(model, v));
  std::vector<std::string> lines;
  for (int32_t t = 2; t <= traits; ++t) {
    const auto at = static_cast<std::size_t>(t - 1);
    const double share = d.share[at];
    if (!(share > d.copy[at] && share < precision_share)) continue;
    std::vector<std::string> before;
    for (int32_t u = 1; u < t; ++u) before.push_back(trait_name(u));
    std::string text = fmt::format("(ES9.1E2)", {share});
    text = text.substr(text.find_first_not_of(' '));
    lines.push_back(msg::cat(msg::error_head, "THE TRAIT ", trait_name(t), " DIFFERS FROM A LINEAR FUNCTION OF ",
                             msg::list_text(before), d.through[at] ? " AND OF THEIR PREDICTORS" : "", " BY ", text,
                             " OF ITS SPREAD,"));
    lines.emplace_back(" LESS THAN 1E-9: PAST THE PRECISION OF DOUBLE ARITHMETIC, WHICH CANNOT FIT WHAT IT ADDS.");
    lines.emplace_back(" ANALYSE ONE OF THEM, OR GIVE WHAT IT ADDS TO THE OTHERS AS A TRAIT OF ITS OWN.");
  }
  return lines;
}

// The power of two at or below x (1 for x not positive or not finite).
double power_of_two(double x) { return x > 0.0 && std::isfinite(x) ? std::ldexp(1.0, std::ilogb(x)) : 1.0; }

// Whether the user's hooks supply or change a mean or a covariance (set `done` or any result), so
// that they read the values and parameters as written: each is called once for every person and
// trait of the pedigrees that are not "SKIPPED", and for every pair, at the parameters lent to them.
bool hooks_change_the_model(const ScoringModel& model) {
  FArray<double, 1> d(model.parameters);
  const auto changed = [&d](double result, bool missing, int32_t done) {
    return done != 0 || result != 0.0 || missing ||
           std::any_of(d.data(), d.data() + d.size(), [](double x) { return x != 0.0; });
  };
  for (const PedigreeView pedigree : all_pedigrees()) {
    if (sd.pedigree_summary(pedigree.pedigree).status == "SKIPPED") continue;
    for (int32_t b = pedigree.first_person; b <= pedigree.last_person; ++b)
      for (int32_t s = 1; s <= model.traits; ++s) {
        double mu = 0.0;
        bool missing = false;
        int32_t done = 0;
        d.fill(0.0);
        user_hooks::user_mean(mu, d, b, s, missing, done);
        if (changed(mu, missing, done)) return true;
        for (int32_t a = pedigree.first_person; a <= b; ++a)
          for (int32_t r = 1; r <= model.traits; ++r) {
            double cov = 0.0;
            done = 0;
            d.fill(0.0);
            user_hooks::user_covariance(cov, d, {a, b}, tools::locate_vector_index(a, b, pedigree.first_person - 1),
                                        {r, s}, scoring_engine::twin_pair(model, a, b), done);
            if (changed(cov, false, done)) return true;
          }
      }
  }
  return false;
}

// The lines refusing every trait and variable predictor of a trait's mean beyond the bounds of a
// fit in its frame, or of one that reads its values `as_written`.
std::vector<std::string> bound_refusals(bool as_written) {
  std::vector<std::string> lines;
  for (int32_t t = 1; t <= cfg.quantitative_traits; ++t) {
    const int32_t trait_variable = sd.quantitative_trait(t).variable;
    const double trait_by = spread(value_of(trait_variable), measured(t));
    const std::string trait_what = msg::cat("TRAIT ", sd.variable(trait_variable).name.trim());
    std::vector<std::string> r =
        as_written ? trait_refusal(t, smallest_written_trait_spread, "1E-70",
                                   "THE INFORMATION OF ITS VARIANCES WOULD OVERFLOW.")
                   : trait_refusal(t, smallest_trait_spread, "1E-150", "ITS VARIANCES WOULD UNDERFLOW.");
    if (as_written && trait_by > largest_written_trait_spread)
      r = refusal(trait_what, "UP TO", trait_by, "MORE THAN 1E+70", "THE COVARIANCE OF ITS VARIANCES WOULD OVERFLOW.",
                  "TRAIT");
    else if (!as_written && trait_by > largest_trait_spread)
      r = refusal(trait_what, "UP TO", trait_by, "MORE THAN 1E+150", "ITS VARIANCES WOULD OVERFLOW.", "TRAIT");
    lines.insert(lines.end(), r.begin(), r.end());
    // A predictor without a name of its own (FEMALE, MALE, GRAND, a level) is a variable.
    const quantitative_trait_type& trait = sd.quantitative_trait(t);
    for (int32_t j = 1; j <= trait.predictors; ++j) {
      if (!trait.predictor_name(j).is_blank() || trait.source(j) < 1) continue;
      const int32_t variable = trait.source(j);
      const double by = spread(value_of(variable), [&](int32_t i) {
        return measured(t)(i) && sd.person(i).variable_value(variable) < cfg.absent;
      });
      const std::string what =
          msg::cat("PREDICTOR ", sd.variable(variable).name.trim(), " OF TRAIT ", sd.variable(trait.variable).name.trim());
      const std::string share_bound = msg::cat(" TIMES THOSE OF ", sd.variable(trait.variable).name.trim());
      std::vector<std::string> p;
      if (as_written) {
        if (by > 0.0 && by < smallest_predictor_spread)
          p = refusal(what, "AT MOST", by, "LESS THAN 1E-140", "THE INFORMATION OF ITS EFFECT WOULD UNDERFLOW.",
                      "PREDICTOR");
        else if (by > largest_predictor_spread)
          p = refusal(what, "UP TO", by, "MORE THAN 1E+140", "THE COVARIANCE OF ITS EFFECT WOULD UNDERFLOW.",
                      "PREDICTOR");
      } else if (trait_by > 0.0) {
        const double share = by / trait_by;
        if (by > 0.0 && share < 1.0 / largest_predictor_share)
          p = refusal(what, "AT MOST", by, msg::cat("LESS THAN 1E-280", share_bound), "ITS EFFECT WOULD OVERFLOW.",
                      "PREDICTOR");
        else if (share > largest_predictor_share)
          p = refusal(what, "UP TO", by, msg::cat("MORE THAN 1E+280", share_bound), "ITS EFFECT WOULD UNDERFLOW.",
                      "PREDICTOR");
      }
      lines.insert(lines.end(), p.begin(), p.end());
    }
  }
  return lines;
}

// The frame's pattern of every set of traits a person of the pedigrees not "SKIPPED" is measured
// for (with the suppressed traits left out too, as a proband block reads them), and whether all
// are plain.
void add_patterns(ScoringModel& model) {
  std::set<uint64_t> seen;
  FArray<double, 1> par(model.parameters);
  FArray<double, 1> dmu(model.parameters);
  for (const PedigreeView pedigree : all_pedigrees()) {
    if (sd.pedigree_summary(pedigree.pedigree).status == "SKIPPED") continue;
    for (int32_t j = pedigree.first_person; j <= pedigree.last_twin; ++j)
      for (const bool without_suppressed : {false, true})
        if (const uint64_t traits = scoring_engine::measured_traits(model, pedigree, par, std::abs(sd.perm_proband(j)),
                                                                    without_suppressed, dmu);
            traits != 0)
          seen.insert(traits);
  }
  scoring_engine::DataFrame& frame = model.data_frame;
  for (const uint64_t traits : seen) {
    frame.patterns.push_back(scoring_engine::frame_pattern(model, traits));
    frame.plain = frame.plain && frame.patterns.back().plain;
  }
}

}  // namespace

Frame::Frame(const ScoringModel& model, bool decorrelating)
    : model_(model),
      map_(Matrix::Identity(model.parameters, model.parameters)),
      shift_(Vector::Zero(model.parameters)),
      inverse_(Matrix::Identity(model.parameters, model.parameters)),
      covariance_scale_(Vector::Ones(model.parameters)) {
  const int32_t traits = model.traits;
  const bool strains = std::any_of(model.classes.begin(), model.classes.end(), [](const auto& k) {
    return k.kind == scoring_engine::ClassKind::InbredStrain;
  });
  // The parameters of the built-in model: a user's model with parameters of its own (after them)
  // has hooks that work in the values as written.
  int32_t built_in = std::max({model.mean_parameters, model.xx_additive_parameter, model.xx_qtl_parameter});
  for (const scoring_engine::CovarianceClass& k : model.classes) built_in = std::max(built_in, k.offset + k.count);
  if (model.t_model) ++built_in;
  if ((model.user_model && (model.parameters > built_in || hooks_change_the_model(model))) || strains ||
      traits < 1 || static_cast<int32_t>(model.mean_terms.size()) != traits)
    return;
  std::vector<std::vector<int32_t>> persons;
  for (int32_t t = 1; t <= traits; ++t) persons.push_back(persons_of(t));
  scoring_engine::DataFrame& frame = model_.data_frame;
  frame.origin.assign(static_cast<std::size_t>(traits), 0.0);
  frame.unit.assign(static_cast<std::size_t>(traits), 1.0);
  frame.lean.assign(static_cast<std::size_t>(traits * traits), 0.0);
  for (int32_t t = 1; t <= traits; ++t) {
    const auto at = static_cast<std::size_t>(t - 1);
    const Vector y = values_of(sd.quantitative_trait(t).variable, persons[at]);
    if (has_grand(model.mean_terms[at])) frame.origin[at] = mean_of(y);
    const double unit = rms_about(y, frame.origin[at]);
    if (unit > 0.0 && std::isfinite(unit)) frame.unit[at] = unit;
  }
  // The traits are decorrelated in the persons measured for all of them, whatever the others are
  // measured for and whatever predictors each trait has: the frame's patterns (below) read every
  // person's values in it.
  const CompleteValues complete = traits >= 2 && decorrelating ? complete_values(model) : CompleteValues{};
  decorrelated_ = decorrelating && traits >= 2 && traits <= max_decorrelated && complete.persons.size() >= 2;
  if (decorrelated_) {
    // The least-squares fits about the means of those persons (each trait's origin may be that of
    // more persons), so that what a trait adds is its variation there, not the offset of its mean.
    Decorrelation d = decorrelate(complete, complete_centre(model, complete));
    frame.lean = std::move(d.lean);
    frame.unit = std::move(d.unit);
    for (int32_t t = 2; t <= traits; ++t) copy_share_ = std::max(copy_share_, d.copy[static_cast<std::size_t>(t - 1)]);
  }
  for (const double unit : frame.unit) frame.log_unit.push_back(std::log(unit));
  for (int32_t t = 1; t <= traits; ++t) {
    const auto at = static_cast<std::size_t>(t - 1);
    const bool grand = has_grand(model.mean_terms[at]);
    for (MeanTerm& term : model_.mean_terms[at]) {
      if (term.kind != PredictorKind::Variable) continue;
      const Vector x = values_of(term.source, persons[at]);
      const double origin = grand ? mean_of(x) : 0.0;
      const double unit = rms_about(x, origin);
      if (!(unit > 0.0) || !std::isfinite(unit)) continue;
      term.origin = origin;
      term.unit = unit;
    }
  }

  if (decorrelated_) add_patterns(model_);

  // The map θ = A θ′ + b. The mean of trait t is origin(t) + Σ_u T(t, u) μ′_u, μ′_u the frame's
  // mean of trait u: each of its coefficients is T(t, u) times the frame's (over a variable's
  // unit), and a variable's origin moves the grand mean.
  const Matrix scale = scoring_engine::frame_scale(frame, traits);
  for (int32_t t = 1; t <= traits; ++t) {
    const std::vector<MeanTerm>& own = model_.mean_terms[static_cast<std::size_t>(t - 1)];
    const auto grand = std::find_if(own.begin(), own.end(), [](const MeanTerm& term) {
      return term.kind == PredictorKind::Grand;
    });
    for (int32_t u = 1; u <= t; ++u) {
      const double s = scale(t - 1, u - 1);
      if (s == 0.0) continue;
      // Trait t's coefficient of each predictor it shares with trait u (the frame's mean of t
      // takes up u's term there, scoring_engine::shares_term; the patterns carry the rest).
      for (const MeanTerm& term : model_.mean_terms[static_cast<std::size_t>(u - 1)]) {
        if (!scoring_engine::shares_term(model_, t, u, term)) continue;
        const auto mine = std::find_if(own.begin(), own.end(), [&term](const MeanTerm& x) {
          return x.kind == term.kind && x.source == term.source && x.level == term.level;
        });
        const bool variable = term.kind == PredictorKind::Variable;
        map_(mine->parameter - 1, term.parameter - 1) = variable ? s / term.unit : s;
        if (variable && term.origin != 0.0) map_(grand->parameter - 1, term.parameter - 1) -= s * term.origin / term.unit;
      }
      for (int32_t a = 1; a <= model.expected_allele_rows; ++a)
        map_(model.expected_allele_offset(t) + a - 1, model.expected_allele_offset(u) + a - 1) = s;
    }
    if (const double origin = frame.origin[static_cast<std::size_t>(t - 1)]; origin != 0.0)
      shift_(grand->parameter - 1) = origin;
  }
  // The covariance parameters: a trait's variances scale as the square of its unit; with several
  // traits each class's loadings are L = T L′, as lower triangular as L′.
  for (const scoring_engine::CovarianceClass& k : model.classes) {
    if (traits == 1) {
      map_(k.offset, k.offset) = scale(0, 0) * scale(0, 0);
      continue;
    }
    for (int32_t t = 1; t <= traits; ++t)
      for (int32_t m = 1; m <= std::min(t, k.factors); ++m)
        for (int32_t u = m; u <= t; ++u) map_(k.row_start(t) + m - 1, k.row_start(u) + m - 1) = scale(t - 1, u - 1);
  }
  inverse_ = map_.partialPivLu().inverse();

  // The units of the parameters, as powers of two (which divide exactly): those of each trait the
  // largest entry of its row of T, its spread, for each of its loadings (its square for the one
  // trait's variances); a mean parameter's the largest entry of its row of A.
  for (int32_t j = 0; j < model.parameters; ++j) covariance_scale_(j) = power_of_two(map_.row(j).cwiseAbs().maxCoeff());
  for (const scoring_engine::CovarianceClass& k : model.classes)
    for (int32_t t = 1; t <= traits; ++t) {
      const double unit = power_of_two(scale.row(t - 1).cwiseAbs().maxCoeff());
      if (traits == 1) {
        covariance_scale_(k.offset) = unit * unit;
        continue;
      }
      for (int32_t m = 1; m <= std::min(t, k.factors); ++m) covariance_scale_(k.row_start(t) + m - 1) = unit;
    }
}

scoring_engine::ScoringModel Frame::applied(scoring_engine::ScoringModel other) const {
  other.data_frame = model_.data_frame;
  for (std::size_t t = 0; t < other.mean_terms.size() && t < model_.mean_terms.size(); ++t)
    for (std::size_t j = 0; j < other.mean_terms[t].size() && j < model_.mean_terms[t].size(); ++j) {
      other.mean_terms[t][j].origin = model_.mean_terms[t][j].origin;
      other.mean_terms[t][j].unit = model_.mean_terms[t][j].unit;
    }
  return other;
}

scoring_engine::ParameterVector Frame::into(const scoring_engine::ParameterVector& parameters) const {
  const int32_t n = model_.parameters;
  scoring_engine::ParameterVector framed = parameters;
  if (model_.data_frame.empty()) return framed;
  if (framed.par.size() < n) framed.par.resize_keep(n);
  Vector theta(n);
  for (int32_t j = 1; j <= n; ++j) theta(j - 1) = framed.par(j);
  const Vector within = inverse_ * (theta - shift_);
  for (int32_t j = 1; j <= n; ++j) framed.par(j) = within(j - 1);
  for (FArray<double, 1>* bound : {&framed.par_min, &framed.par_max})
    if (bound->allocated())
      for (int32_t j = 1; j <= std::min<int32_t>(n, static_cast<int32_t>(bound->size())); ++j)
        if (std::isfinite((*bound)(j))) (*bound)(j) /= map_(j - 1, j - 1);
  const int32_t rows = framed.constraint.allocated() ? static_cast<int32_t>(framed.constraint.size(1)) : 0;
  for (int32_t r = 1; r <= rows; ++r) {
    Eigen::RowVectorXd c(n);
    for (int32_t j = 1; j <= n; ++j) c(j - 1) = parameters.constraint(r, j);
    // Each row over the power of two of its largest coefficient: a row of a trait in units of 1e90
    // keeps coefficients of size about 1 beside the rows of a trait in units of 1.
    const Eigen::RowVectorXd along = c * map_;
    const double size = power_of_two(along.cwiseAbs().maxCoeff());
    for (int32_t j = 1; j <= n; ++j) framed.constraint(r, j) = along(j - 1) / size;
    framed.constraint_value(r) = (parameters.constraint_value(r) - c.dot(shift_)) / size;
  }
  return framed;
}

void Frame::to_user(FArray<double, 1>& par) const {
  if (model_.data_frame.empty()) return;
  const int32_t n = model_.parameters;
  const Vector user = map_ * Eigen::Map<const Vector>(par.data(), n) + shift_;
  for (int32_t j = 1; j <= n; ++j) par(j) = user(j - 1);
}

void Frame::back(optimize::FitResult& fit) const {
  const int32_t n = model_.parameters;
  fit.covariance_scale.allocate(n);
  for (int32_t j = 1; j <= n; ++j) fit.covariance_scale(j) = covariance_scale_(j - 1);
  if (model_.data_frame.empty()) return;
  to_user(fit.estimates);
  // A over the powers of two, whose entries are of size about 1.
  const Matrix scaled = covariance_scale_.cwiseInverse().asDiagonal() * map_;
  if (fit.covariance.allocated()) {
    Eigen::Map<Matrix> covariance(fit.covariance.data(), n, n);
    covariance = scaled * covariance * scaled.transpose();
  }
  if (FArray<double, 2>& frame = fit.estimability.frame; frame.allocated()) {
    Eigen::Map<Matrix> along(frame.data(), n, static_cast<Eigen::Index>(frame.size(2)));
    along = scaled * along;
  }
}

std::vector<std::string> variance_component_refusals() { return bound_refusals(false); }

std::vector<std::string> precision_refusals(const ScoringModel& model) { return precision_lines(model); }

std::vector<std::string> as_written_refusals() { return bound_refusals(true); }

std::vector<std::string> least_squares_refusals(int32_t trait) {
  return trait_refusal(trait, smallest_predictor_spread, "1E-140", "ITS SUMS OF SQUARES WOULD UNDERFLOW.");
}

}  // namespace parlix::fit_units
