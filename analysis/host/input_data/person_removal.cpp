/*
 * Removes the persons whose typed_at_snps is not 1 and closes the gaps in the person numbers
 * throughout sd. One table, `to`, gives the new number for each old one, or 0 for a removed
 * person, and the helpers use it to translate stored person numbers, to move entries indexed by
 * person, or both. Because the table is indexed by old numbers, a stored number may be translated
 * only once. The counts are lowered first, while the person and parent arrays still hold their old
 * contents.
 */
#include "host/input_data/person_removal.h"

#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"

namespace parlix::input_data {
namespace {

// This file fills in the configuration record.
constinit Constants& cfg = configuration_record;

// New number of each person (index 0..people), 0 for a removed one.
using Renumbering = std::vector<int32_t>;

// A number of 0 or less gives 0, so a link to nobody stays one, and a link to a removed person
// becomes the same.
int32_t renumber(const Renumbering& to, int32_t person) { return person > 0 ? to[static_cast<std::size_t>(person)] : 0; }

// Keeps the entries of the persons kept, in order.
template <typename T>
void keep_persons(FArray<T, 1>& a, const Renumbering& to, int32_t kept) {
  if (!a.allocated()) return;
  // If person 2 of 3 is removed, `to` is {0, 1, 0, 2}: entry 1 stays in place and entry 3 moves to
  // place 2.
  FArray<T, 1> b(kept);
  for (int32_t i = 1; i <= a.ubound(1); ++i)
    if (to[static_cast<std::size_t>(i)] > 0) b(to[static_cast<std::size_t>(i)]) = std::move(a(i));
  a = std::move(b);
}

// Person numbers in a vector: removed ones leave it, the others take their new numbers (the sign
// is kept: perm_proband marks probands by it).
void renumber_entries(FArray<int32_t, 1>& a, int32_t& count, const Renumbering& to) {
  // The survivors are collected apart because the array is then allocated anew at its smaller
  // size. With person 2 of 3 removed, the entries -3, 2, 1 become -2, 1 and count becomes 2.
  std::vector<int32_t> kept;
  for (int32_t k = 1; k <= count && k <= a.ubound(1); ++k) {
    const int32_t v = renumber(to, std::abs(a(k)));
    if (v > 0) kept.push_back(a(k) < 0 ? -v : v);
  }
  count = static_cast<int32_t>(kept.size());
  a.allocate(count);
  for (int32_t k = 1; k <= count; ++k) a(k) = kept[static_cast<std::size_t>(k - 1)];
}

void renumber_list(list_type& l, const Renumbering& to) {
  if (l.list.allocated()) renumber_entries(l.list, l.count, to);
}

// Sex and founder counts lose the removed persons.
void uncount(int32_t i) {
  const person_type& p = sd.person(i);
  const bool male = p.sex == cfg.male;
  const bool female = p.sex == cfg.female;
  if (male) --cfg.males;
  if (female) --cfg.females;
  const int32_t ped = p.pedigree;
  // A person without a pedigree number counts only in the overall totals.
  if (ped < 1) return;
  if (sd.pedigree_summary.allocated()) {
    if (male) --sd.pedigree_summary(ped).males;
    if (female) --sd.pedigree_summary(ped).females;
  }
  // A founder has neither parent. This must be read before the parent links are renumbered, since
  // a person whose parents are both removed would then look like a founder.
  const bool founder = sd.father.allocated() && sd.mother.allocated() && sd.father(i) == 0 && sd.mother(i) == 0;
  if (founder && male && sd.male_founders.allocated()) --sd.male_founders(ped);
  if (founder && female && sd.female_founders.allocated()) --sd.female_founders(ped);
}

// Twin chains: primary -> next -> ... -> last, the last holding minus the primary. Each set is
// relinked among its kept members; a set left with one member is no set any more.
void relink_twins(const Renumbering& to, int32_t kept) {
  if (!sd.next_twin.allocated()) return;
  FArray<int32_t, 1> next(kept);
  for (int32_t i = 1; i <= sd.next_twin.ubound(1); ++i) {
    if (sd.next_twin(i) >= 0) continue;  // start from the last member of each set
    std::vector<int32_t> members;
    int32_t steps = 0;  // a chain never holds more members than there are persons
    // The walk starts at the primary and ends on the negative link of the last member. For the
    // chain 2, 5, 7 next_twin(7) is -2, so m runs through 2, 5 and 7; if only person 5 is removed,
    // the new links are next(2) = 6 and next(6) = -2.
    for (int32_t m = -sd.next_twin(i); m > 0 && steps <= sd.next_twin.ubound(1); m = sd.next_twin(m), ++steps)
      if (renumber(to, m) > 0) members.push_back(renumber(to, m));
    if (members.size() < 2) continue;
    for (std::size_t k = 0; k + 1 < members.size(); ++k) next(members[k]) = members[k + 1];
    next(members.back()) = -members.front();
  }
  sd.next_twin = std::move(next);
}

// Pedigree blocks and the name keys indexed by them.
void shrink_blocks(const Renumbering& to) {
  if (!sd.pedigree_start.allocated()) return;
  std::vector<int32_t> kept_before(to.size(), 0);  // kept persons among 1..i-1
  // For `to` = {0, 1, 0, 2} this gives {0, 0, 1, 1}: one person is kept before person 2, and one
  // before person 3.
  for (std::size_t i = 1; i < to.size(); ++i) kept_before[i] = kept_before[i - 1] + (i > 1 && to[i - 1] > 0 ? 1 : 0);
  const auto kept_upto = [&](int32_t i) {  // kept persons among 1..i
    return i < 1 ? 0 : kept_before[static_cast<std::size_t>(i)] + (to[static_cast<std::size_t>(i)] > 0 ? 1 : 0);
  };
  for (int32_t p = 1; p <= sd.pedigree_start.ubound(1); ++p) {
    const int32_t start = sd.pedigree_start(p);
    // If a block held persons 4 to 6 and persons 2 and 5 are removed, two are kept up to person 3,
    // so it now starts at 3 and finishes at 4. For the first block kept_upto is asked about 0 and
    // answers 0.
    const int32_t new_start = kept_upto(start - 1) + 1;
    if (sd.keychain.allocated() && sd.keychain(p).individual_key.allocated()) {
      FArray<int32_t, 1>& key = sd.keychain(p).individual_key;
      std::vector<int32_t> local;
      for (int64_t k = key.lbound(1); k <= key.ubound(1); ++k) {
        // The key holds positions within the block, so they are turned into person numbers,
        // renumbered and turned back. In a block from 4 to 6, with persons 2 and 5 removed,
        // position 3 is person 6, who becomes person 4 at position 2. The order of the names is
        // kept.
        const int32_t v = renumber(to, start + key(k) - 1);
        if (v > 0) local.push_back(v - new_start + 1);
      }
      // The key is indexed by person numbers, so its bounds move with the block; for an empty
      // block the upper bound is one below the lower.
      key.allocate(Bounds(new_start, new_start + static_cast<int64_t>(local.size()) - 1));
      for (std::size_t k = 0; k < local.size(); ++k) key(new_start + static_cast<int64_t>(k)) = local[k];
    }
    sd.pedigree_start(p) = new_start;
    sd.pedigree_finish(p) = kept_upto(sd.pedigree_finish(p));
    if (sd.pedigree_twin_finish.allocated()) sd.pedigree_twin_finish(p) = kept_upto(sd.pedigree_twin_finish(p));
  }
}

void renumber_families(const Renumbering& to) {
  if (!sd.family.allocated()) return;
  // The families themselves stay in the list, even one that loses its parents or all its children,
  // so family numbers do not change.
  for (family_type& f : sd.family) {
    f.father = renumber(to, f.father);
    f.mother = renumber(to, f.mother);
    if (f.child.allocated()) renumber_entries(f.child, f.child_count, to);
  }
}

void keep_genotypes(const Renumbering& to, int32_t kept) {
  if (sd.genotype.allocated()) {
    // The third dimension keeps its own bounds, which need not start at 1; only the person
    // dimension shrinks.
    FArray<int32_t, 3> g(2, kept, Bounds(sd.genotype.lbound(3), sd.genotype.ubound(3)));
    for (int64_t l = g.lbound(3); l <= g.ubound(3); ++l)
      for (int32_t i = 1; i <= sd.genotype.ubound(2); ++i)
        if (to[static_cast<std::size_t>(i)] > 0)
          for (int a = 1; a <= 2; ++a) g(a, to[static_cast<std::size_t>(i)], l) = sd.genotype(a, i, l);
    sd.genotype = std::move(g);
  }
  if (sd.genotype_set.allocated()) {
    // Here the person is the first index, whereas in genotype it is the second.
    FArray<genotype_set_type, 2> s(kept, sd.genotype_set.size(2));
    for (int64_t m = 1; m <= s.size(2); ++m)
      for (int32_t i = 1; i <= sd.genotype_set.ubound(1); ++i)
        if (to[static_cast<std::size_t>(i)] > 0) s(to[static_cast<std::size_t>(i)], m) = std::move(sd.genotype_set(i, m));
    sd.genotype_set = std::move(s);
  }
  if (sd.multi_genotypes.allocated()) {
    FArray<int32_t, 1> n(kept);
    for (int32_t i = 1; i <= sd.multi_genotypes.ubound(1); ++i)
      if (to[static_cast<std::size_t>(i)] > 0) n(to[static_cast<std::size_t>(i)]) = sd.multi_genotypes(i);
    sd.multi_genotypes = std::move(n);
  }
}

void keep_new_order(const Renumbering& to, int32_t kept) {
  if (!sd.new_order.allocated()) return;
  FArray<int32_t, 1> b(Bounds(0, kept));
  // Entry 0 belongs to no person, so it is carried over apart from the renumbering.
  b(0) = sd.new_order(0);
  for (int32_t i = 1; i <= sd.new_order.ubound(1); ++i)
    if (to[static_cast<std::size_t>(i)] > 0) b(to[static_cast<std::size_t>(i)]) = sd.new_order(i);
  sd.new_order = std::move(b);
}

}  // namespace

void remove_persons_without_slots() {
  const int32_t people = cfg.people;
  Renumbering to(static_cast<std::size_t>(people) + 1, 0);
  int32_t kept = 0;
  // New numbers are given in rising order, so the kept persons stay in sequence and each pedigree
  // remains one unbroken block.
  for (int32_t i = 1; i <= people; ++i)
    if (sd.person(i).typed_at_snps == 1) to[static_cast<std::size_t>(i)] = ++kept;
  // When everybody is kept the numbers would not change, so all the arrays are left untouched.
  if (kept == people) return;
  for (int32_t i = 1; i <= people; ++i)
    if (to[static_cast<std::size_t>(i)] == 0) uncount(i);

  // Only the values are translated here; the entries are still at their old places and move in
  // keep_persons further down.
  for (FArray<int32_t, 1>* parent : {&sd.father, &sd.mother})
    if (parent->allocated())
      for (int32_t& v : *parent) v = renumber(to, v);
  relink_twins(to, kept);
  for (FArray<list_type, 1>* lists : {&sd.offspring, &sd.mate})
    if (lists->allocated())
      for (list_type& l : *lists) renumber_list(l, to);
  for (FArray<int32_t, 1>* order : {&sd.perm_people, &sd.perm_proband})
    if (order->allocated()) {
      // These arrays have no count of their own, so their size serves as one; the new count can be
      // dropped because the array is resized to fit.
      int32_t count = static_cast<int32_t>(order->size());
      renumber_entries(*order, count, to);
    }
  if (sd.founder_list.allocated())
    for (list_type& l : sd.founder_list) renumber_list(l, to);
  renumber_families(to);
  shrink_blocks(to);
  keep_genotypes(to, kept);
  keep_new_order(to, kept);
  keep_persons(sd.person, to, kept);
  keep_persons(sd.father, to, kept);
  keep_persons(sd.mother, to, kept);
  keep_persons(sd.offspring, to, kept);
  keep_persons(sd.mate, to, kept);
  cfg.people = kept;
  // This array keeps its length, and an entry that named a removed person becomes 0.
  if (sd.snp_slot_person.allocated())
    for (int32_t& p : sd.snp_slot_person) p = renumber(to, p);
}

}  // namespace parlix::input_data
