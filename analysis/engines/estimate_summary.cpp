#include "engines/estimate_summary.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "engines/scoring_model.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/fortran_format.h"
#include "host/core/linear_algebra.h"
#include "host/core/option_rules.h"
#include "host/core/structures.h"
#include "host/core/tools.h"

namespace parlix::scoring_engine {
namespace {

// This file fills in the configuration record.
constinit Constants& cfg = configuration_record;

constexpr std::string_view mean_format = "(1X,A16,4X,I3,8X,A16,1X,F10.4,5X,F10.4)";
constexpr std::string_view strain_mean_format = "(1X,A16,4X,I3,8X,A16,4X,A14,1X,F10.4,5X,F10.4)";
constexpr std::string_view covariance_format = "(1X,A16,2X,A16,5X,A16,1X,F10.4,5X,F10.4,4X,F10.4)";

const FixedText<16> blank16;

// The report's unit, whether it shows standard errors, and V: the covariance of the estimates
// (asy_cov with its diagonal squared, upper triangle copied into the lower).
class Summary {
 public:
  Summary(const FArray<double, 1>& par, const FArray<double, 2>& asy_cov, CovarianceScope covariance)
      : par_(par),
        unit_(cfg.print_to_summary != 0 ? summary_unit : output_unit),
        errors_(cfg.standard_error_option >= 1),
        strain_(cfg.inbred_strain_association != 0),
        traits_(cfg.quantitative_traits),
        scope_(covariance == CovarianceScope::built_in_classes ? "   (BUILT-IN CLASSES ALONE)" : "") {
    v_.assign_whole(asy_cov);
    for (int64_t k = 1; k <= v_.size(1); ++k) v_(k, k) *= v_(k, k);
    linear_algebra::symmetrize(v_);
  }

  void means();
  // False when the model has no covariance parameters.
  bool covariances();
  void totals();
  void heritability();
  void t_parameter();

 private:
  double error(int32_t k) const { return std::sqrt(v_(k, k)); }
  void header(std::string_view title, std::string_view with_errors, std::string_view without) {
    fmt::write(unit_, "(/(A))", {title, " ", errors_ ? with_errors : without, " "});
  }
  // Writes the items, the last one (a standard error) only when errors are shown.
  void row(std::string_view format, std::vector<fmt::Item> items, int32_t error_items = 1) {
    if (!errors_) items.resize(items.size() - static_cast<std::size_t>(error_items));
    fmt::write(unit_, format, items);
  }
  void mean_row(const FixedText<16>& trait, int32_t k, const FixedText<16>& level, const FixedText<16>& label) {
    if (strain_)
      row(strain_mean_format, {trait.view(), static_cast<int64_t>(k), level.view(), label.view(), par_(k), error(k)});
    else
      row(mean_format, {trait.view(), static_cast<int64_t>(k), label.view(), par_(k), error(k)});
  }
  const FixedText<16>& trait_name(int32_t t) const { return sd.variable(sd.quantitative_trait(t).variable).name; }

  const FArray<double, 1>& par_;
  int unit_;
  bool errors_;
  bool strain_;
  int32_t traits_;
  std::string_view scope_;  // appended to the headings of the total and the heritability
  FArray<double, 2> v_;
  FArray<double, 2> total_;
};

FixedText<16> combined(const locus_type& locus, int32_t level) {
  FixedText<16> label;
  tools::combine_names(locus.name, locus.allele_name(level), label);
  return label;
}

void Summary::means() {
  header("                    SUMMARY FOR MEAN PARAMETERS",
         strain_ ? " TRAIT             PARAMETER    GENOME LEVEL       PREDICTOR          ESTIMATE        STD ERR"
                 : " TRAIT             PARAMETER    PREDICTOR          ESTIMATE        STD ERR",
         strain_ ? " TRAIT             PARAMETER    GENOME LEVEL       PREDICTOR          ESTIMATE"
                 : " TRAIT             PARAMETER    PREDICTOR          ESTIMATE");
  for (int32_t i = 1; i <= traits_; ++i) {
    const quantitative_trait_type& trait = sd.quantitative_trait(i);
    for (int32_t j = 1; j <= trait.predictors; ++j) {
      const FixedText<10>& name = trait.predictor_name(j);
      const int32_t source = trait.source(j);
      if (name.is_blank())
        mean_row(trait_name(i), trait.parameter(j), blank16, sd.variable(source).name);
      else if (name == "STRAIN")
        mean_row(trait_name(i), trait.parameter(j), FixedText<16>("GLOBAL"),
                 combined(sd.locus(cfg.population_factor_number), source));
      else
        mean_row(trait_name(i), trait.parameter(j), blank16, trait.predictor_label(j));
    }
  }
  const ScoringModel model = make_scoring_model(cfg);
  const int32_t levels = model.expected_allele_rows;
  for (int32_t i = 1; i <= traits_ && levels > 0; ++i) {
    for (int32_t a = 1; a <= levels; ++a) {
      const int32_t k = model.expected_allele_offset(i) + a;
      if (strain_) {
        mean_row(trait_name(i), k, FixedText<16>("LOCAL"), combined(sd.locus(cfg.population_factor_number), a));
        continue;
      }
      // The tested locus is model locus 1; without one the effect is shown without a label.
      const int32_t tested = cfg.model_locus.allocated() && cfg.model_locus.size() >= 1 ? cfg.model_locus(1) : 0;
      if (tested == 0)
        mean_row(trait_name(i), k, blank16, blank16);
      else if (option_rules::current().allele_effects_named_by_snp)
        mean_row(trait_name(i), k, blank16, cfg.snp_binary_files != 0 ? sd.snp_locus(tested).name : sd.locus(tested).name);
      else
        mean_row(trait_name(i), k, blank16, combined(sd.locus(tested), a));
    }
  }
}

bool Summary::covariances() {
  if (cfg.parameters == cfg.mean_parameters) return false;
  if (traits_ == 1)
    header("                    SUMMARY FOR VARIANCE COMPONENTS",
           " TRAIT             PARAMETER    VARIANCE           ESTIMATE        STD ERR",
           " TRAIT             PARAMETER    VARIANCE           ESTIMATE");
  else
    header("                    SUMMARY FOR COVARIANCE PARAMETERS",
           " TRAIT             TRAIT                VARIANCE           ESTIMATE      STD_ERR_1     STD_ERR_2",
           " TRAIT             TRAIT                VARIANCE           ESTIMATE");
  total_.allocate(traits_, traits_);
  const ScoringModel model = make_scoring_model(cfg);
  FArray<double, 1> g(cfg.parameters);
  for (const CovarianceClass& c : model.classes) {
    if (c.kind == ClassKind::InbredStrain) continue;
    const FixedText<16> kind(cfg.covariance_component(c.number));
    for (int32_t r1 = 1; r1 <= traits_; ++r1) {
      for (int32_t r2 = 1; r2 <= r1; ++r2) {
        const int32_t k = c.row_start(r1);
        const int32_t j = c.row_start(r2);
        double estimate = 0.0;
        if (traits_ == 1) {
          estimate = par_(j + 1);
          row(mean_format, {trait_name(1).view(), static_cast<int64_t>(j + 1), kind.view(), estimate, error(j + 1)});
        } else {
          const int32_t n = std::min(r2, c.factors);
          g.fill(0.0);
          for (int32_t l = 1; l <= n; ++l) {
            estimate += par_(j + l) * par_(k + l);
            if (r1 == r2) {
              g(j + l) = 2.0 * par_(j + l);
            } else {
              g(k + l) = par_(j + l);
              g(j + l) = par_(k + l);
            }
          }
          double first = 0.0;
          for (int32_t b = 1; b <= cfg.parameters; ++b)
            for (int32_t a = 1; a <= cfg.parameters; ++a) first += g(a) * v_(a, b) * g(b);
          double second = 0.0;
          for (int32_t l = 1; l <= n; ++l)
            for (int32_t i = 1; i <= n; ++i)
              second += v_(k + i, k + l) * v_(j + i, j + l) + v_(j + i, k + l) * v_(k + i, j + l);
          row(covariance_format,
              {trait_name(r1).view(), trait_name(r2).view(), kind.view(), estimate, std::sqrt(first),
               std::sqrt(first + second)},
              2);
        }
        total_(r1, r2) += estimate;
      }
    }
  }
  return true;
}

void Summary::totals() {
  const std::string_view heading = traits_ == 1 ? " TRAIT             TOTAL VARIANCE"
                                                : " TRAIT             TRAIT           TOTAL VARIANCE OR COVARIANCE";
  fmt::write(unit_, "(/(A))", {std::string(heading) + std::string(scope_), " "});
  for (int32_t r1 = 1; r1 <= traits_; ++r1)
    for (int32_t r2 = 1; r2 <= r1; ++r2) {
      if (traits_ == 1)
        fmt::write(unit_, "(1X,A16,2X,F10.4)", {trait_name(1).view(), total_(1, 1)});
      else
        fmt::write(unit_, "(1X,A16,2X,A16,6X,F10.4)", {trait_name(r1).view(), trait_name(r2).view(), total_(r1, r2)});
    }
}

void Summary::heritability() {
  if (traits_ != 1) return;
  const ScoringModel model = make_scoring_model(cfg);
  double a = 0.0;
  double e = 0.0;
  // The parameters of A and of E: the rows of the selection matrix D.
  std::vector<int32_t> in_a;
  std::vector<int32_t> in_e;
  for (const CovarianceClass& c : model.classes) {
    const FixedText<20>& kind = cfg.covariance_component(c.number);
    const int32_t n = c.offset + 1;
    if (kind == "ADDITIVE" || kind == "DOMINANCE") {
      a += par_(n);
      in_a.push_back(n);
    } else if (kind == "ENVIRONMENTAL" || kind == "HOUSEHOLD") {
      e += par_(n);
      in_e.push_back(n);
    } else {
      return;
    }
  }
  const double total = a + e;
  if (total == 0.0) return;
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
  cfg.heritability = a / total;
  const std::string heading = std::string(" TRAIT             HERITABILITY    STD ERR") + std::string(scope_);
  fmt::write(unit_, "(/,A,//,1X,A16,2X,F10.4,3X,F10.4)",
             {heading, trait_name(1).view(), cfg.heritability, std::sqrt(variance)});
}

void Summary::t_parameter() {
  if (cfg.multivariate_normal == 1) return;
  header("                    SUMMARY FOR T PARAMETER",
         "                   PARAMETER      NAME             ESTIMATE        STD ERR",
         "                   PARAMETER      NAME             ESTIMATE");
  const int32_t k = cfg.parameters;
  row("(1X,A16,4X,I3,10X,A14,1X,F10.4,5X,F10.4)",
      {blank16.view(), static_cast<int64_t>(k), "T PARAMETER   ", par_(k), error(k)});
}

}  // namespace

void redo_estimates(const FArray<double, 1>& par, const FArray<double, 2>& asy_cov, CovarianceScope covariance) {
  if (cfg.echo == 0) return;
  Summary summary(par, asy_cov, covariance);
  summary.means();
  if (!summary.covariances()) return;
  summary.totals();
  summary.heritability();
  summary.t_parameter();
}

}  // namespace parlix::scoring_engine
