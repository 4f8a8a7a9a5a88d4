#include "engines/estimate_summary.h"

#include <algorithm>
#include <initializer_list>
#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engines/parameter_labels.h"
#include "engines/scoring_model.h"
#include "host/core/constants.h"
#include "host/core/field_text.h"
#include "host/core/fortran_format.h"
#include "host/core/linear_algebra.h"
#include "host/core/option_rules.h"
#include "host/core/structures.h"

namespace parlix::scoring_engine {
namespace {

// Each row's format; the same row with the text not_estimable where its estimate and errors
// stand; and with the estimate and the text at_bound where its errors stand (none for a row
// without errors). Every number stands as its text of ten characters (number_text).
struct RowFormat {
  std::string_view numbers;
  std::string_view words;
  std::string_view bound;
};
constexpr RowFormat mean_format{"(1X,A16,4X,I3,8X,A16,1X,A,5X,A)", "(1X,A16,4X,I3,8X,A16,1X,A)",
                                "(1X,A16,4X,I3,8X,A16,1X,A,5X,A10)"};
constexpr RowFormat strain_mean_format{"(1X,A16,4X,I3,8X,A16,4X,A14,1X,A,5X,A)", "(1X,A16,4X,I3,8X,A16,4X,A14,1X,A)",
                                       "(1X,A16,4X,I3,8X,A16,4X,A14,1X,A,5X,A10)"};
constexpr RowFormat covariance_format{"(1X,A16,2X,A16,5X,A16,1X,A,5X,A,4X,A)", "(1X,A16,2X,A16,5X,A16,1X,A)",
                                      "(1X,A16,2X,A16,5X,A16,1X,A,5X,A10)"};
constexpr RowFormat total_format{"(1X,A16,2X,A)", "(1X,A16,2X,A)", ""};
constexpr RowFormat total_pair_format{"(1X,A16,2X,A16,6X,A)", "(1X,A16,2X,A16,6X,A)", ""};
constexpr RowFormat heritability_format{"(/,A,//,1X,A16,2X,A,3X,A)", "(/,A,//,1X,A16,2X,A)",
                                        "(/,A,//,1X,A16,2X,A,3X,A10)"};
constexpr RowFormat t_format{"(1X,A16,4X,I3,10X,A14,1X,A,5X,A)", "(1X,A16,4X,I3,10X,A14,1X,A)",
                             "(1X,A16,4X,I3,10X,A14,1X,A,5X,A10)"};

// An estimate or standard error "(F10.4)", or in the exponent form of ten characters where it does
// not fit (the variance of a trait measured in large units, the error of a parameter barely
// determined) or where it is not 0 but would show fewer than two of its significant digits (the
// variance of a trait measured in small units, which would read as 0 or keep a single digit).
std::string number_text(double x) { return field_text::fixed_or_exponent_text_keeping_small(x, 10, 4); }

constexpr std::string_view not_estimable = "NOT ESTIMABLE";
constexpr std::string_view at_bound = "AT BOUND";

// What a row shows: its numbers, not_estimable, or its estimate at its bound.
enum class Shown { numbers, not_estimable, at_bound };

const FixedText<16> blank16;

// The report's unit, whether it shows standard errors, the estimates over their powers of two
// (`scaled_`) and V: their covariance (asy_cov with its diagonal squared, upper triangle copied
// into the lower), and which functions of them the data determine. Every function is formed of
// the scaled estimates and V and multiplied by its units where it is printed.
class Summary {
 public:
  Summary(const ScoringModel& model, const FArray<double, 1>& par, const FArray<double, 2>& asy_cov,
          const FArray<double, 1>& scale, const Estimability& estimability, int unit, int32_t tested_locus,
          CovarianceScope covariance)
      : model_(model),
        par_(par),
        scale_(scale),
        estimability_(estimability),
        unit_(unit),
        tested_locus_(tested_locus),
        errors_(cfg.standard_error_option >= 1),
        strain_(cfg.inbred_strain_association != 0),
        traits_(cfg.quantitative_traits),
        scope_(covariance == CovarianceScope::built_in_classes ? "   (BUILT-IN CLASSES ALONE)" : "") {
    v_.assign_whole(asy_cov);
    for (int64_t k = 1; k <= v_.size(1); ++k) v_(k, k) *= v_(k, k);
    linear_algebra::symmetrize(v_);
    scaled_.allocate(model.parameters);
    for (int32_t k = 1; k <= model.parameters; ++k) scaled_(k) = par(k) / scale(k);
  }

  void means();
  // False when the model has no covariance parameters.
  bool covariances();
  void totals();
  std::optional<double> heritability();
  void t_parameter();

 private:
  double error(int32_t k) const { return scale_(k) * std::sqrt(v_(k, k)); }
  // The units of the covariance of traits r1 and r2 in class c (several traits): the powers of
  // two of their loadings.
  double units(const CovarianceClass& c, int32_t r1, int32_t r2) const {
    return scale_(c.row_start(r1) + 1) * scale_(c.row_start(r2) + 1);
  }
  void header(std::string_view title, std::string_view with_errors, std::string_view without) {
    fmt::write(unit_, "(/(A))", {title, " ", errors_ ? with_errors : without, " "});
  }
  // Writes the leading items, then the estimate with its errors (only when errors are shown); when
  // the data do not determine it, the text not_estimable in their place; at its bound, the
  // estimate and the text at_bound in place of the errors (shown or not: a bare estimate would
  // read as an ordinary one).
  void row(RowFormat format, std::vector<fmt::Item> items, Shown shown, std::initializer_list<double> numbers) {
    if (shown == Shown::not_estimable) {
      items.emplace_back(not_estimable);
      fmt::write(unit_, format.words, items);
      return;
    }
    // The estimate, and its errors only when they are shown.
    const std::size_t count = shown == Shown::numbers && errors_ ? numbers.size() : 1;
    std::vector<std::string> texts;
    for (auto x = numbers.begin(); x != numbers.begin() + count; ++x) texts.push_back(number_text(*x));
    items.insert(items.end(), texts.begin(), texts.end());
    if (shown == Shown::at_bound) {
      items.emplace_back(at_bound);
      fmt::write(unit_, format.bound, items);
      return;
    }
    fmt::write(unit_, format.numbers, items);
  }
  // What the row of the function with gradient g of the parameters `depends` shows.
  Shown shown(const FArray<double, 1>& g, std::span<const int32_t> depends) const {
    if (!estimability_.estimable(g)) return Shown::not_estimable;
    return estimability_.at_bound(g, depends) ? Shown::at_bound : Shown::numbers;
  }
  // The row of parameter k: its estimate and standard error.
  void parameter_row(RowFormat format, std::vector<fmt::Item> items, int32_t k) {
    const Shown s = !estimability_.estimable(k) ? Shown::not_estimable
                    : estimability_.at_bound(k) ? Shown::at_bound
                                                : Shown::numbers;
    row(format, std::move(items), s, {par_(k), error(k)});
  }
  void mean_row(const FixedText<16>& trait, int32_t k, const FixedText<16>& level, const FixedText<16>& label) {
    if (strain_)
      parameter_row(strain_mean_format, {trait.view(), static_cast<int64_t>(k), level.view(), label.view()}, k);
    else
      parameter_row(mean_format, {trait.view(), static_cast<int64_t>(k), label.view()}, k);
  }
  const FixedText<16>& trait_name(int32_t t) const { return sd.variable(sd.quantitative_trait(t).variable).name; }
  // The covariance of traits r1 and r2 in class c (several traits), Σ λ(r1, l)λ(r2, l) over their
  // common factors, of the scaled loadings (over units(c, r1, r2)), with its gradient g over the
  // scaled parameters; its loadings are added to `loadings` when given.
  double class_covariance(const CovarianceClass& c, int32_t r1, int32_t r2, FArray<double, 1>& g,
                          std::vector<int32_t>* loadings = nullptr) const;
  // g′Vh: the covariance of the estimates of the functions with gradients g and h.
  double quadratic(const FArray<double, 1>& g, const FArray<double, 1>& h) const;
  // The second-order term of the error of the covariance of traits r1 and r2 in class c: the term
  // Σ_{l,i} [V(k+i, k+l)V(j+i, j+l) + V(j+i, k+l)V(k+i, j+l)] of the loadings of the factorisation
  // of the class's covariance matrix that takes the row's traits first, whatever the order of the
  // traits in the model. The leading trait p has the one loading a = √c(p, p) there and the other
  // trait q the loading b = c(p, q)/a, whose first-order covariances follow from those of c(p, p)
  // and c(p, q): the term is 2 Var(a)² for a variance, Var(a)Var(b) + Cov(a, b)² for a covariance,
  // with the leading trait whose term is the smaller. None when no trait of the row has a positive
  // variance in the class that the data determine.
  std::optional<double> second_order(const CovarianceClass& c, int32_t r1, int32_t r2) const;

  const ScoringModel& model_;
  const FArray<double, 1>& par_;
  const FArray<double, 1>& scale_;
  FArray<double, 1> scaled_;
  const Estimability& estimability_;
  int unit_;
  int32_t tested_locus_;  // the tested locus whose alleles label the expected-allele effects; 0 none
  bool errors_;
  bool strain_;
  int32_t traits_;
  std::string_view scope_;  // appended to the headings of the total and the heritability
  FArray<double, 2> v_;
  FArray<double, 2> total_;
  FArray<double, 3> total_gradient_;  // (parameter, r1, r2): the gradient of each total
};

void Summary::means() {
  header("                    SUMMARY FOR MEAN PARAMETERS",
         strain_ ? " TRAIT             PARAMETER    GENOME LEVEL       PREDICTOR          ESTIMATE        STD ERR"
                 : " TRAIT             PARAMETER    PREDICTOR          ESTIMATE        STD ERR",
         strain_ ? " TRAIT             PARAMETER    GENOME LEVEL       PREDICTOR          ESTIMATE"
                 : " TRAIT             PARAMETER    PREDICTOR          ESTIMATE");
  for (int32_t i = 1; i <= traits_; ++i) {
    const quantitative_trait_type& trait = sd.quantitative_trait(i);
    for (int32_t j = 1; j <= trait.predictors; ++j)
      mean_row(trait_name(i), trait.parameter(j),
               trait.predictor_name(j) == "STRAIN" ? FixedText<16>("GLOBAL") : blank16, predictor_label(trait, j));
  }
  const int32_t levels = model_.expected_allele_rows;
  for (int32_t i = 1; i <= traits_ && levels > 0; ++i) {
    for (int32_t a = 1; a <= levels; ++a) {
      const int32_t k = model_.expected_allele_offset(i) + a;
      if (strain_) {
        mean_row(trait_name(i), k, FixedText<16>("LOCAL"), level_label(sd.locus(cfg.population_factor_number), a));
        continue;
      }
      // Without a tested locus the effect is shown without a label.
      const int32_t tested = tested_locus_;
      if (tested == 0)
        mean_row(trait_name(i), k, blank16, blank16);
      else if (option_rules::current().allele_effects_named_by_snp)
        mean_row(trait_name(i), k, blank16, cfg.snp_binary_files != 0 ? sd.snp_locus(tested).name : sd.locus(tested).name);
      else
        mean_row(trait_name(i), k, blank16, level_label(sd.locus(tested), a));
    }
  }
}

bool Summary::covariances() {
  if (model_.parameters == model_.mean_parameters) return false;
  if (traits_ == 1)
    header("                    SUMMARY FOR VARIANCE COMPONENTS",
           " TRAIT             PARAMETER    VARIANCE           ESTIMATE        STD ERR",
           " TRAIT             PARAMETER    VARIANCE           ESTIMATE");
  else
    header("                    SUMMARY FOR COVARIANCE PARAMETERS",
           " TRAIT             TRAIT                VARIANCE           ESTIMATE      STD_ERR_1     STD_ERR_2",
           " TRAIT             TRAIT                VARIANCE           ESTIMATE");
  total_.allocate(traits_, traits_);
  total_gradient_.allocate(model_.parameters, traits_, traits_);
  FArray<double, 1> g(model_.parameters);
  for (const CovarianceClass& c : model_.classes) {
    if (c.kind == ClassKind::InbredStrain) continue;
    const FixedText<16> kind(cfg.covariance_component(c.number));
    for (int32_t r1 = 1; r1 <= traits_; ++r1) {
      for (int32_t r2 = 1; r2 <= r1; ++r2) {
        double estimate = 0.0;
        if (traits_ == 1) {
          // The class's one parameter is the variance.
          const int32_t variance = c.offset + 1;
          estimate = par_(variance);
          g.fill(0.0);
          g(variance) = 1.0;
          parameter_row(mean_format, {trait_name(1).view(), static_cast<int64_t>(variance), kind.view()}, variance);
        } else {
          std::vector<int32_t> loadings;
          const double units_of_row = units(c, r1, r2);
          estimate = class_covariance(c, r1, r2, g, &loadings) * units_of_row;
          const double first = quadratic(g, g);
          const std::vector<fmt::Item> names{trait_name(r1).view(), trait_name(r2).view(), kind.view()};
          if (const std::optional<double> second = second_order(c, r1, r2))
            row(covariance_format, names, shown(g, loadings),
                {estimate, std::sqrt(first) * units_of_row, std::sqrt(first + *second) * units_of_row});
          else
            row(covariance_format, names, shown(g, loadings), {estimate, std::sqrt(first) * units_of_row});
        }
        total_(r1, r2) += estimate;
        for (int32_t a = 1; a <= model_.parameters; ++a) total_gradient_(a, r1, r2) += g(a);
      }
    }
  }
  return true;
}

double Summary::class_covariance(const CovarianceClass& c, int32_t r1, int32_t r2, FArray<double, 1>& g,
                                 std::vector<int32_t>* loadings) const {
  const int32_t k = c.row_start(std::max(r1, r2));
  const int32_t j = c.row_start(std::min(r1, r2));
  double estimate = 0.0;
  g.fill(0.0);
  for (int32_t l = 1; l <= std::min({r1, r2, c.factors}); ++l) {
    estimate += scaled_(j + l) * scaled_(k + l);
    g(j + l) += scaled_(k + l);
    g(k + l) += scaled_(j + l);
    if (loadings != nullptr) {
      loadings->push_back(j + l);
      loadings->push_back(k + l);
    }
  }
  return estimate;
}

double Summary::quadratic(const FArray<double, 1>& g, const FArray<double, 1>& h) const {
  double sum = 0.0;
  for (int32_t b = 1; b <= model_.parameters; ++b)
    for (int32_t a = 1; a <= model_.parameters; ++a) sum += g(a) * v_(a, b) * h(b);
  return sum;
}

std::optional<double> Summary::second_order(const CovarianceClass& c, int32_t r1, int32_t r2) const {
  FArray<double, 1> gp(model_.parameters);
  FArray<double, 1> gq(model_.parameters);
  std::optional<double> smallest;
  for (const auto& [p, q] : {std::pair{r2, r1}, std::pair{r1, r2}}) {
    const double vp = class_covariance(c, p, p, gp);
    if (!(vp > 0.0) || !estimability_.estimable(gp)) continue;
    const double cpq = class_covariance(c, p, q, gq);
    const double var_p = quadratic(gp, gp);
    // a = √c(p, p) and b = c(p, q)/a to first order.
    const double var_a = var_p / (4.0 * vp);
    double term = 2.0 * var_a * var_a;
    if (p != q) {
      const double var_pq = quadratic(gq, gq);
      const double cov = quadratic(gp, gq);
      const double var_b = var_pq / vp - cpq * cov / (vp * vp) + cpq * cpq * var_p / (4.0 * vp * vp * vp);
      const double cov_ab = cov / (2.0 * vp) - cpq * var_p / (4.0 * vp * vp);
      term = var_a * var_b + cov_ab * cov_ab;
    }
    smallest = smallest ? std::min(*smallest, term) : term;
    if (p == q) break;
  }
  return smallest;
}

void Summary::totals() {
  const std::string_view heading = traits_ == 1 ? " TRAIT             TOTAL VARIANCE"
                                                : " TRAIT             TRAIT           TOTAL VARIANCE OR COVARIANCE";
  fmt::write(unit_, "(/(A))", {std::string(heading) + std::string(scope_), " "});
  FArray<double, 1> g(model_.parameters);
  for (int32_t r1 = 1; r1 <= traits_; ++r1)
    for (int32_t r2 = 1; r2 <= r1; ++r2) {
      for (int32_t a = 1; a <= model_.parameters; ++a) g(a) = total_gradient_(a, r1, r2);
      // The totals have no error column, and so no mark of a bound.
      const Shown s = estimability_.estimable(g) ? Shown::numbers : Shown::not_estimable;
      if (traits_ == 1)
        row(total_format, {trait_name(1).view()}, s, {total_(1, 1)});
      else
        row(total_pair_format, {trait_name(r1).view(), trait_name(r2).view()}, s, {total_(r1, r2)});
    }
}

std::optional<double> Summary::heritability() {
  if (traits_ != 1) return std::nullopt;
  double a = 0.0;
  double e = 0.0;
  // The parameters of A and of E: the rows of the selection matrix D.
  std::vector<int32_t> in_a;
  std::vector<int32_t> in_e;
  FArray<double, 1> g(model_.parameters);
  for (const CovarianceClass& c : model_.classes) {
    const FixedText<20>& kind = cfg.covariance_component(c.number);
    const int32_t n = c.offset + 1;
    if (kind == "ADDITIVE" || kind == "DOMINANCE") {
      a += scaled_(n);
      in_a.push_back(n);
    } else if (kind == "ENVIRONMENTAL" || kind == "HOUSEHOLD") {
      e += scaled_(n);
      in_e.push_back(n);
    } else {
      return std::nullopt;
    }
  }
  const double total = a + e;
  if (total == 0.0) return std::nullopt;
  // W = D V D′, the covariance of (A, E); g the gradient of A/(A + E).
  auto covariance = [&](const std::vector<int32_t>& x, const std::vector<int32_t>& y) {
    double s = 0.0;
    for (const int32_t i : x)
      for (const int32_t j : y) s += v_(i, j);
    return s;
  };
  const double ga = e / (total * total);
  const double ge = -a / (total * total);
  const double variance = ga * ga * covariance(in_a, in_a) + 2.0 * ga * ge * covariance(in_a, in_e) +
                          ge * ge * covariance(in_e, in_e);
  const double heritability = a / total;
  for (const int32_t n : in_a) g(n) = ga;
  for (const int32_t n : in_e) g(n) = ge;
  std::vector<int32_t> depends = in_a;
  depends.insert(depends.end(), in_e.begin(), in_e.end());
  const Shown s = shown(g, depends);
  const std::string heading = std::string(" TRAIT             HERITABILITY    STD ERR") + std::string(scope_);
  // The heritability carries its error whatever standard_error_option says.
  const bool errors = std::exchange(errors_, true);
  row(heritability_format, {heading, trait_name(1).view()}, s, {heritability, std::sqrt(variance)});
  errors_ = errors;
  if (s == Shown::not_estimable) return std::nullopt;
  return heritability;
}

void Summary::t_parameter() {
  if (cfg.multivariate_normal == 1) return;
  header("                    SUMMARY FOR T PARAMETER",
         "                   PARAMETER      NAME             ESTIMATE        STD ERR",
         "                   PARAMETER      NAME             ESTIMATE");
  const int32_t k = model_.parameters;
  parameter_row(t_format, {blank16.view(), static_cast<int64_t>(k), "T PARAMETER   "}, k);
}

}  // namespace

std::optional<double> redo_estimates(const ScoringModel& model, const FArray<double, 1>& par,
                                     const FArray<double, 2>& asy_cov, const FArray<double, 1>& scale,
                                     const Estimability& estimability, int unit, int32_t tested_locus,
                                     CovarianceScope covariance) {
  Summary summary(model, par, asy_cov, scale, estimability, unit, tested_locus, covariance);
  summary.means();
  if (!summary.covariances()) return std::nullopt;
  summary.totals();
  const std::optional<double> heritability = summary.heritability();
  summary.t_parameter();
  return heritability;
}

}  // namespace parlix::scoring_engine
