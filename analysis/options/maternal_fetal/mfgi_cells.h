// The cells of the maternal-fetal model's table that the data reach, and what that makes of each
// element of mfg_par: estimated; held because no pair can fall in its cells whatever the
// genotypes; without a finite estimate because pairs can fall in its cells but none does; or held
// as the reference of a table whose every cell carries a weight.
#pragma once

#include <cstdint>
#include <vector>

namespace parlix::maternal_fetal {

// The pairs of an affected child (a primary MZ twin or a person without a co-twin) and its mother
// in the pedigrees evaluated ("PEELING_ENGINE"), each counted as many times as its pedigree's
// copies (as the likelihood counts it), per cell of cfg.model's table: a pair
// counts in every cell that some genotype of the mother and some genotype of the child at model
// locus 1 reach, the child's maternal allele being one of the mother's and neither genotype
// carrying an absent allele (mfgi_frequencies.h: its probability is 0); `by_cell` from their
// genotype sets as typed, `at_risk` from every genotype (unknown_genotype_sets), so that a cell
// a pair could fall in were it untyped counts there.
struct PairCounts {
  int32_t pairs = 0;
  std::vector<int32_t> by_cell;  // 1..mfgi_cells(model); entry 0 unused
  std::vector<int32_t> at_risk;  // the same cells
};
PairCounts count_pairs();

// Whether some person of the study is an affected child whose mother is in the study.
bool some_affected_child_with_mother();

// What an element of mfg_par is in the fit and the test.
enum class ElementRole {
  estimated,       // fitted: a finite estimate
  unreachable,     // held at its start: no pair can fall in its cells, whatever the genotypes
  reference,       // held at 0 as the reference of models 3 and 4
  avoided,         // no finite estimate: pairs can fall in its cells, none does; its risk tends to 0
  not_informed,    // held at its start: the likelihood does not depend on it
  unbounded,       // no finite estimate: the likelihood rises without bound along a direction it moves in
  zero_weight,     // no finite estimate: the likelihood is highest in the limit of its weight 0, fitted there
  not_identified,  // no unique estimate: the likelihood is (nearly) as high along a valley through it
};

// The role of each element 1..mfgi_elements(model) before the fit (entry 0 unused): unreachable
// when no pair is at risk in a cell it weights, avoided when pairs are at risk there but none falls
// in such a cell as typed, estimated otherwise; under models 3 and 4, whose every cell carries a
// weight (the likelihood does not change when all weights scale together), element 1 is the
// reference.
std::vector<ElementRole> element_roles(int32_t model, const PairCounts& counts);

// Whether the role has no finite estimate (avoided, unbounded or at weight 0), and whether it takes part in the
// likelihood-ratio test (fitted: estimated, not identified or without a finite estimate).
bool without_finite_estimate(ElementRole role);
bool tested(ElementRole role);

}  // namespace parlix::maternal_fetal
