/*
 * Adds up, class by class, the covariance of two simulated trait values. Most classes contribute
 * one entry of their trait matrix times a coefficient b for the pair of persons, and the switch
 * only has to find b. The inbred-strain class has a matrix entry per trait and strain and so
 * supplies a complete sum of its own.
 */
#include "options/trait_simulation/cov_build_option.h"

#include "engines/scoring_model.h"
#include "host/core/structures.h"

namespace parlix::cov_build_option {
namespace {

using scoring_engine::ClassKind;

// The inbred-strain sum of class j over every pair of strains.
double strain_covariance(const Constants& c, const scoring_engine::StrainRecords& strain, const PedigreeView& pedigree,
                         const FArray<double, 2>& v,
                         const std::array<int32_t, 2>& persons, const std::array<int32_t, 2>& traits) {
  const int32_t strains = c.populations;
  // Each trait owns a block of rows, one per strain: with 4 strains, trait 2 has offset 4 and uses
  // rows 5 to 8.
  const int32_t row = (traits[0] - 1) * strains;
  const int32_t column = (traits[1] - 1) * strains;
  const FArray<double, 4>& sharing = strain.strain(pedigree.pedigree).sharing;
  double sum = 0.0;
  for (int32_t s1 = 1; s1 <= strains; ++s1)
    for (int32_t s2 = 1; s2 <= strains; ++s2) sum += v(row + s1, column + s2) * sharing(s1, s2, persons[0], persons[1]);
  return sum;
}

// The household coefficient: the same person, or two persons of one non-blank household text.
double household(const Constants& c, const std::array<int32_t, 2>& persons) {
  // Tested first, so a person with a blank household still shares one with itself.
  if (persons[0] == persons[1]) return 1.0;
  if (c.group_factor_number < 1) return 0.0;
  const FixedText<10>& group = sd.person(persons[0]).phenotype(c.group_factor_number);
  return !group.is_blank() && group == sd.person(persons[1]).phenotype(c.group_factor_number) ? 1.0 : 0.0;
}

}  // namespace

double assemble_covariance(const Constants& c, const SimulationCovariance& model, const PedigreeView& pedigree,
                           const std::array<int32_t, 2>& persons, const std::array<int32_t, 2>& traits, int64_t pair) {
  const bool same = persons[0] == persons[1];
  double covariance = 0.0;
  for (int32_t j = 1; j <= c.covariance_classes; ++j) {
    const FArray<double, 2>& v = model.simulation_covariance(j).matrix;
    double b = 0.0;
    switch (scoring_engine::class_kind(c.covariance_component(j))) {
      case ClassKind::Environmental:
        b = same ? 1.0 : 0.0;
        break;
      case ClassKind::Household:
        b = household(c, persons);
        break;
      case ClassKind::XAdditive: {
        const double coefficient = sd.coefficient(pedigree.pedigree, j).values(pair);
        // On the diagonal, a coefficient of 0.5 and a parameter of 0.6 give 0.5 * 0.6 + 0.5 = 0.8;
        // a coefficient of 1 gives 1 whatever the parameter.
        b = same ? (1.0 - coefficient) * model.par(model.xx_additive_parameter) + coefficient : coefficient;
        break;
      }
      case ClassKind::InbredStrain:
        // model.strain is null by default and must be set whenever such a class is present.
        covariance += strain_covariance(c, *model.strain, pedigree, v, persons, traits);
        // Moves on to the next class, past the shared product below, whose trait-by-trait index
        // does not fit this matrix.
        continue;
      case ClassKind::XQtl:
      case ClassKind::Coefficient:
        b = sd.coefficient(pedigree.pedigree, j).values(pair);
        break;
    }
    covariance += v(traits[0], traits[1]) * b;
  }
  return covariance;
}

}  // namespace parlix::cov_build_option
