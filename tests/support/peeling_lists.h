// Peeling instruction lists and genotype sets written by hand, for the tests of the peeling
// engine and its builder.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "engines/peeling_engine.h"
#include "host/core/constants.h"
#include "host/core/structures.h"

namespace parlix::testing_support {

// One instruction: kind, result slot, rank, space and the operand vector.
struct PeelingLine {
  int32_t kind = 0;
  int32_t result = 0;
  int32_t rank = 0;
  int32_t space = 0;
  std::vector<int32_t> operand = {};
};

// Instruction lists holding `lines` as the list of pedigree p (the other pedigrees of the study
// get empty lists), over the genotype sets of sd.genotype_set.
inline peeling_engine::PeelingLists lists_from(const std::vector<PeelingLine>& lines, int32_t p = 1) {
  peeling_engine::PeelingLists lists;
  lists.instruction.allocate(static_cast<int64_t>(lines.size()));
  for (std::size_t k = 0; k < lines.size(); ++k) {
    peeling_engine::peeling_instruction_type& in = lists.instruction(static_cast<int64_t>(k + 1));
    in.kind = lines[k].kind;
    in.result = lines[k].result;
    in.rank = lines[k].rank;
    in.space = lines[k].space;
    in.operand.allocate(static_cast<int64_t>(lines[k].operand.size()));
    for (std::size_t j = 0; j < lines[k].operand.size(); ++j)
      in.operand(static_cast<int64_t>(j + 1)) = lines[k].operand[j];
  }
  const int32_t pedigrees = std::max(cfg.pedigrees, p);
  lists.instruction_start.allocate(pedigrees);
  lists.instruction_finish.allocate(pedigrees);
  for (int32_t q = 1; q <= pedigrees; ++q) {
    lists.instruction_start(q) = 1;
    lists.instruction_finish(q) = q == p ? static_cast<int32_t>(lines.size()) : 0;
  }
  lists.genotype_sets = &sd.genotype_set;
  return lists;
}

// Sets the genotype set of a person at model locus l (allocating genotype_set over people and
// model_loci when needed) to the given (maternal, paternal) pairs, and multi_genotypes to the
// product over the loci.
inline void set_genotypes(int32_t person, int32_t l, const std::vector<std::pair<int32_t, int32_t>>& genotypes) {
  if (!sd.genotype_set.allocated()) sd.genotype_set.allocate(cfg.people, cfg.model_loci);
  if (!sd.multi_genotypes.allocated()) sd.multi_genotypes.allocate(cfg.people);
  genotype_set_type& set = sd.genotype_set(person, l);
  set.genotypes = static_cast<int32_t>(genotypes.size());
  set.maternal_allele.allocate(set.genotypes);
  set.paternal_allele.allocate(set.genotypes);
  for (int32_t k = 1; k <= set.genotypes; ++k) {
    set.maternal_allele(k) = genotypes[static_cast<std::size_t>(k - 1)].first;
    set.paternal_allele(k) = genotypes[static_cast<std::size_t>(k - 1)].second;
  }
  int32_t n = 1;
  for (int32_t m = 1; m <= cfg.model_loci; ++m) n *= sd.genotype_set(person, m).genotypes;
  sd.multi_genotypes(person) = n;
}

}  // namespace parlix::testing_support
