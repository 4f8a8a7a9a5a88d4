#include "input/snp_recoding.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/snp_packing.h"
#include "host/core/snp_range.h"
#include "host/core/structures.h"
#include "host/core/thread_pool.h"
#include "input/snp_pedigree_check.h"
#include "probability/rng_draws.h"

namespace parlix::data_readers {
namespace {

// This file fills in the configuration record.
constinit Constants& cfg = configuration_record;

// Masks below mark slots by the low bit of their pair (bits 0, 2, 4, 6 of a byte).
constexpr unsigned kLowBits = 0x55u;

// Unphased file data, 32 slots a 64-bit word: the memory code of a pair (L, H) keeps L and takes
// L xor H as its high bit, so the missing (1, 0) becomes (1, 1) and the allele-2 homozygote (1, 1)
// becomes (1, 0). Recodes `words` whole words of a column in place and returns the allele-1
// homozygotes, heterozygotes, allele-2 homozygotes and missing genotypes among them; each missing
// genotype adds one to its slot's entry of missing_per_slot.
PARLIX_HARDWARE_POPCOUNT
std::array<int64_t, 4> recode_words(uint8_t* column, int64_t words, int32_t* missing_per_slot) {
  std::array<int64_t, 4> n{};
  for (int64_t w = 0; w < words; ++w) {
    uint64_t x;
    std::memcpy(&x, column + 8 * w, 8);
    const uint64_t l = x & snp_word_low_bits;
    const uint64_t h = (x >> 1) & snp_word_low_bits;
    const uint64_t missing = l & ~h;
    n[0] += std::popcount(~(l | h) & snp_word_low_bits);
    n[1] += std::popcount(h & ~l);
    n[2] += std::popcount(l & h);
    n[3] += std::popcount(missing);
    x ^= l << 1;
    std::memcpy(column + 8 * w, &x, 8);
    for (uint64_t m = missing; m != 0; m &= m - 1) ++missing_per_slot[32 * w + std::countr_zero(m) / 2];
  }
  return n;
}

#if defined(__x86_64__) && defined(__clang__)
// The same built with the processor's population count instruction, run where it has one (the
// build itself stays portable).
[[gnu::target("popcnt")]] std::array<int64_t, 4> recode_words_popcnt(uint8_t* column, int64_t words,
                                                                     int32_t* missing_per_slot) {
  return recode_words(column, words, missing_per_slot);
}
#endif

std::array<int64_t, 4> recode_unphased_words(uint8_t* column, int64_t words, int32_t* missing_per_slot) {
#if defined(__x86_64__) && defined(__clang__)
  static const bool popcnt = __builtin_cpu_supports("popcnt");
  if (popcnt) return recode_words_popcnt(column, words, missing_per_slot);
#endif
  return recode_words(column, words, missing_per_slot);
}

// Number of slots in a slot mask (a table: without a hardware instruction std::popcount is a call).
constexpr std::array<uint8_t, 256> make_slot_count_table() {
  std::array<uint8_t, 256> t{};
  for (unsigned m = 0; m < 256; ++m) t[m] = static_cast<uint8_t>(std::popcount(m & kLowBits));
  return t;
}
constexpr std::array<uint8_t, 256> slot_count = make_slot_count_table();
int slots_in(unsigned mask) { return slot_count[mask & 0xFFu]; }

// The slot mask of four phase bits (slot t at bit t).
constexpr unsigned spread_nibble(unsigned nibble) {
  return (nibble & 1u) | (nibble & 2u) << 1 | (nibble & 4u) << 2 | (nibble & 8u) << 3;
}

// The slot of each set bit of a slot mask of byte j, in order.
template <typename F>
void for_each_slot(unsigned mask, int64_t j, F&& f) {
  while (mask != 0) {
    f(4 * j + std::countr_zero(mask) / 2 + 1);
    mask &= mask - 1;
  }
}

enum class Branch { Unphased, Mixed, Phased };

// The typed persons in slot order, with a slot mask of the males of every column byte.
struct SlotTable {
  std::vector<int32_t> person;
  std::vector<uint8_t> males;  // per column byte
  int64_t slots() const { return static_cast<int64_t>(person.size()); }
  bool male(int64_t slot) const { return (males[(slot - 1) >> 2] >> (2 * ((slot - 1) & 3))) & 1u; }
};

// What one recoder gathers besides the SNPs' own counts: the per-person counts by slot, which
// reach the person records once at the end, whether any genotype was missing and any male
// heterozygous at an X-linked SNP, and in a first read the padding of the columns and the
// relatives' tally of the pedigree check. Recoders on several threads gather apart and are summed.
struct SlotCounts {
  std::vector<int32_t> missing;
  std::vector<int32_t> x_heterozygous;
  bool any_missing = false;
  bool any_male_heterozygote = false;
  PaddingTally padding;
  PaddingTally phase_padding;
  RelativeTally relatives;
  SlotCounts(int64_t slots, const SnpRelatives& compared)
      : missing(static_cast<std::size_t>(slots), 0),
        x_heterozygous(static_cast<std::size_t>(slots), 0),
        padding(slots, 2),
        phase_padding(slots, 1),
        relatives(compared, slots) {}
};

SlotTable make_slot_table() {
  SlotTable t;
  for (int32_t i = 1; i <= cfg.people && t.slots() < cfg.total_typed_at_snps; ++i) {
    const person_type& p = sd.person(i);
    if (p.typed_at_snps != 1) continue;
    if (t.slots() % 4 == 0) t.males.push_back(0);
    if (p.sex == cfg.male) t.males.back() = static_cast<uint8_t>(t.males.back() | 1u << (2 * (t.slots() % 4)));
    t.person.push_back(i);
  }
  return t;
}

// The slots as the first read recorded them (sd.snp_slot_person), for a pass that reads the file
// again after the filters may have cleared some persons' flags.
SlotTable recorded_slot_table() {
  SlotTable t;
  for (int64_t s = 1; s <= sd.snp_slot_person.size(); ++s) {
    const person_type& p = sd.person(sd.snp_slot_person(s));
    if (t.slots() % 4 == 0) t.males.push_back(0);
    if (p.sex == cfg.male) t.males.back() = static_cast<uint8_t>(t.males.back() | 1u << (2 * (t.slots() % 4)));
    t.person.push_back(sd.snp_slot_person(s));
  }
  return t;
}

// One SNP being recoded: its columns, kind, whether the pedigree check reads it, and counters.
struct SnpColumn {
  uint8_t* genotypes;
  uint8_t* phases;  // mixed data only
  bool xlinked;
  bool autosomal;
  bool checked;
  Descent descent;
  int32_t c[4] = {0, 0, 0, 0};
};

class Recoder {
 public:
  Recoder(Branch branch, const SlotTable& slots, SlotCounts& counts, int32_t fill_missing,
          rng_draws::WichmannHill& stream)
      : branch_(branch),
        slots_(slots),
        counts_(counts),
        fill_missing_(fill_missing),
        stream_(stream),
        bytes_(snp_column_bytes(slots.slots())) {
    const int64_t last = slots.slots() - 4 * (bytes_ - 1);  // slots in the last byte
    last_valid_ = kLowBits >> (2 * (4 - last));
  }

  void run(SnpColumn& snp) {
    int64_t j = 0;
    if (branch_ == Branch::Unphased && !snp.xlinked) j = count_whole_words(snp);
    for (; j < bytes_; ++j) count_byte(snp, j);
    // The pairs after the last slot are padding: cleared, whatever the file held there.
    if (bytes_ > 0) snp.genotypes[bytes_ - 1] &= static_cast<uint8_t>(last_valid_ | last_valid_ << 1);
    const int32_t t = snp.c[0] + snp.c[1] + snp.c[2];
    p_ = t > 0 ? (snp.c[0] + 0.5 * snp.c[1]) / t : 0.0;
    if (snp.checked) counts_.relatives.add_snp(snp.genotypes, snp.phases, coding(), snp.descent, p_);
    if (snp.c[3] <= 0) return;
    if (branch_ == Branch::Phased) resolve_male_heterozygotes(snp);
    else if (fill_missing_ != 0 && (snp.autosomal || snp.xlinked)) fill_in(snp);
  }
  double frequency() const { return p_; }

  // Notes the padding of a column as read, and of its phase bits.
  void note_padding(const uint8_t* genotypes, const uint8_t* phases) {
    counts_.padding.note(genotypes);
    if (phases != nullptr) counts_.phase_padding.note(phases);
  }

 private:
  SlotCoding coding() const {
    return branch_ == Branch::Unphased ? SlotCoding::unphased
           : branch_ == Branch::Phased ? SlotCoding::phased
                                       : SlotCoding::mixed;
  }

  // The slots of byte j that hold a person.
  unsigned valid(int64_t j) const { return j + 1 < bytes_ ? kLowBits : last_valid_; }

  // The slots of byte j whose genotype is phased.
  unsigned phased(const SnpColumn& snp, int64_t j) const {
    if (branch_ == Branch::Phased) return valid(j);
    if (branch_ == Branch::Unphased) return 0;
    return spread_nibble((snp.phases[j >> 1] >> (4 * (j & 1))) & 0xFu) & valid(j);
  }

  // Unphased data at a SNP that is not X-linked: the column's whole 64-bit words before its last
  // byte (which may hold padding) are recoded and counted a word at a time. Returns the number of
  // bytes done.
  int64_t count_whole_words(SnpColumn& snp) {
    const int64_t words = std::max<int64_t>(bytes_ - 1, 0) / 8;
    const std::array<int64_t, 4> n = recode_unphased_words(snp.genotypes, words, counts_.missing.data());
    snp.c[0] += static_cast<int32_t>(2 * n[0]);
    snp.c[1] += static_cast<int32_t>(2 * n[1]);
    snp.c[2] += static_cast<int32_t>(2 * n[2]);
    snp.c[3] += static_cast<int32_t>(n[3]);
    if (n[3] > 0) counts_.any_missing = true;
    return 8 * words;
  }

  // Counting pass over one byte, all four slots at once. Unphased slots are recoded first; then,
  // with L and H the low and high bits of each pair, an unphased slot holds code 2L + H and a
  // phased one its two alleles. A male at an X-linked SNP counts one copy per homozygote and
  // loses his heterozygous genotype (unphased: it becomes code 3; mixed data: phased ones also
  // become the unphased code 3; all-phased data keep the bits for the resolving pass).
  void count_byte(SnpColumn& snp, int64_t j) {
    const unsigned all = valid(j);
    const unsigned ph = phased(snp, j);
    const unsigned un = all & ~ph;
    const unsigned un_pairs = un | un << 1;
    const unsigned raw = snp.genotypes[j];
    unsigned m = (unphased_pair_exchange[raw] & un_pairs) | (raw & ~un_pairs);
    const unsigned lo = m & kLowBits;
    const unsigned hi = (m >> 1) & kLowBits;
    const unsigned hom1 = ~lo & ~hi & all;
    const unsigned hom2 = (lo & ~hi & un) | (lo & hi & ph);
    const unsigned het = (~lo & hi & un) | ((lo ^ hi) & ph);
    const unsigned missing_as_read = lo & hi & un;
    const unsigned x_males = snp.xlinked ? slots_.males[j] & all : 0u;
    const unsigned male_het = het & x_males;

    snp.c[0] += 2 * slots_in(hom1 & ~x_males) + slots_in(hom1 & x_males);
    snp.c[1] += 2 * slots_in(het & ~x_males);
    snp.c[2] += 2 * slots_in(hom2 & ~x_males) + slots_in(hom2 & x_males);
    const unsigned missing = missing_as_read | male_het;
    if (missing != 0) {
      snp.c[3] += slots_in(missing);
      counts_.any_missing = true;
      for_each_slot(missing, j, [&](int64_t slot) { ++counts_.missing[slot - 1]; });
    }
    if (snp.xlinked && het != 0)
      for_each_slot(het, j, [&](int64_t slot) { ++counts_.x_heterozygous[slot - 1]; });
    if (male_het != 0) {
      counts_.any_male_heterozygote = true;
      m |= male_het & un;  // (0, 1) + L = (1, 1)
      if (branch_ == Branch::Mixed) {
        const unsigned phased_het = male_het & ph;
        m |= phased_het | phased_het << 1;
        for_each_slot(phased_het, j, [&](int64_t slot) { set_snp_phase_bit(snp.phases, slot, false); });
      }
    }
    snp.genotypes[j] = static_cast<uint8_t>(m);
  }

  // Fill-in of the unphased missing genotypes from the frequency of allele 1, in slot order.
  void fill_in(SnpColumn& snp) {
    for (int64_t j = 0; j < bytes_; ++j) {
      const unsigned b = snp.genotypes[j];
      const unsigned missing = b & (b >> 1) & valid(j) & ~phased(snp, j);
      for_each_slot(missing, j, [&](int64_t slot) {
        int code;
        if (snp.xlinked && slots_.male(slot)) {
          code = stream_.uniform() <= p_ ? 0 : 2;
        } else {
          const double u1 = stream_.uniform();
          const double u2 = stream_.uniform();
          code = (u1 <= p_ && u2 <= p_) ? 0 : (u1 > p_ && u2 > p_) ? 2 : 1;
        }
        set_snp_genotype_code(snp.genotypes, slot, code);
      });
    }
  }

  // All-phased data: each male heterozygote becomes 1|1 or 2|2, in slot order.
  void resolve_male_heterozygotes(SnpColumn& snp) {
    for (int64_t j = 0; j < bytes_; ++j) {
      const unsigned b = snp.genotypes[j];
      const unsigned male_het = (b ^ (b >> 1)) & slots_.males[j] & valid(j);
      for_each_slot(male_het, j, [&](int64_t slot) {
        set_snp_genotype_code(snp.genotypes, slot, stream_.uniform() <= p_ ? 0 : 3);
      });
    }
  }

  Branch branch_;
  const SlotTable& slots_;
  SlotCounts& counts_;
  int32_t fill_missing_;
  rng_draws::WichmannHill& stream_;
  int64_t bytes_;
  unsigned last_valid_ = kLowBits;
  double p_ = 0.0;
};

}  // namespace

struct SnpRecoding::State {
  Branch branch;
  SlotTable slots;
  // The relatives that the pedigree check compares: none in a pass that reads the file again.
  SnpRelatives relatives;
  // One recoder a worker, each with its own counts: several only when the recoding draws nothing
  // (unphased data without fill-ins), so that the order of the SNPs does not matter.
  std::vector<SlotCounts> counts;
  std::vector<Recoder> recoders;
  // The streamed read that a pass over the file again replays; null for a first read.
  const SnpReplay* replay;
  bool every_snp = false;
  int64_t first;  // the first SNP read
  int64_t last;
  int64_t column;
  int64_t phase_column;

  State(Branch b, SlotTable table, rng_draws::WichmannHill& stream, int32_t fill_missing, const SnpReplay* replaying)
      : branch(b),
        slots(std::move(table)),
        relatives(replaying == nullptr ? snp_relatives(slots.person) : SnpRelatives{}),
        replay(replaying),
        first(snps_read().first),
        last(snps_read().last),
        column(snp_column_bytes(slots.slots())),
        phase_column(b == Branch::Mixed ? snp_phase_column_bytes(slots.slots()) : 0) {
    const int32_t workers = b == Branch::Unphased && fill_missing == 0 ? threads::thread_count() : 1;
    counts.assign(static_cast<std::size_t>(workers), SlotCounts(slots.slots(), relatives));
    recoders.reserve(counts.size());
    for (SlotCounts& c : counts) recoders.emplace_back(b, slots, c, fill_missing, stream);
  }

  // The flags of the workers' counts reach the run's settings.
  void settle_flags() {
    for (const SlotCounts& c : counts) {
      if (c.any_missing) cfg.missing_snp_bit_data = 1;
      if (c.any_male_heterozygote) cfg.heterozygote_xlinked_males = 1;
    }
  }
};

namespace {

Branch branch_of_data() {
  return cfg.all_unphased != 0 ? Branch::Unphased : cfg.all_phased != 1 ? Branch::Mixed : Branch::Phased;
}

}  // namespace

SnpRecoding::SnpRecoding(rng_draws::WichmannHill& stream, int32_t fill_missing) {
  const int32_t count = snps_read().count();
  for (int32_t i = 1; i <= cfg.people; ++i) {
    person_type& p = sd.person(i);
    p.x_heterozygous_snps = 0;
    p.missing_snps = p.typed_at_snps != 0 ? 0 : count;
  }
  state_ = std::make_unique<State>(branch_of_data(), make_slot_table(), stream, fill_missing, nullptr);
}

SnpRecoding::SnpRecoding(rng_draws::WichmannHill& stream, const SnpReplay& replay, Replay kind)
    : state_(std::make_unique<State>(branch_of_data(), recorded_slot_table(), stream, replay.fill_missing, &replay)) {
  state_->every_snp = kind.every_snp;
}

SnpRecoding::~SnpRecoding() = default;

int64_t SnpRecoding::column_bytes() const { return state_->column; }

void SnpRecoding::recode(int64_t first, int64_t last) {
  State& s = *state_;
  recode(first, last, sd.snp_bit.data() + (first - s.first) * s.column,
         s.branch == Branch::Mixed ? sd.snp_bit_phase.data() + (first - s.first) * s.phase_column : nullptr);
}

void SnpRecoding::recode(int64_t first, int64_t last, uint8_t* genotypes, uint8_t* phases) {
  recode_on(0, first, last, genotypes, phases);
  state_->settle_flags();
}

int SnpRecoding::read_and_recode(int64_t first, int64_t last, uint8_t* genotypes, int64_t part_snps,
                                 const std::function<int(int64_t, int64_t, uint8_t*)>& fill) {
  State& s = *state_;
  const int64_t part = std::max<int64_t>(1, part_snps);
  const int64_t parts = last >= first ? (last - first) / part + 1 : 0;
  std::vector<int> status(static_cast<std::size_t>(parts), 0);
  const auto run_part = [&](int64_t q, int32_t worker) {
    const int64_t from = first + q * part;
    const int64_t to = std::min(last, from + part - 1);
    uint8_t* columns = genotypes + (from - first) * s.column;
    int& rc = status[static_cast<std::size_t>(q)];
    rc = fill(from, to, columns);
    if (rc == 0) recode_on(worker, from, to, columns, nullptr);
  };
  if (s.recoders.size() > 1) {
    threads::parallel_for(parts, run_part);
  } else {
    for (int64_t q = 0; q < parts; ++q) {
      run_part(q, 0);
      if (status[static_cast<std::size_t>(q)] != 0) break;
    }
  }
  s.settle_flags();
  for (const int rc : status)
    if (rc != 0) return rc;
  return 0;
}

void SnpRecoding::recode_on(int32_t worker, int64_t first, int64_t last, uint8_t* genotypes, uint8_t* phases) {
  State& s = *state_;
  Recoder& recoder = s.recoders[static_cast<std::size_t>(worker)];
  for (int64_t k = first; k <= last; ++k) {
    snp_locus_type& locus = sd.snp_locus(k);
    uint8_t* column = genotypes + (k - first) * s.column;
    uint8_t* phase_column = s.branch == Branch::Mixed ? phases + (k - first) * s.phase_column : nullptr;
    // A first read notes the padding of every block as the file holds it.
    if (s.replay == nullptr) recoder.note_padding(column, phase_column);
    if (s.replay != nullptr ? !replayed(k) : locus.excluded != 0) continue;
    const bool autosomal = locus.chromosome_type == "A" || locus.chromosome_type == "Z";
    const bool checked = s.replay == nullptr && !s.relatives.empty() && checked_snp(k, s.first, s.last);
    SnpColumn snp{column, phase_column, locus.chromosome_type == "X", autosomal, checked,
                  checked ? snp_descent(locus.chromosome.trim(), locus.chromosome_type.trim()) : Descent::every_pair};
    recoder.run(snp);
    if (s.replay != nullptr) continue;
    for (int c = 1; c <= 4; ++c) locus.genotype_count(c) = snp.c[c - 1];
    locus.allele1_frequency = recoder.frequency();
  }
}

bool SnpRecoding::replayed(int64_t k) const {
  const SnpReplay& replay = *state_->replay;
  if (replay.recoded[static_cast<std::size_t>(k - state_->first)] == 0) return false;
  // Without fill-ins a SNP that a filter dropped since draws nothing, so it is not decoded again.
  return state_->every_snp || replay.fill_missing != 0 || sd.snp_locus(k).excluded == 0;
}

SnpPadding SnpRecoding::padding() const {
  const State& s = *state_;
  PaddingTally genotypes(s.slots.slots(), 2);
  PaddingTally phases(s.slots.slots(), 1);
  for (const SlotCounts& c : s.counts) {
    genotypes.add(c.padding);
    phases.add(c.phase_padding);
  }
  return {genotypes.verdict(), phases.verdict()};
}

bool SnpRecoding::report_relatives() const {
  State& s = *state_;
  RelativeTally tally(s.relatives, 0);
  for (SlotCounts& c : s.counts) {
    c.relatives.flush();
    tally.add(c.relatives);
  }
  return data_readers::report_relatives(s.relatives, tally);
}

void SnpRecoding::finish() {
  const SlotTable& slots = state_->slots;
  const std::vector<SlotCounts>& counts = state_->counts;
  sd.snp_slot_person.allocate(slots.slots());
  for (int64_t s = 0; s < slots.slots(); ++s) {
    sd.snp_slot_person(s + 1) = slots.person[s];
    person_type& p = sd.person(slots.person[s]);
    p.missing_snps = 0;
    p.x_heterozygous_snps = 0;
    for (const SlotCounts& c : counts) {
      p.missing_snps += c.missing[s];
      p.x_heterozygous_snps += c.x_heterozygous[s];
    }
  }
}

void recode_snp_genotypes(rng_draws::WichmannHill& stream, int32_t fill_missing) {
  SnpRecoding recoding(stream, fill_missing);
  const SnpRange range = snps_read();
  recoding.recode(range.first, range.last);
  recoding.finish();
}

}  // namespace parlix::data_readers
