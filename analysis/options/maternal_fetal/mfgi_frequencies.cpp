/*
 * Converts between allele frequencies of the tested locus and the log ratios that the fit moves.
 * The starting ratios come from the locus's frequencies, the founder prior turns the current
 * ratios back into frequencies during the peeling, and the report takes its estimates, standard
 * errors and texts from the ratios at the end. All of this rests on one layout: a block of as many
 * entries as the locus has alleles for each estimated population, in ascending order of
 * population. A change to that order or width must be made in every function that computes an
 * offset.
 */
#include "options/maternal_fetal/mfgi_frequencies.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "host/core/constants.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "model/genetic_model_routines.h"

namespace parlix::maternal_fetal {
namespace {

const locus_type& tested_locus() { return sd.locus(cfg.model_locus(1)); }

// The frequencies of the locus's alleles from the log ratios theta(1..A) starting at `theta`
// (minus infinity for an absent allele), computed with the largest ratio taken out so that no
// exponential overflows.
void frequencies_from(const double* theta, int32_t alleles, std::vector<double>& p) {
  // With theta (0, log 3) the largest is log 3, the exponentials are 1/3 and 1, and the
  // frequencies 1/4 and 3/4. Minus infinity gives exactly 0, so an absent allele stays at 0. At
  // least one ratio must be finite, as the reference's 0 is.
  double largest = -std::numeric_limits<double>::infinity();
  for (int32_t a = 1; a <= alleles; ++a) largest = std::max(largest, theta[a - 1]);
  p.assign(static_cast<std::size_t>(alleles), 0.0);
  double sum = 0.0;
  for (int32_t a = 1; a <= alleles; ++a) {
    p[static_cast<std::size_t>(a - 1)] = std::exp(theta[a - 1] - largest);
    sum += p[static_cast<std::size_t>(a - 1)];
  }
  for (double& v : p) v /= sum;
}

// The position (0-based) of the population among the estimated ones, -1 when it is not estimated.
int32_t estimated_index(int32_t population) {
  // Counts only the flagged populations: when 2 and 3 of three are unknown, population 3 has index
  // 1. The index must match the order of estimated_populations, since it selects the block of log
  // ratios.
  const locus_type& locus = tested_locus();
  if (!locus.frequency_unknown.allocated()) return -1;
  int32_t index = 0;
  for (int32_t e = 1; e <= locus.frequency_unknown.size(); ++e) {
    if (!locus.frequency_unknown(e)) continue;
    if (e == population) return index;
    ++index;
  }
  return -1;
}

// The first allele that is not absent: the reference of the log ratios.
int32_t reference_allele() {
  // The last allele is returned without being tested, so the result is a valid allele number even
  // if all are absent.
  int32_t a = 1;
  while (a < tested_locus().alleles && absent_allele(a)) ++a;
  return a;
}

std::string population_text(int32_t population) {
  if (cfg.populations <= 1) return "";
  return msg::cat(" IN POPULATION ", sd.locus(cfg.population_factor_number).allele_name(population).trim());
}

}  // namespace

double given_frequency(const locus_type& locus, int32_t allele, int32_t population) {
  // Frequencies 0.5 and 0.49 give 0.5 / 0.99, about 0.505, for the first. A population whose
  // frequencies sum to 0 yields 0 rather than a division by zero.
  double sum = 0.0;
  for (int32_t a = 1; a <= locus.alleles; ++a) sum += locus.frequency(a, population);
  return sum > 0.0 ? locus.frequency(allele, population) / sum : 0.0;
}

std::vector<int32_t> estimated_populations() {
  std::vector<int32_t> out;
  const locus_type& locus = tested_locus();
  if (!locus.frequency_unknown.allocated()) return out;
  for (int32_t e = 1; e <= locus.frequency_unknown.size(); ++e)
    if (locus.frequency_unknown(e)) out.push_back(e);
  return out;
}

bool zero_in_every_population(const locus_type& locus, int32_t allele) {
  for (int32_t e = 1; e <= locus.frequency.size(2); ++e)
    if (locus.frequency(allele, e) > 0.0) return false;
  return true;
}

bool absent_allele(int32_t allele) { return zero_in_every_population(tested_locus(), allele); }

// Counts the reference and the absent alleles too, which keeps all blocks equally wide.
int32_t log_ratio_entries() { return tested_locus().alleles * static_cast<int32_t>(estimated_populations().size()); }

std::vector<int32_t> frequency_parameters() {
  std::vector<int32_t> out;
  const int32_t alleles = tested_locus().alleles;
  const int32_t reference = reference_allele();
  const auto populations = static_cast<int32_t>(estimated_populations().size());
  // With 3 alleles, all present, and two estimated populations the result is 9, 10, 12 and 13:
  // entries 8 and 11 belong to the reference allele and stay out.
  for (int32_t block = 0; block < populations; ++block)
    for (int32_t a = 1; a <= alleles; ++a)
      if (a != reference && !absent_allele(a)) out.push_back(first_log_ratio + block * alleles + a - 1);
  return out;
}

void set_starting_log_ratios(FArray<double, 1>& values) {
  const locus_type& locus = tested_locus();
  const int32_t reference = reference_allele();
  int32_t k = first_log_ratio;
  for (const int32_t e : estimated_populations()) {
    // The floor keeps the ratios finite when an allele is present in the study but has frequency 0
    // in this population. It applies to the reference as well, whose own ratio is therefore log 1
    // = 0. Frequencies 0.8 and 0.2 start at 0 and log 0.25.
    const double base = std::max(locus.frequency(reference, e), 1e-8);
    for (int32_t a = 1; a <= locus.alleles; ++a)
      values(k++) = absent_allele(a) ? -std::numeric_limits<double>::infinity()
                                     : std::log(std::max(locus.frequency(a, e), 1e-8) / base);
  }
}

double founder_prior(const peeling_engine::ModelContext& context, const int32_t* genotype, int32_t last,
                     int32_t person, int32_t first) {
  // A span that opens at a later locus does not contain the tested one, so the host's prior covers
  // it whole.
  if (first != 1) return genetic_model_routines::prior(context, genotype, last, person, first);
  // Each locus takes two entries of the genotype, hence the step of 2 past the tested locus. A
  // span of one locus has no later part and contributes the factor 1.
  const double later = last > first ? genetic_model_routines::prior(context, genotype + 2, last, person, first + 1) : 1.0;
  const locus_type& locus = tested_locus();
  const person_type& who = sd.person(person);
  const int32_t population = std::max(who.population, 1);
  const int32_t index = estimated_index(population);
  const int32_t alleles = locus.alleles;
  // The values must reach the end of this population's block: with 2 alleles and index 1 that is 7
  // + 4 = 11 entries. Shorter values, or none, fall back on the given frequencies.
  const bool from_values = index >= 0 && context.par != nullptr &&
                           context.par->size() >= first_log_ratio - 1 + int64_t{index + 1} * alleles;
  auto frequency = [&](int32_t a) {
    if (!from_values) return given_frequency(locus, a, population);
    // The buffer is kept between calls to save allocations, one per thread so that threads do not
    // overwrite each other's. It is refilled at each call, and only a number leaves it.
    thread_local std::vector<double> p;
    frequencies_from(context.par->data() + (first_log_ratio - 1) + index * alleles, alleles, p);
    return p[static_cast<std::size_t>(a - 1)];
  };
  const int32_t m = genotype[0];
  const int32_t p = genotype[1];
  // Anyone not recorded as female has one X allele, written as the pair (m, m). Its frequency
  // counts once, 0.2 and not 0.04, and a pair of two different alleles has probability 0.
  const bool hemizygous = locus.chromosome_type == "X" && !(who.sex == cfg.female);
  const double here = hemizygous ? (m == p ? frequency(m) : 0.0) : frequency(m) * frequency(p);
  return here * later;
}

std::vector<FrequencyEstimate> frequency_estimates(const FArray<double, 1>& values, const Eigen::MatrixXd& covariance,
                                                   const std::vector<FrequencyState>& state) {
  std::vector<FrequencyEstimate> out;
  const int32_t alleles = tested_locus().alleles;
  int32_t block = 0;
  for (const int32_t e : estimated_populations()) {
    const int32_t start = block * alleles;  // the block's first entry, from first_log_ratio
    std::vector<double> p;
    frequencies_from(values.data() + (first_log_ratio - 1) + start, alleles, p);
    // One parameter that is not plainly estimated marks the whole population, because each
    // frequency depends on all ratios of its block through the sum.
    FrequencyState population_state = FrequencyState::estimated;
    for (int32_t a = 0; a < alleles && population_state == FrequencyState::estimated; ++a)
      population_state = state[static_cast<std::size_t>(start + a)];
    // dp(a)/dtheta(b) = p(a) (delta(a, b) - p(b)).
    Eigen::MatrixXd jacobian(alleles, alleles);
    // For frequencies 0.75 and 0.25 the diagonal is 0.1875 and the other two entries -0.1875. The
    // row and column of an absent allele are 0.
    for (int32_t a = 1; a <= alleles; ++a)
      for (int32_t b = 1; b <= alleles; ++b)
        jacobian(a - 1, b - 1) = p[static_cast<std::size_t>(a - 1)] *
                                 ((a == b ? 1.0 : 0.0) - p[static_cast<std::size_t>(b - 1)]);
    // The covariance starts at the first log ratio, so the offset of the block applies to it
    // without the 7 weights.
    const Eigen::MatrixXd of_p =
        jacobian * covariance.block(start, start, alleles, alleles) * jacobian.transpose();
    for (int32_t a = 1; a <= alleles; ++a) {
      FrequencyEstimate f{e, a, p[static_cast<std::size_t>(a - 1)], 0.0, population_state};
      // Overrides the population's state, whatever that is.
      if (absent_allele(a)) f.state = FrequencyState::absent;
      // Rounding can leave a tiny negative variance, which would make the square root not a
      // number.
      if (f.state == FrequencyState::estimated) f.standard_error = std::sqrt(std::max(of_p(a - 1, a - 1), 0.0));
      out.push_back(f);
    }
    ++block;
  }
  return out;
}

std::vector<double> log_frequencies(const FArray<double, 1>& values) {
  const int32_t alleles = tested_locus().alleles;
  const std::size_t blocks = estimated_populations().size();
  std::vector<double> out;
  for (std::size_t block = 0; block < blocks; ++block) {
    const double* theta = values.data() + (first_log_ratio - 1) + block * static_cast<std::size_t>(alleles);
    // Works in logs to the end instead of taking the log of a frequency: for theta (0, -800) the
    // second exponential underflows to 0, yet the result is still -800.
    double largest = -std::numeric_limits<double>::infinity();
    for (int32_t a = 0; a < alleles; ++a) largest = std::max(largest, theta[a]);
    double sum = 0.0;
    for (int32_t a = 0; a < alleles; ++a) sum += std::exp(theta[a] - largest);
    for (int32_t a = 0; a < alleles; ++a) out.push_back(theta[a] - largest - std::log(sum));
  }
  return out;
}

std::string falling_frequencies(const std::vector<int32_t>& entries) {
  const locus_type& locus = tested_locus();
  const int32_t alleles = locus.alleles;
  std::string text;
  const std::vector<int32_t> populations = estimated_populations();
  for (std::size_t block = 0; block < populations.size(); ++block) {
    std::vector<std::string> names;
    for (int32_t a = 1; a <= alleles; ++a) {
      // The entries given are positions in the values, counted from first_log_ratio, and not
      // offsets within the log ratios.
      const auto entry = static_cast<int32_t>(first_log_ratio + block * static_cast<std::size_t>(alleles)) + a - 1;
      if (std::find(entries.begin(), entries.end(), entry) != entries.end())
        names.emplace_back(locus.allele_name(a).trim());
    }
    // A population with no listed allele adds nothing, so the joining words appear only between
    // two phrases.
    if (names.empty()) continue;
    if (!text.empty()) text += ", AND ";
    text += msg::cat(names.size() == 1 ? "THE FREQUENCY OF " : "THE FREQUENCIES OF ", msg::list_text(names),
                     population_text(populations[block]), names.size() == 1 ? " FALLS TO 0" : " FALL TO 0");
  }
  return text;
}

}  // namespace parlix::maternal_fetal
