#include "input/pedigree/pedigree_structure.h"

#include <span>
#include <utility>
#include <vector>

#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/option_rules.h"
#include "host/core/structures.h"
#include "host/core/tools.h"

namespace parlix::data_readers {

namespace {
// This file fills in the configuration record.
constinit Constants& cfg = configuration_record;
}  // namespace

void loop(int32_t first, int32_t last, int32_t sets, const FArray<int32_t, 1>& primary_twin,
          int32_t& loop_person) {
  loop_person = 0;
  if (last < first) return;
  // Codes: j means person j is ready to be placed, j + u*L that person j still waits for u of its
  // parents. Codes reach 3L, so they are held in 64 bits whatever the person count.
  const int64_t L = last;
  const auto at = [first](int64_t position) { return static_cast<std::size_t>(position - first); };
  const auto person_of = [L](int64_t code) { return static_cast<int32_t>((code - 1) % L + 1); };
  std::vector<int64_t> code(static_cast<std::size_t>(last - first + 1), 0);
  std::vector<bool> marked(code.size(), false);

  // The secondary co-twins go to the back, in chain order from the last position down.
  int64_t i = last;
  for (int32_t s = 1; s <= sets; ++s) {
    for (int32_t member = sd.next_twin(primary_twin(s)); member > 0; member = sd.next_twin(member)) {
      marked[at(member)] = true;
      code[at(i--)] = member;
    }
  }
  const int64_t end = i;  // last position of the primary members

  // Founders fill the front in increasing index; everyone else, waiting for both parents, fills
  // the positions from `end` downwards.
  int64_t f = first - 1;
  for (int32_t j = first; j <= last; ++j) {
    if (marked[at(j)]) continue;
    if (sd.father(j) == 0)
      code[at(++f)] = j;
    else
      code[at(i--)] = j + 2 * L;
  }

  // Place one ready person after another; each placement makes its children wait for one parent
  // fewer.
  for (int64_t k = first; k <= end; ++k) {
    int64_t l = k;
    while (l <= end && code[at(l)] > L) ++l;
    if (l > end) {
      loop_person = person_of(code[at(k)]);
      break;
    }
    std::swap(code[at(l)], code[at(k)]);
    const int32_t a = person_of(code[at(k)]);
    for (int64_t m = k + 1; m <= end; ++m) {
      const int32_t p = person_of(code[at(m)]);
      if (sd.father(p) == a) code[at(m)] -= L;
      if (sd.mother(p) == a) code[at(m)] -= L;
    }
  }
  for (int32_t s = first; s <= last; ++s) sd.perm_people(s) = person_of(code[at(s)]);
}

namespace {

// Reorders the records of persons first..last of pedigree p into the order sd.perm_people,
// renumbers the parents, moves the secondary co-twins' block end and rebuilds the twin chains.
void reorder_records(int32_t p, int32_t first, int32_t last, int32_t secondary_cotwins) {
  const auto at = [first](int32_t index) { return static_cast<std::size_t>(index - first); };
  const std::size_t n = static_cast<std::size_t>(last - first + 1);
  std::vector<person_type> old_person(n);
  std::vector<int32_t> old_father(n), old_mother(n), position(n);
  for (int32_t o = first; o <= last; ++o) {
    old_person[at(o)] = std::move(sd.person(o));
    old_father[at(o)] = sd.father(o);
    old_mother[at(o)] = sd.mother(o);
  }
  for (int32_t s = first; s <= last; ++s) position[at(sd.perm_people(s))] = s;
  const auto moved = [&](int32_t parent) { return parent == 0 ? 0 : position[at(parent)]; };
  for (int32_t s = first; s <= last; ++s) {
    const int32_t o = sd.perm_people(s);
    sd.person(s) = std::move(old_person[at(o)]);
    sd.father(s) = moved(old_father[at(o)]);
    sd.mother(s) = moved(old_mother[at(o)]);
  }

  int32_t& finish = sd.pedigree_finish(p);
  finish -= secondary_cotwins;
  for (int32_t s = first; s <= finish; ++s) {
    if (sd.person(s).twin_designator.is_blank()) {
      sd.next_twin(s) = 0;
      continue;
    }
    int32_t previous = s;
    for (int32_t j = finish + 1; j <= last; ++j) {
      if (sd.person(j).twin_designator == sd.person(s).twin_designator) {
        sd.next_twin(previous) = j;
        previous = j;
      }
    }
    sd.next_twin(previous) = -s;
  }
}

}  // namespace

void permute_people(int32_t p, int32_t first, int32_t last, int32_t secondary_cotwins) {
  const bool file_order = cfg.snp_binary_files != 0 || option_rules::current().keeps_pedigree_file_order;
  cfg.individuals_permuted = file_order ? 0 : 1;
  if (!file_order) reorder_records(p, first, last, secondary_cotwins);

  // Offspring, mates and meioses of the primary members. Once reordered, children stand after
  // their parents; in file order they may stand anywhere in the block.
  const int32_t finish = sd.pedigree_finish(p);
  int32_t& female_meioses = sd.female_meioses(p);
  int32_t& male_meioses = sd.male_meioses(p);
  female_meioses = 0;
  male_meioses = 0;
  std::vector<int32_t> children;
  std::vector<int32_t> mates;
  for (int32_t s = first; s <= finish; ++s) {
    children.clear();
    mates.clear();
    for (int32_t j = file_order ? first : s + 1; j <= finish; ++j) {
      if (sd.mother(j) == s) {
        ++female_meioses;
        children.push_back(j);
        mates.push_back(sd.father(j));
      } else if (sd.father(j) == s) {
        ++male_meioses;
        children.push_back(j);
        mates.push_back(sd.mother(j));
      }
    }
    list_type& offspring = sd.offspring(s);
    offspring = list_type{};
    offspring.count = static_cast<int32_t>(children.size());
    offspring.list.allocate(offspring.count);
    for (int32_t c = 1; c <= offspring.count; ++c) offspring.list(c) = children[static_cast<std::size_t>(c - 1)];

    list_type& mate = sd.mate(s);
    mate = list_type{};
    if (mates.empty()) continue;
    int32_t distinct = 0;
    tools::sort_integers(std::span<int32_t>(mates));
    tools::purge_integers(std::span<int32_t>(mates), distinct);
    mate.count = distinct;
    mate.list.allocate(distinct);
    for (int32_t c = 1; c <= distinct; ++c) mate.list(c) = mates[static_cast<std::size_t>(c - 1)];
  }
  // Secondary co-twins of a reordered pedigree have no lists of their own.
  for (int32_t s = finish + 1; s <= last; ++s) {
    sd.offspring(s) = list_type{};
    sd.mate(s) = list_type{};
  }
}

void construct_nuclear_families() {
  int64_t mate_entries = 0;
  for (int32_t i = 1; i <= cfg.people; ++i) mate_entries += sd.mate(i).count;
  cfg.nuclear_families = static_cast<int32_t>(mate_entries / 2);
  sd.family.allocate(cfg.nuclear_families);
  sd.family_start.allocate(cfg.pedigrees);
  sd.family_finish.allocate(cfg.pedigrees);

  int32_t k = 1;
  for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
    sd.family_start(p) = k;
    for (int32_t l = sd.pedigree_finish(p); l >= sd.pedigree_start(p); --l) {
      if (!(sd.person(l).sex == cfg.female)) continue;
      const list_type& offspring = sd.offspring(l);
      const list_type& mate = sd.mate(l);
      for (int32_t e = 1; e <= mate.count; ++e) {
        family_type& family = sd.family(k++);
        family.mother = l;
        family.father = mate.list(e);
        std::vector<int32_t> children;
        for (int32_t c = 1; c <= offspring.count; ++c)
          if (sd.father(offspring.list(c)) == family.father) children.push_back(offspring.list(c));
        family.child_count = static_cast<int32_t>(children.size());
        family.child.allocate(family.child_count);
        for (int32_t c = 1; c <= family.child_count; ++c) family.child(c) = children[static_cast<std::size_t>(c - 1)];
      }
    }
    sd.family_finish(p) = k - 1;
    sd.pedigree_summary(p).nuclear_families = k - sd.family_start(p);
  }
}

void construct_founder_list() {
  if (sd.founder_list.allocated()) sd.founder_list.deallocate();
  sd.founder_list.allocate(cfg.pedigrees);
  for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
    std::vector<int32_t> founders;
    for (int32_t i = sd.pedigree_start(p); i <= sd.pedigree_twin_finish(p); ++i)
      if (sd.mother(i) == 0) founders.push_back(i);
    list_type& list = sd.founder_list(p);
    list.count = sd.female_founders(p) + sd.male_founders(p);
    list.list.allocate(static_cast<int64_t>(founders.size()));
    for (std::size_t c = 0; c < founders.size(); ++c) list.list(static_cast<int64_t>(c + 1)) = founders[c];
  }
}

}  // namespace parlix::data_readers
