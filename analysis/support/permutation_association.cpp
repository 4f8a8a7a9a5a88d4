#include "support/permutation_association.h"

#include <cmath>
#include <string>
#include <vector>

#include "host/core/constants.h"
#include "host/core/field_text.h"
#include "host/core/fortran_format.h"
#include "host/core/linear_algebra.h"
#include "host/core/messages.h"
#include "host/core/tools.h"
#include "host/core/units.h"
#include "support/report_cells.h"

namespace parlix::analysis_support {
namespace {

constexpr double pivot_floor = 1e-8;
// The alternating fit stops when its residual sum of squares changes by at most rss_change, and a
// permuted fit counts when it is better than the observed one by at least better_by, both as
// shares of the within-group sum of squares of the trait (which the permutations within groups
// leave as it is): the fit and its count are then the same in any units of the trait.
constexpr double rss_change = 1e-7;
constexpr double better_by = 1e-12;
constexpr int32_t max_passes = 1000;

// The persons analysed at the locus, one entry per person and copy of its pedigree, regrouped by
// group category, with everything the replicates need sized once.
class PermutationFit {
 public:
  explicit PermutationFit(int32_t alleles) : alleles_(alleles) {
    int64_t bound = 0;
    for (int32_t p = 1; p <= cfg.pedigrees; ++p)
      bound += int64_t{sd.pedigree_twin_finish(p) - sd.pedigree_start(p) + 1} * sd.pedigree_copies(p);
    group_.reserve(static_cast<std::size_t>(bound));
    trait_.reserve(static_cast<std::size_t>(bound));
    expected_.reserve(static_cast<std::size_t>(bound * alleles));
  }

  // Entries of every pedigree copy; the group test is made on the primary member only.
  void collect(int32_t variable) {
    for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
      for (int32_t copy = 1; copy <= sd.pedigree_copies(p); ++copy) {
        for (int32_t k = sd.pedigree_start(p); k <= sd.pedigree_finish(p); ++k) {
          if (sd.person(k).group == 0) continue;
          add_entry(k, variable);
          for (int32_t j = sd.next_twin(k); j > 0; j = sd.next_twin(j)) add_entry(j, variable);
        }
      }
    }
  }

  int32_t entries() const { return static_cast<int32_t>(trait_.size()); }

  // Orders the entries by category (stable) and returns the number of categories present.
  int32_t regroup() {
    const auto n = static_cast<std::size_t>(entries());
    std::vector<int32_t> key(n);
    tools::key_sort_integers(group_, key);
    std::vector<int32_t> group(n);
    std::vector<double> trait(n);
    std::vector<double> expected(n * static_cast<std::size_t>(alleles_));
    for (std::size_t i = 0; i < n; ++i) {
      const auto from = static_cast<std::size_t>(key[i] - 1);
      group[i] = group_[from];
      trait[i] = trait_[from];
      for (int32_t a = 0; a < alleles_; ++a) expected[i * alleles_ + a] = expected_[from * alleles_ + a];
    }
    group_.swap(group);
    trait_.swap(trait);
    expected_.swap(expected);
    for (std::size_t i = 0; i < n; ++i)
      if (i == 0 || group_[i] != group_[i - 1]) group_end_.push_back(static_cast<int32_t>(i));
    for (std::size_t g = 0; g < group_end_.size(); ++g)
      group_end_[g] = g + 1 < group_end_.size() ? group_end_[g + 1] : static_cast<int32_t>(n);
    return static_cast<int32_t>(group_end_.size());
  }

  // Group sizes and averages, the starting means and the swept bordered matrix that maps the
  // cross-products v to the allele effects under the sum-to-zero constraint.
  void set_up() {
    const std::size_t groups = group_end_.size();
    mean_.assign(groups, 0.0);
    average_.assign(groups, 0.0);
    size_.assign(groups, 0);
    for (std::size_t g = 0; g < groups; ++g) {
      const int32_t first = g == 0 ? 0 : group_end_[g - 1];
      size_[g] = group_end_[g] - first;
      double sum = 0.0;
      for (int32_t i = first; i < group_end_[g]; ++i) sum += trait_[static_cast<std::size_t>(i)];
      average_[g] = sum / size_[g];
      mean_[g] = average_[g];
    }
    within_ = 0.0;
    for_each_entry([&](std::size_t g, std::size_t i) {
      const double d = trait_[i] - average_[g];
      within_ += d * d;
    });
    effect_.assign(static_cast<std::size_t>(alleles_), 0.0);
    v_.assign(static_cast<std::size_t>(alleles_), 0.0);
    u_.assign(trait_.size(), 0.0);
    const int32_t border = alleles_ + 1;
    matrix_.allocate(border, border);
    for (int32_t a = 1; a <= alleles_; ++a) {
      for (int32_t b = 1; b <= alleles_; ++b) {
        double sum = 0.0;
        for (std::size_t i = 0; i < trait_.size(); ++i) sum += x(i, a) * x(i, b);
        matrix_(a, b) = sum;
      }
      matrix_(a, border) = 1.0;
      matrix_(border, a) = 1.0;
    }
    // An allele that nobody carries has no pivot; its effect follows from the constraint alone.
    for (int32_t k = 1; k <= alleles_; ++k)
      if (matrix_(k, k) > pivot_floor) linear_algebra::sweep(matrix_, k, false);
    linear_algebra::sweep(matrix_, border, false);
    for (int32_t a = 1; a <= border; ++a)
      for (int32_t b = 1; b <= border; ++b) matrix_(a, b) = -matrix_(a, b);
  }

  // Shuffles the trait values within each group: one draw per position but the last.
  void shuffle(rng_draws::WichmannHill& stream) {
    int32_t s = 0;
    for (const int32_t end : group_end_) {
      const int32_t m = end - s;
      for (int32_t j = 1; j <= m - 1; ++j) {
        const double u = rng_draws::random_uniform(stream);
        const int32_t l = j + static_cast<int32_t>((m - j + 1) * u);
        tools::swap_reals(trait_[static_cast<std::size_t>(s + j - 1)], trait_[static_cast<std::size_t>(s + l - 1)]);
      }
      s = end;
    }
  }

  // The alternating fit from the current means; returns the residual sum of squares, and false
  // in converged when the passes ran out.
  double fit(bool& converged) {
    double previous = 0.0;
    double rss = 0.0;
    converged = false;
    for (int32_t pass = 1; pass <= max_passes; ++pass) {
      for (int32_t b = 1; b <= alleles_; ++b) {
        double sum = 0.0;
        for_each_entry([&](std::size_t g, std::size_t i) { sum += x(i, b) * (trait_[i] - mean_[g]); });
        v_[static_cast<std::size_t>(b - 1)] = sum;
      }
      for (int32_t a = 1; a <= alleles_; ++a) {
        double sum = 0.0;
        for (int32_t b = 1; b <= alleles_; ++b) sum += v_[static_cast<std::size_t>(b - 1)] * matrix_(b, a);
        effect_[static_cast<std::size_t>(a - 1)] = sum;
      }
      for (std::size_t g = 0; g < group_end_.size(); ++g) {
        double sum = 0.0;
        for (int32_t i = g == 0 ? 0 : group_end_[g - 1]; i < group_end_[g]; ++i) {
          double ui = 0.0;
          for (int32_t a = 1; a <= alleles_; ++a)
            ui += x(static_cast<std::size_t>(i), a) * effect_[static_cast<std::size_t>(a - 1)];
          u_[static_cast<std::size_t>(i)] = ui;
          sum += ui;
        }
        mean_[g] = average_[g] - sum / size_[g];
      }
      rss = 0.0;
      for_each_entry([&](std::size_t g, std::size_t i) {
        const double r = trait_[i] - mean_[g] - u_[i];
        rss += r * r;
      });
      // A trait constant within every group leaves nothing to fit beyond the group means.
      if (within_ == 0.0) {
        converged = true;
        return rss;
      }
      if (pass > 1) {
        if (rss > previous && cfg.verbose != 0) fmt::write_list_directed(screen_unit, {" UPHILL ITERATION"});
        if (std::abs(rss - previous) <= rss_change * within_) {
          converged = true;
          return rss;
        }
      }
      previous = rss;
    }
    return rss;
  }

  // Whether a permuted fit's residual sum of squares is better than the observed one's.
  bool better(double rss, double observed) const { return rss < observed - better_by * within_; }
  const std::vector<double>& effects() const { return effect_; }
  const std::vector<double>& means() const { return mean_; }
  // The category of group g (0-based), from its first entry.
  int32_t category(std::size_t g) const { return group_[static_cast<std::size_t>(g == 0 ? 0 : group_end_[g - 1])]; }

 private:
  double x(std::size_t i, int32_t a) const {
    return expected_[i * static_cast<std::size_t>(alleles_) + static_cast<std::size_t>(a - 1)];
  }
  template <typename F>
  void for_each_entry(F&& f) const {
    for (std::size_t g = 0; g < group_end_.size(); ++g)
      for (int32_t i = g == 0 ? 0 : group_end_[g - 1]; i < group_end_[g]; ++i) f(g, static_cast<std::size_t>(i));
  }
  void add_entry(int32_t j, int32_t variable) {
    const double value = sd.person(j).variable_value(variable);
    if (value >= cfg.absent) return;
    group_.push_back(sd.person(j).group);
    trait_.push_back(value);
    for (int32_t a = 1; a <= alleles_; ++a) expected_.push_back(sd.expected_alleles(a, j));
  }

  int32_t alleles_;
  std::vector<int32_t> group_;
  std::vector<double> trait_;
  std::vector<double> expected_;    // entry by entry, the alleles of each together
  std::vector<int32_t> group_end_;  // one past the last entry of each group
  std::vector<int32_t> size_;
  std::vector<double> average_;
  std::vector<double> mean_;
  double within_ = 0.0;  // the within-group sum of squares of the trait
  std::vector<double> effect_;
  std::vector<double> v_;
  std::vector<double> u_;
  FArray<double, 2> matrix_;
};

// An effect or group mean "(F10.4)", or in the exponent form of ten characters where it does not
// fit (a trait measured in large units, an allele carried by a few) or would show fewer than two
// significant digits (a trait measured in small units).
std::string estimate_text(double estimate) { return field_text::fixed_or_exponent_text_keeping_small(estimate, 10, 4); }

void write_estimates(const locus_type& l, const FixedText<8>& trait, const PermutationFit& fit) {
  msg::write(msg::Route::OutputOnly, {" LOCUS     TRAIT    ALLELE    GROUP      ESTIMATE"}, "(/,A,/)");
  constexpr std::string_view row = "(1X,A8,2X,A8,2X,A8,2X,A8,A)";
  for (int32_t a = 1; a <= l.alleles; ++a) {
    const std::string effect = estimate_text(fit.effects()[static_cast<std::size_t>(a - 1)]);
    msg::write(msg::Route::OutputOnly, {l.short_name.view(), trait.view(), l.allele_name(a).view(), " ", effect}, row);
  }
  const locus_type& factor = sd.locus(cfg.group_factor_number);
  for (std::size_t g = 0; g < fit.means().size(); ++g) {
    const int32_t c = fit.category(g);
    const std::string_view name = c >= 1 && c <= factor.alleles ? factor.allele_name(c).view() : std::string_view(" ");
    const std::string mean = estimate_text(fit.means()[g]);
    msg::write(msg::Route::OutputOnly, {l.short_name.view(), trait.view(), " ", name, mean}, row);
  }
}

// The first allele with the smallest and the first with the largest effect.
std::pair<int32_t, int32_t> extreme_alleles(const std::vector<double>& effect) {
  int32_t low = 1;
  int32_t high = 1;
  for (std::size_t a = 1; a < effect.size(); ++a) {
    if (effect[a] < effect[static_cast<std::size_t>(low - 1)]) low = static_cast<int32_t>(a + 1);
    if (effect[a] > effect[static_cast<std::size_t>(high - 1)]) high = static_cast<int32_t>(a + 1);
  }
  return {low, high};
}

}  // namespace

PermutationTest nonparametric_association(rng_draws::WichmannHill& stream, int32_t locus_number, int32_t test,
                                          int32_t samples) {
  PermutationTest result;
  if (test == 1 && cfg.group_factor_number == 0) {
    msg::write(msg::Route::Standard, {" *** ERROR *** PERMUTATION GROUPS UNDEFINED.  PARLIX TERMINATED!"});
    result.skip = 1;
    return result;
  }
  // Without a permuted replicate there is no p-value (the control file refuses such a run).
  if (samples < 1) {
    result.skip = 1;
    return result;
  }
  const locus_type& l = sd.locus(locus_number);
  FixedText<16> name = l.name;
  FixedText<8> chromosome = l.chromosome;
  int32_t position = l.position;
  if (cfg.snp_binary_files != 0) {
    const snp_locus_type& snp = sd.snp_locus(locus_number);
    name = snp.name;
    chromosome = snp.chromosome;
    position = snp.position;
  }
  FixedText<10> position_text;
  if (position >= 1) position_text = fmt::format("(I10)", {int64_t{position}});

  const int32_t variable = sd.quantitative_trait(1).variable;
  const FixedText<8>& trait = sd.variable(variable).short_name;
  PermutationFit fit(l.alleles);
  fit.collect(variable);
  if (fit.entries() == 0) {
    msg::write(
        msg::Route::OutputOnly,
        {msg::cat(msg::warning_head, "NO TRAIT VALUES PRESENT FOR ", l.short_name.trim(), "."), " LOCUS SKIPPED!"});
    return result;
  }
  const int32_t groups_present = fit.regroup();
  if (sd.locus(cfg.group_factor_number).alleles > groups_present)
    msg::write(msg::Route::OutputOnly,
               {msg::cat(msg::warning_head, "SOME PERMUTATION GROUPS ARE ABSENT AT LOCUS"), " ",
                msg::cat(l.short_name.trim(), ".")},
               "(/,3A)");

  fit.set_up();
  bool converged = true;
  bool warned = false;
  double observed = 0.0;
  int32_t count = 0;
  std::pair<int32_t, int32_t> extremes;
  std::pair<double, double> extreme_effects;
  for (int32_t replicate = 1; replicate <= samples + 1; ++replicate) {
    if (replicate > 1) fit.shuffle(stream);
    const double rss = fit.fit(converged);
    if (!converged && !warned) {
      msg::write(msg::Route::OutputOnly,
                 {msg::cat(msg::warning_head, "THE PERMUTATION FIT DID NOT CONVERGE AT LOCUS ", l.short_name.trim())});
      warned = true;
    }
    if (replicate == 1) {
      observed = rss;
      result.observed_rss = rss;
      result.allele_effect = fit.effects();
      result.group_mean = fit.means();
      extremes = extreme_alleles(fit.effects());
      extreme_effects = {fit.effects()[static_cast<std::size_t>(extremes.first - 1)],
                         fit.effects()[static_cast<std::size_t>(extremes.second - 1)]};
      write_estimates(l, trait, fit);
    } else if (fit.better(rss, observed)) {
      ++count;
    }
  }

  const double p = static_cast<double>(count) / samples;
  const double se = p <= 0.0 || p >= 1.0 ? 0.0 : std::sqrt((1.0 - p) * p / samples);
  const FixedText<9> p_text = short_value_text(p);
  const FixedText<9> range_text = short_value_text(2.0 * se);
  FixedText<9> range_left = range_text;
  range_left.remove_blanks();

  const auto [low, high] = extremes;
  const FixedText<18> label = name;
  const std::string low_effect = estimate_text(extreme_effects.first);
  const std::string high_effect = estimate_text(extreme_effects.second);
  msg::write(msg::Route::SummaryOnly,
             {label.view(), chromosome.substr(1, 4), position_text.view(), trait.view(), l.allele_name(low).trim(),
              low_effect, l.allele_name(high).trim(), high_effect, p_text.view(), " +/- ", range_left.trim()},
             "(A18,A4,1X,A10,2X,A8,2X,A8,2X,A,3X,A8,2X,A,3X,A9,2A)");
  result.pvalue = p;
  result.summary = {label, chromosome, position_text, p_text, range_text};
  return result;
}

}  // namespace parlix::analysis_support
