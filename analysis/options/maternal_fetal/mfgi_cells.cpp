#include "options/maternal_fetal/mfgi_cells.h"

#include "host/core/constants.h"
#include "host/core/pedigree_view.h"
#include "host/core/structures.h"
#include "options/maternal_fetal/mfgi_frequencies.h"
#include "options/maternal_fetal/mfgi_likelihood.h"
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

// Marks in `reached` (1..cells) every cell that the mother's and the child's genotype sets at
// model locus 1 reach. A genotype with an absent allele (mfgi_frequencies.h) has probability 0:
// a cell that only such a genotype reaches is out of reach.
void mark_cells(int32_t model, const genotype_set_type& ms, const genotype_set_type& cs, bool male,
                std::vector<bool>& reached) {
  auto possible = [](const int32_t* g) { return !absent_allele(g[0]) && !absent_allele(g[1]); };
  for (int32_t i = 1; i <= ms.genotypes; ++i) {
    const int32_t m[2] = {ms.maternal_allele(i), ms.paternal_allele(i)};
    if (!possible(m)) continue;
    for (int32_t j = 1; j <= cs.genotypes; ++j) {
      const int32_t c[2] = {cs.maternal_allele(j), cs.paternal_allele(j)};
      if (!possible(c) || (c[0] != m[0] && c[0] != m[1])) continue;
      reached[static_cast<std::size_t>(mfgi_cell(model, m, c, male))] = true;
    }
  }
}

// Adds `copies` to `count` (1..cells) in every cell the pair reaches with the genotype sets `sets`.
void count_cells(const peeling_engine::GenotypeSets& sets, int32_t mother, int32_t child, int32_t copies,
                 std::vector<int32_t>& count) {
  std::vector<bool> reached(count.size(), false);
  mark_cells(cfg.model, sets(mother, 1), sets(child, 1), sd.person(child).sex == cfg.male, reached);
  for (std::size_t k = 1; k < count.size(); ++k)
    if (reached[k]) count[k] += copies;
}

// The number of pairs of `by_cell` (1..cells) in the cells that element k weights.
int32_t pairs_of_element(int32_t model, int32_t k, const std::vector<int32_t>& by_cell) {
  int32_t pairs = 0;
  for (int32_t cell = 1; cell < static_cast<int32_t>(by_cell.size()); ++cell)
    if (mfgi_element(model, cell) == k) pairs += by_cell[static_cast<std::size_t>(cell)];
  return pairs;
}

}  // namespace

PairCounts count_pairs() {
  const std::size_t cells = static_cast<std::size_t>(mfgi_cells(cfg.model));
  const peeling_engine::GenotypeSets unknown = unknown_genotype_sets();
  PairCounts counts;
  counts.by_cell.assign(cells + 1, 0);
  counts.at_risk.assign(cells + 1, 0);
  for (const PedigreeView view : all_pedigrees()) {
    if (!(sd.pedigree_summary(view.pedigree).status == "PEELING_ENGINE")) continue;
    const int32_t copies = sd.pedigree_copies(view.pedigree);
    for_each_pair(view, [&](int32_t mother, int32_t child) {
      counts.pairs += copies;
      count_cells(sd.genotype_set, mother, child, copies, counts.by_cell);
      count_cells(unknown, mother, child, copies, counts.at_risk);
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
  std::vector<ElementRole> roles(static_cast<std::size_t>(elements + 1), ElementRole::estimated);
  for (int32_t k = 1; k <= elements; ++k) {
    ElementRole& role = roles[static_cast<std::size_t>(k)];
    if (pairs_of_element(model, k, counts.at_risk) == 0) role = ElementRole::unreachable;
    else if (pairs_of_element(model, k, counts.by_cell) == 0) role = ElementRole::avoided;
  }
  if (model == 3 || model == 4) roles[1] = ElementRole::reference;
  return roles;
}

bool without_finite_estimate(ElementRole role) {
  return role == ElementRole::avoided || role == ElementRole::unbounded || role == ElementRole::zero_weight;
}

bool tested(ElementRole role) {
  return role == ElementRole::estimated || role == ElementRole::not_identified || without_finite_estimate(role);
}

}  // namespace parlix::maternal_fetal
