// The pruning of one pedigree by the trimming options: its core persons under the trimming model,
// the persons kept once those who add nothing are removed, and the connected parts of what is
// kept.
//
// Flags are held per person of the pedigree at position person - first_person. The core flags
// cover every member (first_person..last_twin); the kept flags, the graph and the parts only the
// primary members (first_person..last_person): the secondary MZ co-twins of the ancestral layout
// stand with their primary.
#pragma once

#include <cstdint>
#include <vector>

#include "host/core/farray.h"
#include "host/core/pedigree_view.h"

namespace parlix::trim_families_option {

using PersonFlags = std::vector<uint8_t>;

// Person i is affected: everyone under ALL_AFFECTED, else its text at the affection column is
// one of the two affected designators.
bool affected(int32_t i);

// The core persons under cfg.model:
//   1     the affected;
//   2     those with a non-blank affection status (everyone under ALL_AFFECTED);
//   3     everyone;
//   0, 4  the affected, the probands, those typed at the SNPs and not missing at all of them
//         (with binary SNP data; otherwise those with a phenotype at a model locus, or marked
//         informative by the locus's person-specific penetrances), and those with a value of a
//         quantitative trait;
//   other nobody.
// An MZ twin set counts once, through its primary member: in the ancestral layout a primary is
// core when a co-twin is; in file order the core mark of any member moves to the primary.
PersonFlags core_persons(const PedigreeView& view);

// The kept persons: from everyone, passes over the pedigree in person order remove, until a pass
// removes nobody, every person who is not core and has no kept child (the leaf rule), and the
// parents of a kept person when both are kept, neither is core, neither has a kept parent and
// each has at most one kept child (the founder-couple rule). Kept children are counted over the
// parent's offspring in order; a later child with the non-blank twin designator of the first kept
// child does not count, so MZ co-twins count once.
PersonFlags kept_persons(const PedigreeView& view, const PersonFlags& core);

// The connected parts of the graph whose edges join each kept child to its kept parents, by local
// index (person - first_person + 1). `labels`(1..count) are the distinct part labels in ascending
// order, each the local index of the first member of its part; `next`(v) is the next member of v's
// part, 0 after the last. A removed person is a part of its own.
struct PedigreeParts {
  FArray<int32_t, 1> labels;
  FArray<int32_t, 1> next;
  int32_t count = 0;
};
PedigreeParts form_parts(const PedigreeView& view, const PersonFlags& kept);

// The parent index p, or its primary when p is a secondary MZ co-twin of the ancestral layout
// (beyond last_person), where the kept flags have no entry.
int32_t kept_flag_index(const PedigreeView& view, int32_t p);

}  // namespace parlix::trim_families_option
