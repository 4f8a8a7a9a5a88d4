/*
 * Turns a mother's and child's genotypes at one locus into the factor an incompatibility model
 * puts on that transmission. The genotypes, and in some models the child's sex, give a cell; the
 * cell gives an element number; the factor is the exponential of that element's weight, or 1 for
 * element 0. The cell and element lookups depend on their arguments alone, while the weighting
 * functions take the model, the affection rule and the child's sex from the shared cfg and sd.
 */
#include "options/maternal_fetal/mfgi_table.h"

#include <cmath>

#include "host/core/constants.h"
#include "host/core/structures.h"

namespace parlix::maternal_fetal {
namespace {

// Copies of allele 2 among the two alleles.
int32_t copies_of_2(const int32_t* genotype) { return (genotype[0] == 2 ? 1 : 0) + (genotype[1] == 2 ? 1 : 0); }

}  // namespace

int32_t mfgi_elements(int32_t model) {
  switch (model) {
    case 1: return 2;
    case 2: return 4;
    case 3: return 7;
    case 4: return 4;
    default: return 0;
  }
}

int32_t mfgi_cells(int32_t model) {
  switch (model) {
    case 1: return 4;
    case 2: return 6;
    case 3: return 7;
    case 4: return 4;
    default: return 0;
  }
}

int32_t mfgi_cell(int32_t model, const int32_t* mother_genotype, const int32_t* child_genotype, bool male_child) {
  const int32_t mother_2 = copies_of_2(mother_genotype);
  const int32_t child_2 = copies_of_2(child_genotype);
  switch (model) {
    case 1:
      if (mother_2 > 0) return 1;
      if (child_2 == 0) return 4;
      return male_child ? 2 : 3;
    case 2:
      if (mother_2 == 0) return child_2 > 0 ? 5 : 6;
      if (child_2 == 0) return male_child ? 1 : 2;
      return child_2 == 1 ? 3 : 4;
    case 3:
      if (mother_2 == 0) return child_2 == 0 ? 1 : 2;
      // The child's 0, 1 or 2 copies give cells 3, 4 and 5.
      if (mother_2 == 1) return 3 + child_2;
      return child_2 < 2 ? 6 : 7;
    case 4: {
      const int32_t m1 = mother_genotype[0];
      const int32_t m2 = mother_genotype[1];
      const int32_t c1 = child_genotype[0];
      const int32_t c2 = child_genotype[1];
      // Both orders are compared because the pairs are ordered by parent: mother (1, 2) and child
      // (2, 1) match and give cell 1.
      if ((c1 == m1 && c2 == m2) || (c1 == m2 && c2 == m1)) return 1;
      if (m1 == m2) return 2;
      return c1 == c2 ? 3 : 4;
    }
    default:
      return 0;
  }
}

int32_t mfgi_element(int32_t model, int32_t cell) {
  switch (model) {
    case 1: return cell == 2 ? 1 : cell == 3 ? 2 : 0;
    // Cells 3 and 5 share element 3, so a change in that weight moves both.
    case 2: return cell == 5 ? 3 : cell == 6 ? 0 : cell;
    case 3:
    case 4: return cell;
    default: return 0;
  }
}

bool counts_as_affected(int32_t person) {
  if (cfg.all_affected != 0) return true;
  // Without a phenotype column nobody counts as affected, and the lookup below is not reached with
  // a column number under 1.
  if (cfg.affected_number <= 0) return false;
  const FixedText<10>& status = sd.person(person).phenotype(cfg.affected_number);
  return status == cfg.affected_designator(1) || status == cfg.affected_designator(2);
}

double mfgi_factor(const FArray<double, 1>& weights, const int32_t* mother_genotype, const int32_t* child_genotype,
                   int32_t, int32_t, int32_t child) {
  const bool male = sd.person(child).sex == cfg.male;
  const int32_t element = mfgi_element(cfg.model, mfgi_cell(cfg.model, mother_genotype, child_genotype, male));
  // The weights are on the log scale, so a weight of 0 also gives the factor 1.
  return element == 0 ? 1.0 : std::exp(weights(element));
}

double mother_child_weight(const peeling_engine::ModelContext& context, const int32_t* mother_genotype,
                           const int32_t* child_genotype, int32_t last, int32_t, int32_t child, int32_t first) {
  // The null test must come before the call, which dereferences par.
  if (context.par == nullptr || !counts_as_affected(child)) return 1.0;
  return mfgi_factor(*context.par, mother_genotype, child_genotype, first, last, child);
}

}  // namespace parlix::maternal_fetal
