#include "options/maternal_fetal/mfgi_frequencies.h"

#include <Eigen/Core>

#include <algorithm>
#include <cmath>

#include "host/core/constants.h"
#include "host/core/structures.h"
#include "model/genetic_model_routines.h"

namespace parlix::maternal_fetal {
namespace {

const locus_type& tested_locus() { return sd.locus(cfg.model_locus(1)); }

// The frequencies of the locus's alleles from log ratios theta(2..A) starting at `theta` (theta(1)
// = 0), computed with the largest ratio taken out so that no exponential overflows.
void frequencies_from(const double* theta, int32_t alleles, std::vector<double>& p) {
  double largest = 0.0;
  for (int32_t a = 2; a <= alleles; ++a) largest = std::max(largest, theta[a - 2]);
  p.assign(static_cast<std::size_t>(alleles), 0.0);
  double sum = 0.0;
  for (int32_t a = 1; a <= alleles; ++a) {
    p[static_cast<std::size_t>(a - 1)] = std::exp((a == 1 ? 0.0 : theta[a - 2]) - largest);
    sum += p[static_cast<std::size_t>(a - 1)];
  }
  for (double& v : p) v /= sum;
}

// The position (0-based) of the population among the estimated ones, -1 when it is not estimated.
int32_t estimated_index(int32_t population) {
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

}  // namespace

std::vector<int32_t> estimated_populations() {
  std::vector<int32_t> out;
  const locus_type& locus = tested_locus();
  if (!locus.frequency_unknown.allocated()) return out;
  for (int32_t e = 1; e <= locus.frequency_unknown.size(); ++e)
    if (locus.frequency_unknown(e)) out.push_back(e);
  return out;
}

int32_t log_ratios() {
  return (tested_locus().alleles - 1) * static_cast<int32_t>(estimated_populations().size());
}

void set_starting_log_ratios(FArray<double, 1>& values) {
  const locus_type& locus = tested_locus();
  int32_t k = first_log_ratio;
  for (const int32_t e : estimated_populations()) {
    const double first = std::max(locus.frequency(1, e), 1e-8);
    for (int32_t a = 2; a <= locus.alleles; ++a) values(k++) = std::log(std::max(locus.frequency(a, e), 1e-8) / first);
  }
}

double founder_prior(const peeling_engine::ModelContext& context, const int32_t* genotype, int32_t last,
                     int32_t person, int32_t first) {
  if (first != 1) return genetic_model_routines::prior(context, genotype, last, person, first);
  const double later = last > first ? genetic_model_routines::prior(context, genotype + 2, last, person, first + 1) : 1.0;
  const locus_type& locus = tested_locus();
  const person_type& who = sd.person(person);
  const int32_t population = std::max(who.population, 1);
  const int32_t index = estimated_index(population);
  const int32_t alleles = locus.alleles;
  const bool from_values = index >= 0 && context.par != nullptr &&
                           context.par->size() >= first_log_ratio - 1 + int64_t{index + 1} * (alleles - 1);
  auto frequency = [&](int32_t a) {
    if (!from_values) return locus.frequency(a, population);
    thread_local std::vector<double> p;
    frequencies_from(context.par->data() + (first_log_ratio - 1) + index * (alleles - 1), alleles, p);
    return p[static_cast<std::size_t>(a - 1)];
  };
  const int32_t m = genotype[0];
  const int32_t p = genotype[1];
  const bool hemizygous = locus.chromosome_type == "X" && !(who.sex == cfg.female);
  const double here = hemizygous ? (m == p ? frequency(m) : 0.0) : frequency(m) * frequency(p);
  return here * later;
}

std::vector<FrequencyEstimate> frequency_estimates(const optimize::PeelingFit& fit, int32_t offset) {
  std::vector<FrequencyEstimate> out;
  const int32_t alleles = tested_locus().alleles;
  const int32_t r = alleles - 1;
  int32_t block = 0;
  for (const int32_t e : estimated_populations()) {
    const int32_t start = offset + block * r;  // the block's first parameter, 0-based
    std::vector<double> p;
    frequencies_from(fit.estimates.data() + start, alleles, p);
    // dp(a)/dtheta(b) = p(a) (delta(a, b) - p(b)), b = 2..A.
    Eigen::MatrixXd jacobian(alleles, r);
    Eigen::MatrixXd covariance(r, r);
    for (int32_t a = 1; a <= alleles; ++a)
      for (int32_t b = 2; b <= alleles; ++b)
        jacobian(a - 1, b - 2) = p[static_cast<std::size_t>(a - 1)] *
                                 ((a == b ? 1.0 : 0.0) - p[static_cast<std::size_t>(b - 1)]);
    for (int32_t i = 0; i < r; ++i)
      for (int32_t j = 0; j < r; ++j) covariance(i, j) = fit.covariance(start + i + 1, start + j + 1);
    const Eigen::MatrixXd of_p = jacobian * covariance * jacobian.transpose();
    for (int32_t a = 1; a <= alleles; ++a)
      out.push_back({e, a, p[static_cast<std::size_t>(a - 1)], std::sqrt(std::max(of_p(a - 1, a - 1), 0.0))});
    ++block;
  }
  return out;
}

}  // namespace parlix::maternal_fetal
