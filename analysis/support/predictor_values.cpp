// fetch_predictor_values on its own: the lasso fetches through it once per predictor visit.
#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>

#include "host/core/constants.h"
#include "host/core/snp_packing.h"
#include "host/core/structures.h"
#include "support/predictors.h"
#include "support/snp_fill_ins.h"

namespace parlix::analysis_support {
namespace {

// Fills the two output spans through one shared position, so that a response and its predictor
// value stay side by side when persons are skipped. Nothing checks the bounds: both spans must
// have room for every append.
class Pairs {
 public:
  Pairs(std::span<double> y_out, std::span<double> x_out) : y_out_(y_out), x_out_(x_out) {}
  void append(double y, double x) {
    y_out_[n_] = y;
    x_out_[n_] = x;
    ++n_;
  }
  int32_t count() const { return static_cast<int32_t>(n_); }

 private:
  std::span<double> y_out_;
  std::span<double> x_out_;
  std::size_t n_ = 0;
};

// "GRAND" and "SEX": every person, whatever only_observed is.
void copy_responses(const FArray<double, 1>& y, std::span<double> y_out) {
  // Slot 0 receives the first response whatever the lower bound of y. All of y is copied, so y_out
  // must be at least as long as y.
  const int64_t lo = y.lbound(1);
  for (int64_t i = 0; i < y.size(); ++i) y_out[static_cast<std::size_t>(i)] = y(lo + i);
}

// Dispatches on the kind of the named predictor. The first two kinds set count and return; the
// other two append pairs person by person and take count from them after the switch.
void fetch_named(int32_t k, const quantitative_trait_type& trait, int32_t only_observed, const FArray<double, 1>& y,
                 int32_t& count, std::span<double> y_out, std::span<double> x_out) {
  const int32_t people = cfg.people;
  Pairs pairs(y_out, x_out);
  switch (named_predictor_kind(trait.predictor_name(k))) {
    case NamedPredictorKind::grand_mean:
      copy_responses(y, y_out);
      // Fills the whole span, even where it is longer than count.
      std::fill(x_out.begin(), x_out.end(), 1.0);
      count = people;
      return;
    case NamedPredictorKind::sex:
      copy_responses(y, y_out);
      for (int32_t i = 1; i <= people; ++i)
        x_out[static_cast<std::size_t>(i - 1)] = sd.person(i).sex == cfg.female ? 1.0 : -1.0;
      count = people;
      return;
    case NamedPredictorKind::variable: {
      const int32_t v = trait.source(k);
      for (int32_t i = 1; i <= people; ++i) {
        const double value = sd.person(i).variable_value(v);
        // A person with a missing value and only_observed set gets no pair, so later persons move
        // up and an output position is no longer a person number.
        if (value < cfg.absent)
          pairs.append(y(i), value);
        else if (only_observed == 0)
          pairs.append(y(i), 0.0);
      }
      break;
    }
    case NamedPredictorKind::factor_level: {
      const int32_t column = trait.source(k);
      const FixedText<10>& level = trait.predictor_name(k);
      for (int32_t i = 1; i <= people; ++i) {
        const FixedText<10>& text = sd.person(i).phenotype(column);
        // The level is never blank here, because a blank predictor name is classed as a variable;
        // a blank text therefore cannot match it.
        if (text == level)
          pairs.append(y(i), 1.0);
        else if (!text.is_blank() || only_observed == 0)
          pairs.append(y(i), 0.0);
      }
      break;
    }
  }
  count = pairs.count();
}

void fetch_snp(rng_draws::WichmannHill& stream, int32_t s, int32_t snp_model, int32_t only_observed,
               const FArray<double, 1>& y, int32_t& count, std::span<double> y_out, std::span<double> x_out) {
  const snp_locus_type& snp = sd.snp_locus(s);
  const char type = snp.chromosome_type.view()[0];
  const double f = snp.allele1_frequency;
  // A missing genotype is drawn at the first fetch that fills in its SNP and keeps that value.
  std::optional<SnpFillIns> fill_ins;
  // Made under exactly the conditions in which the loop below reaches next: missing genotypes are
  // replaced and not left out.
  if (only_observed == 0 && snp_model >= 0) fill_ins.emplace(s, cfg.binary_snps);
  const uint8_t* column = sd.snp_bit.ptr(1, s);
  // Code minus 1, the heterozygote recoded under the dominance models.
  std::array<double, 4> value{-1.0, 0.0, 1.0, 2.0};
  // Model 1 gives the heterozygote the value of code 0, any other positive model that of code 2.
  if (snp_model > 0) value[1] = snp_model == 1 ? -1.0 : 1.0;
  const bool cases_excluded = snp_model == -1 && only_observed != 0;
  const bool missing_replaced = snp_model >= 0;

  Pairs pairs(y_out, x_out);
  std::size_t slot = 0;  // running slot, 0-based: byte slot / 4, pair slot % 4
  for (int32_t i = 1; i <= cfg.people; ++i) {
    const person_type& person = sd.person(i);
    if (person.typed_at_snps != 1) continue;
    // The slot advances for every typed person before any of the skips below, or later persons
    // would read a neighbour's genotype. The sixth typed person has here = 5: byte 1, pair 1.
    const std::size_t here = slot++;
    if (cases_excluded && y(i) > 0.5) {
      // An excluded case keeps its pair, with the value that code 3 has in the table.
      pairs.append(y(i), 2.0);
      continue;
    }
    const uint8_t code = snp_byte_codes[column[here >> 2]][here & 3];
    if (code == 3 && missing_replaced) {
      if (only_observed != 0) continue;
      // next is not told which person it serves, so the missing genotypes must be visited in the
      // same person order at every fetch.
      pairs.append(y(i), fill_ins->next(stream, type, person.sex == cfg.male, f));
      continue;
    }
    pairs.append(y(i), value[code]);
  }
  count = pairs.count();
}

}  // namespace

void fetch_predictor_values(rng_draws::WichmannHill& stream, int32_t predictor, int32_t trait, int32_t snp_model,
                            int32_t only_observed, const FArray<double, 1>& y, int32_t& count, std::span<double> y_out,
                            std::span<double> x_out) {
  const quantitative_trait_type& t = sd.quantitative_trait(trait);
  // With 3 named predictors, predictor 3 is the last named one and predictor 5 is SNP 2. Only the
  // SNP branch can draw from stream.
  if (predictor <= t.predictors)
    fetch_named(predictor, t, only_observed, y, count, y_out, x_out);
  else
    fetch_snp(stream, predictor - t.predictors, snp_model, only_observed, y, count, y_out, x_out);
}

}  // namespace parlix::analysis_support
