#include "input/snp_pedigree_check.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <utility>

#include "host/core/constants.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "probability/prob_dists.h"

namespace parlix::data_readers {

namespace {

// The compared value of a slot: the copies of allele 2, or `missing`.
constexpr uint8_t missing = 3;
// By the slot's pair field (low bit + 2 x high bit): unphased memory codes 0, 1, 2 and 3
// (missing) lie in the fields 0, 2, 1 and 3; a phased field holds one allele in each bit.
constexpr std::array<uint8_t, 4> unphased_copies{0, 2, 1, missing};
constexpr std::array<uint8_t, 4> phased_copies{0, 1, 1, 2};

// Of two compared values a and b: 1 when both are typed, plus 2 when they are opposite homozygotes.
constexpr uint8_t compare(unsigned a, unsigned b) {
  if (a == missing || b == missing) return 0;
  return a != b && a != 1 && b != 1 ? 3 : 1;
}
// The same by the two slots' pair fields (4 x first + second), the slots coded alike.
constexpr std::array<uint8_t, 16> make_field_table(const std::array<uint8_t, 4>& copies) {
  std::array<uint8_t, 16> t{};
  for (unsigned a = 0; a < 4; ++a)
    for (unsigned b = 0; b < 4; ++b) t[4 * a + b] = compare(copies[a], copies[b]);
  return t;
}
constexpr std::array<uint8_t, 16> unphased_fields = make_field_table(unphased_copies);
constexpr std::array<uint8_t, 16> phased_fields = make_field_table(phased_copies);

// The error rate that the counts are held against, and how unlikely a count must be under it.
constexpr double error_rate = 0.01;
constexpr double error_chance = 1e-6;

unsigned field_of(const uint8_t* genotypes, int32_t slot) { return (genotypes[slot >> 2] >> (2 * (slot & 3))) & 3u; }

uint8_t copies_of(const uint8_t* genotypes, const uint8_t* phases, SlotCoding coding, int32_t slot) {
  const bool phased =
      coding == SlotCoding::phased || (coding == SlotCoding::mixed && ((phases[slot >> 3] >> (slot & 7)) & 1u) != 0);
  return (phased ? phased_copies : unphased_copies)[field_of(genotypes, slot)];
}

std::string name_of(int32_t person) { return std::string(sd.person(person).name.trim()); }
std::string pedigree_of(int32_t person) { return std::string(sd.person(person).pedigree_name.trim()); }

// Whether the pairs of at most two persons hold all of `pairs` (of persons). One of them is in the
// first pair, and the other then in the first pair without that one.
bool held_by_two_persons(const std::vector<std::pair<int32_t, int32_t>>& pairs) {
  if (pairs.empty()) return true;
  const auto holds = [](const std::pair<int32_t, int32_t>& p, int32_t x) { return p.first == x || p.second == x; };
  for (const int32_t x : {pairs[0].first, pairs[0].second}) {
    const auto rest = std::find_if(pairs.begin(), pairs.end(), [&](const auto& p) { return !holds(p, x); });
    if (rest == pairs.end()) return true;
    for (const int32_t y : {rest->first, rest->second})
      if (std::all_of(pairs.begin(), pairs.end(), [&](const auto& p) { return holds(p, x) || holds(p, y); }))
        return true;
  }
  return false;
}

std::string pair_text(const SnpRelatives::Pair& p, const RelativeTally::Counts& c) {
  return msg::cat(" IN PEDIGREE NAMED ", pedigree_of(p.child), ": PARENT ", name_of(p.parent), " AND CHILD ",
                  name_of(p.child), ", AT ", msg::int_text(c.found), " OF ", msg::int_text(c.compared), " SNPS.");
}

// The lines as one message by `route`: the warnings reach the terminal in a quiet run too, as a user
// must hear of genotypes that may belong to other persons.
void write_lines(const std::vector<std::string>& lines, msg::Route route = msg::Route::Notice) {
  std::vector<fmt::Item> items;
  for (const std::string& l : lines) items.emplace_back(std::string_view(l));
  msg::write(route, std::span<const fmt::Item>(items));
}

}  // namespace

SnpRelatives snp_relatives(std::span<const int32_t> slot_person) {
  SnpRelatives r;
  if (!sd.father.allocated() || !sd.mother.allocated()) return r;
  std::vector<int32_t> slot_of(static_cast<std::size_t>(cfg.people) + 1, -1);
  for (std::size_t s = 0; s < slot_person.size(); ++s)
    slot_of[static_cast<std::size_t>(slot_person[s])] = static_cast<int32_t>(s);
  const auto slot = [&](int32_t person) { return person > 0 ? slot_of[static_cast<std::size_t>(person)] : -1; };
  for (const int32_t child : slot_person)
    for (const int32_t parent : {sd.father(child), sd.mother(child)})
      if (slot(parent) >= 0) r.pairs.push_back({parent, child, slot(parent), slot(child)});
  if (!sd.next_twin.allocated()) return r;
  // Each set's last member points to minus its primary; the chain runs from the primary.
  for (int32_t i = 1; i <= cfg.people; ++i) {
    if (sd.next_twin(i) >= 0) continue;
    SnpRelatives::TwinSet set;
    for (int32_t m = -sd.next_twin(i); m > 0; m = sd.next_twin(m)) {
      if (slot(m) >= 0) {
        set.persons.push_back(m);
        set.slots.push_back(slot(m));
      }
    }
    if (set.slots.size() >= 2) r.twin_sets.push_back(std::move(set));
  }
  return r;
}

RelativeTally::RelativeTally(const SnpRelatives& relatives)
    : pairs(relatives.pairs.size()), sets(relatives.twin_sets.size()) {}

void RelativeTally::add(const RelativeTally& other) {
  const auto sum = [](std::vector<Counts>& to, const std::vector<Counts>& from) {
    for (std::size_t j = 0; j < to.size(); ++j) {
      to[j].compared += from[j].compared;
      to[j].found += from[j].found;
    }
  };
  sum(pairs, other.pairs);
  sum(sets, other.sets);
}

bool checked_snp(int64_t k, int64_t first, int64_t last) {
  const int64_t step = std::max<int64_t>(1, (last - first + max_checked_snps) / max_checked_snps);
  return (k - first) % step == 0;
}

void tally_relatives(const SnpRelatives& relatives, const uint8_t* genotypes, const uint8_t* phases, SlotCoding coding,
                     RelativeTally& tally) {
  // The hot loop: a table of the two slots' fields, or in mixed data of their compared values.
  const auto add = [&tally](std::size_t j, unsigned both_found) {
    tally.pairs[j].compared += static_cast<int32_t>(both_found & 1u);
    tally.pairs[j].found += static_cast<int32_t>(both_found >> 1);
  };
  if (coding == SlotCoding::mixed) {
    for (std::size_t j = 0; j < relatives.pairs.size(); ++j) {
      const SnpRelatives::Pair& p = relatives.pairs[j];
      add(j, compare(copies_of(genotypes, phases, coding, p.parent_slot),
                     copies_of(genotypes, phases, coding, p.child_slot)));
    }
  } else {
    const std::array<uint8_t, 16>& table = coding == SlotCoding::phased ? phased_fields : unphased_fields;
    for (std::size_t j = 0; j < relatives.pairs.size(); ++j) {
      const SnpRelatives::Pair& p = relatives.pairs[j];
      add(j, table[4 * field_of(genotypes, p.parent_slot) + field_of(genotypes, p.child_slot)]);
    }
  }
  for (std::size_t j = 0; j < relatives.twin_sets.size(); ++j) {
    uint8_t first = missing;
    bool compared = false;
    bool differing = false;
    for (const int32_t s : relatives.twin_sets[j].slots) {
      const uint8_t c = copies_of(genotypes, phases, coding, s);
      if (c == missing) continue;
      if (first == missing) {
        first = c;
        continue;
      }
      compared = true;
      differing = differing || c != first;
    }
    tally.sets[j].compared += compared ? 1 : 0;
    tally.sets[j].found += differing ? 1 : 0;
  }
}

bool far_beyond_errors(int32_t count, int32_t compared) {
  if (count <= 0 || count <= error_rate * compared) return false;
  // P(X >= count) for X binomial(compared, error_rate) is I_rate(count, compared - count + 1).
  return prob_dists::beta(count, compared - count + 1.0, error_rate) < error_chance;
}

bool report_relatives(const SnpRelatives& relatives, const RelativeTally& tally) {
  std::vector<std::size_t> disagreeing;
  std::vector<std::pair<int32_t, int32_t>> persons;
  int64_t compared_pairs = 0;
  for (std::size_t j = 0; j < relatives.pairs.size(); ++j) {
    const RelativeTally::Counts& c = tally.pairs[j];
    if (c.compared > 0) ++compared_pairs;
    if (!far_beyond_errors(c.found, c.compared)) continue;
    disagreeing.push_back(j);
    persons.emplace_back(relatives.pairs[j].parent, relatives.pairs[j].child);
  }
  const auto count = static_cast<int64_t>(disagreeing.size());
  if (20 * count > compared_pairs && !held_by_two_persons(persons)) {
    const std::size_t j = disagreeing.front();
    write_lines({msg::cat(" *** ERROR *** THE SNP DATA FILE ", cfg.snp_data_file.trim()),
                 msg::cat(" DISAGREES WITH THE PEDIGREE FILE ", cfg.pedigree_file.trim(), ":"),
                 msg::cat(" ", msg::int_text(count), " OF THE ", msg::int_text(compared_pairs),
                          " PARENT-CHILD PAIRS TYPED AT THE SNPS ARE OPPOSITE HOMOZYGOTES"),
                 " AT FAR MORE SNPS THAN GENOTYPING ERRORS GIVE, THE FIRST IN THE PEDIGREE FILE",
                 pair_text(relatives.pairs[j], tally.pairs[j]),
                 " THE SNP DATA FILE HOLDS THE TYPED PERSONS IN PEDIGREE-FILE ORDER: THE PEDIGREE",
                 " FILE WAS LIKELY REORDERED OR EDITED AFTER THE SNP DATA FILE WAS WRITTEN."},
                msg::Route::Standard);
    return false;
  }
  if (count > 0) {
    std::vector<std::string> lines = {
        msg::cat(" *** WARNING *** ", msg::count_text(count, "PARENT-CHILD PAIR"),
                 count == 1 ? " IS" : " ARE", " OPPOSITE HOMOZYGOTES AT FAR MORE SNPS"),
        " THAN GENOTYPING ERRORS GIVE (A SAMPLE SWAP OR A WRONG PARENT IS LIKELY):"};
    for (const std::size_t j : disagreeing)
      lines.push_back(pair_text(relatives.pairs[j], tally.pairs[j]));
    write_lines(lines);
  }
  for (std::size_t j = 0; j < relatives.twin_sets.size(); ++j) {
    const RelativeTally::Counts& c = tally.sets[j];
    if (!far_beyond_errors(c.found, c.compared)) continue;
    const SnpRelatives::TwinSet& set = relatives.twin_sets[j];
    std::vector<std::string> names;
    for (const int32_t m : set.persons) names.push_back(name_of(m));
    write_lines({msg::cat(" *** WARNING *** MZ TWINS NAMED ", msg::list_text(names)),
                 msg::cat(" IN PEDIGREE NAMED ", pedigree_of(set.persons.front())),
                 msg::cat(" HAVE DIFFERENT SNP GENOTYPES AT ", msg::int_text(c.found), " OF THE ",
                          msg::int_text(c.compared), " SNPS COMPARED,"),
                 " FAR MORE THAN GENOTYPING ERRORS GIVE."});
  }
  return true;
}

}  // namespace parlix::data_readers
