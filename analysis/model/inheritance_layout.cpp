/*
 * Turns a pedigree block into numbered members and meiosis bits, then turns an inheritance vector
 * into founder-allele labels. The parents-first order made here carries the rest: make_layout can
 * look up a parent's member number while adding a child, and assign_labels can copy parental
 * labels in one forward pass. MZ twins collapse into one member throughout, so a twin set adds its
 * meioses once. make_layout must run before assign_labels, which reads the bits and founder
 * numbers it stored.
 */
#include "model/inheritance_layout.h"

#include <algorithm>

#include "host/core/constants.h"
#include "host/core/structures.h"

namespace parlix::descent_graph_method {
namespace {

// The primary of the person's MZ twin set (the person itself outside a set): the chain runs from
// the primary through the members and ends at minus the primary.
int32_t primary_of(int32_t person, const PedigreeView& pedigree) {
  if (sd.next_twin(person) == 0) return person;
  int32_t j = person;
  // The step count bounds the walk, so a chain that never reaches a negative link still ends; the
  // person is then returned as its own primary.
  for (int32_t steps = 0; steps <= pedigree.persons() && sd.next_twin(j) > 0; ++steps) j = sd.next_twin(j);
  return sd.next_twin(j) < 0 ? -sd.next_twin(j) : person;
}

// The primaries of the block with their parents' primaries, in an order that puts parents first
// (the file-order layout may list a child before its parents).
struct Unit {
  int32_t person;
  int32_t father;
  int32_t mother;
};

// Repeated passes place each unit once both its parents are placed. With child 1 listed before
// parents 2 and 3, the first pass places 2 and 3 and the second places 1.
std::vector<Unit> parents_first_units(const PedigreeView& pedigree) {
  std::vector<Unit> pending;
  for (int32_t i = pedigree.first_person; i <= pedigree.last_twin; ++i) {
    if (primary_of(i, pedigree) != i) continue;
    const int32_t f = sd.father(i);
    const int32_t m = sd.mother(i);
    // Parents are mapped to their primaries too, so a child of a co-twin waits for, and later
    // attaches to, the one member that stands for the set.
    pending.push_back({i, f != 0 ? primary_of(f, pedigree) : 0, m != 0 ? primary_of(m, pedigree) : 0});
  }
  std::vector<Unit> order;
  std::vector<bool> placed(static_cast<std::size_t>(pedigree.persons()), false);
  auto done = [&](int32_t person) {
    // An unknown parent (0) or one outside the block is nothing to wait for; the range test also
    // guards the index into placed.
    return person == 0 || person < pedigree.first_person || person > pedigree.last_twin ||
           placed[static_cast<std::size_t>(person - pedigree.first_person)];
  };
  while (!pending.empty()) {
    std::vector<Unit> later;
    for (const Unit& u : pending) {
      if (done(u.father) && done(u.mother)) {
        order.push_back(u);
        placed[static_cast<std::size_t>(u.person - pedigree.first_person)] = true;
      } else {
        later.push_back(u);
      }
    }
    if (later.size() == pending.size()) {  // a cycle of descent, which the pedigree reader rejects
      order.insert(order.end(), later.begin(), later.end());
      break;
    }
    pending.swap(later);
  }
  return order;
}

}  // namespace

// Two founders with three children give 2 x 3 - 2 = 4.
int32_t adjusted_meioses_of(const PedigreeView& pedigree) {
  int32_t non_founders = 0;
  std::vector<bool> parent(static_cast<std::size_t>(pedigree.persons()), false);
  for (const Unit& u : parents_first_units(pedigree)) {
    if (u.father == 0 || u.mother == 0) continue;
    ++non_founders;
    for (int32_t p : {u.father, u.mother}) parent[static_cast<std::size_t>(p - pedigree.first_person)] = true;
  }
  int32_t founders_with_children = 0;
  for (int32_t i = pedigree.first_person; i <= pedigree.last_twin; ++i)
    if (parent[static_cast<std::size_t>(i - pedigree.first_person)] && sd.father(i) == 0) ++founders_with_children;
  return 2 * non_founders - founders_with_children;
}

InheritanceLayout make_layout(const PedigreeView& pedigree, const std::vector<int32_t>& keep_phase) {
  InheritanceLayout layout;
  const std::vector<Unit> units = parents_first_units(pedigree);
  std::vector<int32_t> member_of_person(static_cast<std::size_t>(pedigree.persons()), no_member);
  for (const Unit& u : units) {
    GraphMember g;
    g.person = u.person;
    g.female = sd.person(u.person).sex == cfg.female;
    if (u.father != 0 && u.mother != 0) {
      g.father = member_of_person[static_cast<std::size_t>(u.father - pedigree.first_person)];
      g.mother = member_of_person[static_cast<std::size_t>(u.mother - pedigree.first_person)];
    }
    // A person with just one known parent becomes a founder as well, and the known link is
    // dropped, so a member has both parents or neither.
    if (g.father == no_member || g.mother == no_member) {
      g.father = g.mother = no_member;
      g.founder = layout.founders++;
    }
    member_of_person[static_cast<std::size_t>(u.person - pedigree.first_person)] =
        static_cast<int32_t>(layout.members.size());
    layout.members.push_back(g);
  }
  // Co-twins share the member number of their primary.
  layout.member_of.resize(static_cast<std::size_t>(pedigree.persons()));
  for (int32_t i = pedigree.first_person; i <= pedigree.last_twin; ++i)
    layout.member_of[static_cast<std::size_t>(i - pedigree.first_person)] =
        member_of_person[static_cast<std::size_t>(primary_of(i, pedigree) - pedigree.first_person)];

  // Bits in member order, the meiosis from the mother first; the first meiosis of each founder
  // is fixed unless its phase is kept.
  std::vector<int32_t> flip_of(static_cast<std::size_t>(layout.founders), -1);
  // Hands out the bit of one meiosis from the given parent. For two founders with two children,
  // both meioses of the first child are fixed; the second child's maternal meiosis gets bit 0 and
  // its paternal one bit 1, so the mother's mask is 1, the father's mask is 2 and father_bits is
  // 2.
  auto next_bit = [&](int32_t parent) {
    const GraphMember& p = layout.members[static_cast<std::size_t>(parent)];
    if (p.founder >= 0 && flip_of[static_cast<std::size_t>(p.founder)] < 0 &&
        std::find(keep_phase.begin(), keep_phase.end(), p.person) == keep_phase.end()) {
      flip_of[static_cast<std::size_t>(p.founder)] = static_cast<int32_t>(layout.flips.size());
      layout.flips.push_back({0, !p.female});
      return fixed_bit;
    }
    const int32_t bit = layout.bits++;
    if (!p.female) layout.father_bits |= uint64_t{1} << bit;
    // A founder in keep_phase never gets a flip entry, so all its meioses receive bits and enter
    // no mask.
    if (p.founder >= 0 && flip_of[static_cast<std::size_t>(p.founder)] >= 0)
      layout.flips[static_cast<std::size_t>(flip_of[static_cast<std::size_t>(p.founder)])].mask |= uint64_t{1} << bit;
    return bit;
  };
  for (GraphMember& g : layout.members) {
    if (g.founder >= 0) continue;
    g.maternal_bit = next_bit(g.mother);
    g.paternal_bit = next_bit(g.father);
  }
  return layout;
}

void assign_labels(const InheritanceLayout& layout, uint64_t v, bool xlinked, int16_t* maternal, int16_t* paternal,
                   std::size_t first) {
  const std::size_t n = layout.members.size();
  for (std::size_t u = first; u < n; ++u) {
    const GraphMember& g = layout.members[u];
    if (g.founder >= 0) {
      // Labels are 16-bit, so founder numbers may go up to 16383, whose second label is 32767.
      maternal[u] = static_cast<int16_t>(2 * g.founder);
      paternal[u] = static_cast<int16_t>(xlinked && !g.female ? 2 * g.founder : 2 * g.founder + 1);
      continue;
    }
    // The fixed_bit test must come before the shift, since shifting by -1 is undefined.
    const bool from_mother = g.maternal_bit != fixed_bit && ((v >> g.maternal_bit) & 1U) != 0;
    const std::size_t mother = static_cast<std::size_t>(g.mother);
    maternal[u] = from_mother ? paternal[mother] : maternal[mother];
    if (xlinked) {
      // The son's entry copies the maternal label set just above, so that assignment must come
      // first. The paternal bit is not read for X-linked loci: vectors differing only there give
      // the same labels.
      paternal[u] = g.female ? maternal[static_cast<std::size_t>(g.father)] : maternal[u];
      continue;
    }
    const bool from_father = g.paternal_bit != fixed_bit && ((v >> g.paternal_bit) & 1U) != 0;
    const std::size_t father = static_cast<std::size_t>(g.father);
    paternal[u] = from_father ? paternal[father] : maternal[father];
  }
}

}  // namespace parlix::descent_graph_method
