#include "options/maternal_fetal/mfgi_cells.h"

#include "host/core/constants.h"
#include "host/core/pedigree_view.h"
#include "host/core/structures.h"
#include "options/maternal_fetal/mfgi_table.h"

namespace parlix::maternal_fetal {
namespace {

// The affected children of the view whose transmission from their mother is weighted.
template <class Visit>
void for_each_pair(const PedigreeView& view, Visit visit) {
  for (int32_t c = view.first_person; c <= view.last_person; ++c) {
    if (primary_twin(c) != c || sd.mother(c) == 0 || !counts_as_affected(c)) continue;
    visit(sd.mother(c), c);
  }
}

// Marks in `reached` (1..cells) every cell the mother's and the child's genotype sets reach.
void mark_cells(int32_t model, int32_t mother, int32_t child, std::vector<bool>& reached) {
  const genotype_set_type& ms = sd.genotype_set(mother, 1);
  const genotype_set_type& cs = sd.genotype_set(child, 1);
  const bool male = sd.person(child).sex == cfg.male;
  for (int32_t i = 1; i <= ms.genotypes; ++i) {
    const int32_t m[2] = {ms.maternal_allele(i), ms.paternal_allele(i)};
    for (int32_t j = 1; j <= cs.genotypes; ++j) {
      const int32_t c[2] = {cs.maternal_allele(j), cs.paternal_allele(j)};
      if (c[0] != m[0] && c[0] != m[1]) continue;
      reached[static_cast<std::size_t>(mfgi_cell(model, m, c, male))] = true;
    }
  }
}

}  // namespace

PairCounts count_pairs() {
  const int32_t cells = mfgi_cells(cfg.model);
  PairCounts counts;
  counts.by_cell.assign(static_cast<std::size_t>(cells + 1), 0);
  std::vector<bool> reached;
  for (const PedigreeView view : all_pedigrees()) {
    if (!(sd.pedigree_summary(view.pedigree).status == "PEELING_ENGINE")) continue;
    for_each_pair(view, [&](int32_t mother, int32_t child) {
      reached.assign(static_cast<std::size_t>(cells + 1), false);
      mark_cells(cfg.model, mother, child, reached);
      ++counts.pairs;
      for (int32_t k = 1; k <= cells; ++k)
        if (reached[static_cast<std::size_t>(k)]) ++counts.by_cell[static_cast<std::size_t>(k)];
    });
  }
  return counts;
}

bool some_affected_child_with_mother() {
  bool found = false;
  for (const PedigreeView view : all_pedigrees()) for_each_pair(view, [&](int32_t, int32_t) { found = true; });
  return found;
}

std::vector<ElementRole> element_roles(int32_t model, const PairCounts& counts) {
  const int32_t elements = mfgi_elements(model);
  std::vector<int32_t> pairs(static_cast<std::size_t>(elements + 1), 0);
  for (int32_t cell = 1; cell < static_cast<int32_t>(counts.by_cell.size()); ++cell) {
    const int32_t k = mfgi_element(model, cell);
    if (k > 0) pairs[static_cast<std::size_t>(k)] += counts.by_cell[static_cast<std::size_t>(cell)];
  }
  std::vector<ElementRole> roles(static_cast<std::size_t>(elements + 1), ElementRole::estimated);
  for (int32_t k = 1; k <= elements; ++k)
    if (pairs[static_cast<std::size_t>(k)] == 0) roles[static_cast<std::size_t>(k)] = ElementRole::uninformative;
  if (model == 3 || model == 4) roles[1] = ElementRole::reference;
  return roles;
}

}  // namespace parlix::maternal_fetal
