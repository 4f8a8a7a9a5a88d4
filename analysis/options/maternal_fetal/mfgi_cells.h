// The cells of the maternal-fetal model's table that the data can reach, and what that makes of
// each element of mfg_par: estimated, held because no pair can fall in its cells, or held as the
// reference of a table whose every cell carries a weight.
#pragma once

#include <cstdint>
#include <vector>

namespace parlix::maternal_fetal {

// The pairs of an affected child (a primary MZ twin or a person without a co-twin) and its mother
// in the pedigrees evaluated ("PEELING_ENGINE"), counted per cell of cfg.model's table: a pair
// counts in every cell that some genotype of the mother and some genotype of the child at model
// locus 1 (their genotype sets) reach, the child's maternal allele being one of the mother's.
struct PairCounts {
  int32_t pairs = 0;
  std::vector<int32_t> by_cell;  // 1..mfgi_cells(model); entry 0 unused
};
PairCounts count_pairs();

// Whether some person of the study is an affected child whose mother is in the study.
bool some_affected_child_with_mother();

// `unbounded` is set after the fit: an estimated element whose likelihood still rises beyond the
// point the search stopped at.
enum class ElementRole { estimated, uninformative, reference, unbounded };

// The role of each element 1..mfgi_elements(model) (entry 0 unused): uninformative when no pair
// falls in a cell it weights; under models 3 and 4, whose every cell carries a weight (the
// likelihood does not change when all weights scale together), element 1 is the reference.
std::vector<ElementRole> element_roles(int32_t model, const PairCounts& counts);

}  // namespace parlix::maternal_fetal
