#include "input/snp_pedigree_check.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <set>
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
// By the copies (or `missing`): the field of the unphased memory code.
constexpr std::array<uint8_t, 4> unphased_fields{0, 2, 1, 3};

// The error rate that the counts are held against, and how unlikely a count must be under it.
constexpr double error_rate = 0.01;
constexpr double error_chance = 1e-6;

constexpr uint64_t kLowBits = 0x5555555555555555ULL;

unsigned field_of(const uint8_t* genotypes, int64_t slot) { return (genotypes[slot >> 2] >> (2 * (slot & 3))) & 3u; }

uint8_t copies_of(const uint8_t* genotypes, const uint8_t* phases, int64_t slot) {
  const bool phased = ((phases[slot >> 3] >> (slot & 7)) & 1u) != 0;
  return (phased ? phased_copies : unphased_copies)[field_of(genotypes, slot)];
}

// Transposes the 64 x 64 bit matrix of rows a: bit j of row i becomes bit i of row j.
// Each stage swaps blocks of j bits between rows j apart; the inner loops run over contiguous rows.
void transpose(uint64_t* a) {
  uint64_t m = 0x00000000FFFFFFFFULL;
  for (int j = 32; j != 0; j >>= 1, m ^= m << j) {
    for (int base = 0; base < 64; base += 2 * j) {
      for (int k = base; k < base + j; ++k) {
        const uint64_t t = ((a[k] >> j) ^ a[k + j]) & m;
        a[k] ^= t << j;
        a[k + j] ^= t;
      }
    }
  }
}

constexpr uint8_t bit_of(Descent d) { return static_cast<uint8_t>(1u << static_cast<unsigned>(d)); }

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

// The counts of all compared pairs together: the pairs compared, those that are opposite
// homozygotes at one SNP or more, and the SNPs at which each was compared.
struct PairsTogether {
  int64_t pairs = 0;
  int64_t with_opposite = 0;
  int32_t most_snps = 0;
  std::vector<int32_t> snps;

  void add(const RelativeTally::Counts& c) {
    if (c.compared == 0) return;
    ++pairs;
    if (c.found > 0) ++with_opposite;
    most_snps = std::max(most_snps, c.compared);
    snps.push_back(c.compared);
  }
  // The pairs that are opposite homozygotes at one SNP or more when each compared SNP makes a pair
  // so with chance `rate`.
  double expected(double rate) const {
    double sum = 0.0;
    for (const int32_t n : snps) sum += 1.0 - std::pow(1.0 - rate, n);
    return sum;
  }
  // Whether `with` such pairs are far more than errors give: more than a tenth of the pairs above
  // what the error rate gives (genotyping errors of 2 in 100 stay below that at any count of
  // SNPs), and at a chance below error_chance by the Chernoff bound
  // P(A >= a) <= exp(a - m - a ln(a/m)) for a sum A of independent indicators of mean m < a.
  bool out_of_step(double with) const {
    const double m = expected(error_rate);
    if (with - m <= static_cast<double>(pairs) / 10.0) return false;
    return with - m - with * std::log(with / m) < std::log(error_chance);
  }
  // Whether pairs that were all unrelated persons, opposite homozygotes at the share `rate` of the
  // SNPs, would have been told out of step.
  bool could_tell(double rate) const {
    int64_t alone = 0;
    for (const int32_t n : snps)
      if (far_beyond_errors(static_cast<int32_t>(std::ceil(rate * n)), n)) ++alone;
    return 20 * alone > pairs || out_of_step(expected(rate));
  }
};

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

Descent snp_descent(std::string_view chromosome, std::string_view chromosome_type) {
  if (chromosome_type == "X") return Descent::mother_child;
  std::string label;
  for (const char c : chromosome)
    if (c != ' ') label += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  if (label.starts_with("CHR")) label.erase(0, 3);
  if (label == "MT" || label == "M" || label == "26") return Descent::mother_child;
  if (label == "Y" || label == "24") return Descent::father_son;
  return Descent::every_pair;
}

SnpRelatives snp_relatives(std::span<const int32_t> slot_person) {
  SnpRelatives r;
  if (!sd.father.allocated() || !sd.mother.allocated()) return r;
  std::vector<int32_t> slot_of(static_cast<std::size_t>(cfg.people) + 1, -1);
  for (std::size_t s = 0; s < slot_person.size(); ++s)
    slot_of[static_cast<std::size_t>(slot_person[s])] = static_cast<int32_t>(s);
  const auto slot = [&](int32_t person) { return person > 0 ? slot_of[static_cast<std::size_t>(person)] : -1; };
  for (const int32_t child : slot_person) {
    const bool son = sd.person(child).sex == cfg.male;
    const int32_t father = sd.father(child);
    const int32_t mother = sd.mother(child);
    // A father passes his Y to a son; a mother her X and mitochondria to every child.
    if (slot(father) >= 0)
      r.pairs.push_back({father, child, slot(father), slot(child),
                         static_cast<uint8_t>(bit_of(Descent::every_pair) | (son ? bit_of(Descent::father_son) : 0))});
    if (slot(mother) >= 0)
      r.pairs.push_back({mother, child, slot(mother), slot(child),
                         static_cast<uint8_t>(bit_of(Descent::every_pair) | bit_of(Descent::mother_child))});
  }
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

RelativeTally::RelativeTally(const SnpRelatives& relatives, int64_t slots)
    : pairs(relatives.pairs.size()),
      sets(relatives.twin_sets.size()),
      relatives_(&relatives),
      slots_(relatives.empty() ? 0 : slots),
      words_((slots_ + 31) / 32),
      rows_(static_cast<std::size_t>(words_ * 64), 0),
      typed_(static_cast<std::size_t>(slots_), 0),
      allele1_(static_cast<std::size_t>(slots_), 0),
      allele2_(static_cast<std::size_t>(slots_), 0) {}

void RelativeTally::add(const RelativeTally& other) {
  const auto sum = [](std::vector<Counts>& to, const std::vector<Counts>& from) {
    for (std::size_t j = 0; j < to.size(); ++j) {
      to[j].compared += from[j].compared;
      to[j].found += from[j].found;
    }
  };
  sum(pairs, other.pairs);
  sum(sets, other.sets);
  snps_ += other.snps_;
  unrelated_ += other.unrelated_;
}

double RelativeTally::unrelated_rate() const {
  return snps_ > 0 ? std::ldexp(static_cast<double>(unrelated_), -32) / static_cast<double>(snps_) : 0.0;
}

bool checked_snp(int64_t k, int64_t first, int64_t last) {
  const int64_t step = std::max<int64_t>(1, (last - first + max_checked_snps) / max_checked_snps);
  return (k - first) % step == 0;
}

void RelativeTally::add_snp(const uint8_t* genotypes, const uint8_t* phases, SlotCoding coding, Descent descent,
                            double frequency) {
  const double pq = frequency * (1.0 - frequency);
  unrelated_ += std::llround(std::ldexp(2.0 * pq * pq, 32));
  ++snps_;
  coding_ = coding == SlotCoding::phased ? SlotCoding::phased : SlotCoding::unphased;
  const int64_t bytes = (2 * slots_ + 7) / 8;
  for (int64_t q = 0; q < words_; ++q) {
    uint64_t w = 0;
    if (coding == SlotCoding::mixed) {
      // Each slot's value as an unphased memory code.
      for (int64_t s = 32 * q; s < std::min(slots_, 32 * q + 32); ++s)
        w |= uint64_t{unphased_fields[copies_of(genotypes, phases, s)]} << (2 * (s - 32 * q));
    } else {
      std::memcpy(&w, genotypes + 8 * q, static_cast<std::size_t>(std::min<int64_t>(8, bytes - 8 * q)));
    }
    rows_[static_cast<std::size_t>(64 * q + pending_)] = w;
  }
  descent_[static_cast<std::size_t>(descent)] |= uint64_t{1} << pending_;
  if (++pending_ == 64) flush();
}

void RelativeTally::flush() {
  if (pending_ == 0) return;
  // The rows of SNPs of each word become two rows per slot, of its low bits L and its high bits H
  // at the pending SNPs. Unphased memory codes: 0 (00) and 2 (L alone) are the homozygotes, 3 (LH)
  // missing; phased codes: 1|1 (00) and 2|2 (LH) are, and every slot is typed.
  const uint64_t pending = pending_ == 64 ? ~uint64_t{0} : (uint64_t{1} << pending_) - 1;
  const bool phased = coding_ == SlotCoding::phased;
  for (int64_t q = 0; q < words_; ++q) {
    uint64_t* rows = rows_.data() + 64 * q;
    transpose(rows);
    for (int64_t i = 0; i < 32 && 32 * q + i < slots_; ++i) {
      const uint64_t low = rows[2 * i];
      const uint64_t high = rows[2 * i + 1];
      const auto s = static_cast<std::size_t>(32 * q + i);
      typed_[s] = phased ? pending : ~(low & high) & pending;
      allele1_[s] = ~(low | high) & pending;
      allele2_[s] = phased ? low & high : low & ~high;
    }
    std::fill(rows, rows + 64, 0);
  }
  const auto at = [](const std::vector<uint64_t>& v, int32_t slot) { return v[static_cast<std::size_t>(slot)]; };
  for (std::size_t j = 0; j < pairs.size(); ++j) {
    const SnpRelatives::Pair& p = relatives_->pairs[j];
    uint64_t shared = 0;
    for (std::size_t d = 0; d < descent_.size(); ++d)
      if ((p.descents >> d) & 1u) shared |= descent_[d];
    const uint64_t both = at(typed_, p.parent_slot) & at(typed_, p.child_slot) & shared;
    const uint64_t opposite = (at(allele1_, p.parent_slot) & at(allele2_, p.child_slot)) |
                              (at(allele2_, p.parent_slot) & at(allele1_, p.child_slot));
    pairs[j].compared += std::popcount(both);
    pairs[j].found += std::popcount(opposite & shared);
  }
  for (std::size_t j = 0; j < sets.size(); ++j) {
    // The SNPs with two typed members, and those with members of two different genotypes.
    uint64_t once = 0, twice = 0, one = 0, het = 0, two = 0;
    for (const int32_t s : relatives_->twin_sets[j].slots) {
      twice |= once & at(typed_, s);
      once |= at(typed_, s);
      one |= at(allele1_, s);
      two |= at(allele2_, s);
      het |= at(typed_, s) & ~at(allele1_, s) & ~at(allele2_, s);
    }
    sets[j].compared += std::popcount(twice);
    sets[j].found += std::popcount((one & het) | (one & two) | (het & two));
  }
  descent_.fill(0);
  pending_ = 0;
}

bool far_beyond_errors(int32_t count, int32_t compared) {
  if (count <= 0 || count <= error_rate * compared) return false;
  // P(X >= count) for X binomial(compared, error_rate) is I_rate(count, compared - count + 1).
  return prob_dists::beta(count, compared - count + 1.0, error_rate) < error_chance;
}

bool report_relatives(const SnpRelatives& relatives, const RelativeTally& tally) {
  std::vector<std::size_t> disagreeing;
  std::vector<std::pair<int32_t, int32_t>> persons;
  std::set<std::string> pedigrees;
  PairsTogether together;
  for (std::size_t j = 0; j < relatives.pairs.size(); ++j) {
    const RelativeTally::Counts& c = tally.pairs[j];
    together.add(c);
    if (!far_beyond_errors(c.found, c.compared)) continue;
    disagreeing.push_back(j);
    persons.emplace_back(relatives.pairs[j].parent, relatives.pairs[j].child);
    pedigrees.insert(pedigree_of(relatives.pairs[j].child));
  }
  const int64_t compared_pairs = together.pairs;
  const auto count = static_cast<int64_t>(disagreeing.size());
  const auto stop = [&](const std::vector<std::string>& counts, std::size_t j) {
    std::vector<std::string> lines = {msg::cat(" *** ERROR *** THE SNP DATA FILE ", cfg.snp_data_file.trim()),
                                      msg::cat(" DISAGREES WITH THE PEDIGREE FILE ", cfg.pedigree_file.trim(), ":")};
    lines.insert(lines.end(), counts.begin(), counts.end());
    lines.push_back(pair_text(relatives.pairs[j], tally.pairs[j]));
    lines.emplace_back(" THE SNP DATA FILE HOLDS THE TYPED PERSONS IN PEDIGREE-FILE ORDER: THE PEDIGREE");
    lines.emplace_back(" FILE WAS LIKELY REORDERED OR EDITED AFTER THE SNP DATA FILE WAS WRITTEN.");
    write_lines(lines, msg::Route::Standard);
    return false;
  };
  if (20 * count > compared_pairs && !held_by_two_persons(persons))
    return stop({msg::cat(" ", msg::int_text(count), " OF THE ", msg::int_text(compared_pairs),
                          " PARENT-CHILD PAIRS TYPED AT THE SNPS ARE OPPOSITE HOMOZYGOTES"),
                 " AT FAR MORE SNPS THAN GENOTYPING ERRORS GIVE, THE FIRST IN THE PEDIGREE FILE"},
                disagreeing.front());
  if (together.out_of_step(static_cast<double>(together.with_opposite))) {
    const auto first = std::find_if(tally.pairs.begin(), tally.pairs.end(),
                                    [](const RelativeTally::Counts& c) { return c.found > 0; });
    return stop({msg::cat(" ", msg::int_text(together.with_opposite), " OF THE ", msg::int_text(compared_pairs),
                          " PARENT-CHILD PAIRS TYPED AT THE SNPS ARE OPPOSITE HOMOZYGOTES"),
                 msg::cat(" AT ONE SNP OR MORE, WHERE GENOTYPING ERRORS GIVE AT MOST ",
                          msg::int_text(std::llround(together.expected(error_rate))), ", THE FIRST"),
                 " IN THE PEDIGREE FILE"},
                static_cast<std::size_t>(first - tally.pairs.begin()));
  }
  if (count > 0) {
    std::vector<std::string> lines = {
        msg::cat(" *** WARNING *** ", msg::count_text(count, "PARENT-CHILD PAIR"),
                 count == 1 ? " IS" : " ARE", " OPPOSITE HOMOZYGOTES AT FAR MORE SNPS")};
    if (pedigrees.size() > 2) {
      lines.push_back(msg::cat(" THAN GENOTYPING ERRORS GIVE, IN ", msg::int_text(static_cast<int64_t>(pedigrees.size())),
                               " PEDIGREES (THE PEDIGREE FILE WAS LIKELY REORDERED"));
      lines.emplace_back(" OR EDITED AFTER THE SNP DATA FILE WAS WRITTEN):");
    } else {
      lines.emplace_back(" THAN GENOTYPING ERRORS GIVE (A SAMPLE SWAP OR A WRONG PARENT IS LIKELY):");
    }
    for (const std::size_t j : disagreeing)
      lines.push_back(pair_text(relatives.pairs[j], tally.pairs[j]));
    write_lines(lines);
  }
  if (!relatives.pairs.empty() && !together.could_tell(tally.unrelated_rate()))
    write_lines({msg::cat(" *** WARNING *** ", msg::count_text(compared_pairs, "PARENT-CHILD PAIR"),
                          " COMPARED AT UP TO ", msg::int_text(together.most_snps),
                          " SNPS: TOO FEW TO TELL A REORDERED PEDIGREE FILE.")});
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
