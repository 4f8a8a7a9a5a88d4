#include "options/maternal_fetal/mfgi_alike.h"

#include <map>

#include "host/core/constants.h"
#include "host/core/pedigree_view.h"
#include "host/core/structures.h"
#include "options/maternal_fetal/mfgi_table.h"

namespace parlix::maternal_fetal {
namespace {

// A person's relative as a position in the pedigree (0 for none); a negative twin link (the end
// of the chain, pointing at the primary) keeps its sign.
int64_t position(int32_t relative, int32_t first) {
  if (relative == 0) return 0;
  return relative > 0 ? relative - first + 1 : -(-relative - first + 1);
}

// What the likelihood terms of the view's pedigree depend on, as one sequence of numbers.
std::vector<int64_t> signature(const PedigreeView& view, const peeling_engine::GenotypeSets& sets) {
  std::vector<int64_t> out{view.persons(), view.last_person - view.first_person};
  for (int32_t i = view.first_person; i <= view.last_twin; ++i) {
    const person_type& who = sd.person(i);
    out.insert(out.end(), {position(sd.father(i), view.first_person), position(sd.mother(i), view.first_person),
                           position(sd.next_twin(i), view.first_person),
                           who.sex == cfg.male ? 1 : who.sex == cfg.female ? 2 : 3, counts_as_affected(i) ? 1 : 0,
                           who.population});
    for (int32_t l = 1; l <= sets.size(2); ++l) {
      const genotype_set_type& set = sets(i, l);
      out.push_back(set.genotypes);
      for (int32_t g = 1; g <= set.genotypes; ++g) out.insert(out.end(), {set.maternal_allele(g), set.paternal_allele(g)});
    }
  }
  return out;
}

}  // namespace

std::vector<int32_t> alike_pedigrees(const peeling_engine::GenotypeSets& sets) {
  std::vector<int32_t> first(static_cast<std::size_t>(cfg.pedigrees));
  bool penetrances = false;
  for (int32_t l = 1; l <= sets.size(2); ++l) penetrances = penetrances || sd.locus(cfg.model_locus(l)).penetrance_source != 0;
  std::map<std::vector<int64_t>, int32_t> seen;
  for (const PedigreeView view : all_pedigrees()) {
    int32_t& mine = first[static_cast<std::size_t>(view.pedigree - 1)];
    mine = view.pedigree;
    if (!penetrances) mine = seen.emplace(signature(view, sets), view.pedigree).first->second;
  }
  return first;
}

}  // namespace parlix::maternal_fetal
