// The shape of a pedigree's inheritance vectors: its members (MZ twin sets merged into their
// primary), parents first; the bit of every meiosis in an inheritance vector; the founder-phase
// reduction; and the founder-allele labels that a vector gives every member.
//
// Each non-founder member has two meioses, from the mother and from the father. A meiosis bit 0
// hands on the parent's maternal allele, 1 the paternal one. Founder f carries the labels 2f
// (maternal) and 2f + 1 (paternal). Swapping a founder's two alleles (flipping every meiosis from
// it) changes no likelihood, kinship or sharing statistic, so one meiosis of each founder with
// children is fixed at 0: the inheritance vector keeps the other bits, and the reduced state
// stands for the class of full vectors that differ by such founder-phase flips.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/core/pedigree_view.h"

namespace parlix::descent_graph_method {

inline constexpr int32_t no_member = -1;
inline constexpr int32_t fixed_bit = -1;  // a meiosis fixed at 0 by the founder-phase reduction

struct GraphMember {
  int32_t person = 0;             // the person (the primary of an MZ twin set)
  int32_t father = no_member;     // member numbers of the parents; no_member for a founder
  int32_t mother = no_member;
  bool female = false;            // every sex but cfg.female counts as male
  int32_t founder = -1;           // the founder's number (labels 2f and 2f + 1); -1 for a non-founder
  int32_t maternal_bit = fixed_bit;  // bit of the meiosis from the mother in the reduced vector
  int32_t paternal_bit = fixed_bit;  // bit of the meiosis from the father
};

// One founder whose phase was reduced away: the bits of its other meioses (flipped together with
// the fixed one) and the sex of the founder, whose map distance the fixed meiosis follows.
struct PhaseFlip {
  uint64_t mask = 0;
  bool male = false;
};

struct InheritanceLayout {
  std::vector<GraphMember> members;  // parents before children
  std::vector<int32_t> member_of;    // member of each person first_person..last_twin (index person - first_person)
  int32_t founders = 0;
  int32_t bits = 0;                  // bits of the reduced inheritance vector
  uint64_t father_bits = 0;          // bits of the meioses from fathers (male map distances)
  std::vector<PhaseFlip> flips;      // one per founder with a fixed meiosis
};

// The adjusted number of meioses: 2 x non-founder members - founders with children.
int32_t adjusted_meioses_of(const PedigreeView& pedigree);

// The layout of the pedigree. A founder listed in `keep_phase` (person numbers, in any order)
// keeps all its meioses: its data tell its maternal allele from its paternal one (an ordered
// genotype), so its phase is no symmetry. With an empty list, bits = adjusted_meioses_of.
InheritanceLayout make_layout(const PedigreeView& pedigree, const std::vector<int32_t>& keep_phase = {});

// The founder-allele labels of every member under the reduced vector v: maternal(u), paternal(u).
// X-linked: a male has one allele, which both entries hold; a daughter takes her father's one
// allele without a meiosis, and a son nothing from his father. With `first` > 0 only the members
// from `first` on are relabelled (the labels of the members before it hold already).
void assign_labels(const InheritanceLayout& layout, uint64_t v, bool xlinked, int16_t* maternal, int16_t* paternal,
                   std::size_t first = 0);

}  // namespace parlix::descent_graph_method
