#include "input/snp_recoding.h"

#include <algorithm>
#include <array>
#include <vector>

#include "host/core/constants.h"
#include "host/core/snp_packing.h"
#include "host/core/structures.h"
#include "probability/rng_draws.h"

namespace parlix::data_readers {
namespace {

// In a byte, the field of a slot is its pair read as the number L + 2H.
constexpr unsigned field_at(unsigned byte, int t) { return (byte >> (2 * t)) & 3u; }

// Memory byte of an unphased file byte: the pair (1, 0), missing, becomes (1, 1) and the
// allele-2 homozygote (1, 1) becomes (1, 0); the other two pairs stay.
constexpr std::array<uint8_t, 256> make_recode_table() {
  constexpr unsigned to_memory[4] = {0, 3, 2, 1};
  std::array<uint8_t, 256> t{};
  for (unsigned b = 0; b < 256; ++b) {
    unsigned out = 0;
    for (int k = 0; k < 4; ++k) out |= to_memory[field_at(b, k)] << (2 * k);
    t[b] = static_cast<uint8_t>(out);
  }
  return t;
}

// Number of slots of a full byte holding each code 0..3.
constexpr std::array<std::array<uint8_t, 4>, 256> make_code_count_table() {
  std::array<std::array<uint8_t, 4>, 256> t{};
  for (unsigned b = 0; b < 256; ++b)
    for (int k = 0; k < 4; ++k) ++t[b][swap_pair_bits(field_at(b, k))];
  return t;
}

constexpr std::array<uint8_t, 256> recode_table = make_recode_table();
constexpr std::array<std::array<uint8_t, 4>, 256> code_count = make_code_count_table();

enum class Branch { Unphased, Mixed, Phased };

// The typed persons in slot order, with their sex and, per column byte, whether it holds a male.
struct SlotTable {
  std::vector<int32_t> person;
  std::vector<uint8_t> male;
  std::vector<uint8_t> byte_has_male;
  int64_t slots() const { return static_cast<int64_t>(person.size()); }
};

SlotTable make_slot_table() {
  SlotTable t;
  for (int32_t i = 1; i <= cfg.people && t.slots() < cfg.total_typed_at_snps; ++i) {
    const person_type& p = sd.person(i);
    if (p.typed_at_snps != 1) continue;
    t.person.push_back(i);
    t.male.push_back(p.sex == cfg.male ? 1 : 0);
  }
  t.byte_has_male.assign(static_cast<std::size_t>(snp_column_bytes(t.slots())), 0);
  for (int64_t s = 0; s < t.slots(); ++s)
    if (t.male[s]) t.byte_has_male[s >> 2] = 1;
  return t;
}

// One SNP being recoded: its columns, kind and counters.
struct SnpColumn {
  uint8_t* genotypes;
  uint8_t* phases;  // mixed data only
  bool xlinked;
  bool autosomal;
  int32_t c[4] = {0, 0, 0, 0};
};

class Recoder {
 public:
  Recoder(Branch branch, const SlotTable& slots, int32_t fill_missing)
      : branch_(branch), slots_(slots), fill_missing_(fill_missing),
        bytes_(snp_column_bytes(slots.slots())),
        last_byte_slots_(static_cast<int>(slots.slots() - 4 * (bytes_ - 1))) {}

  void run(SnpColumn& snp) {
    count(snp);
    const int32_t t = snp.c[0] + snp.c[1] + snp.c[2];
    const double p = t > 0 ? (snp.c[0] + 0.5 * snp.c[1]) / t : 0.0;
    p_ = p;
    if (snp.c[3] <= 0) return;
    if (branch_ == Branch::Phased) resolve_male_heterozygotes(snp);
    else if (fill_missing_ != 0 && (snp.autosomal || snp.xlinked)) fill_in(snp);
  }
  double frequency() const { return p_; }

 private:
  int slots_in_byte(int64_t j) const { return j + 1 < bytes_ ? 4 : last_byte_slots_; }

  // Phase bits of the slots of byte j, one per slot from bit 0.
  unsigned phase_nibble(const SnpColumn& snp, int64_t j) const {
    if (branch_ != Branch::Mixed) return 0;
    const unsigned nibble = (snp.phases[j >> 1] >> (4 * (j & 1))) & 0xFu;
    return nibble & ((1u << slots_in_byte(j)) - 1u);
  }

  void missing_genotype(SnpColumn& snp, int32_t person) {
    ++snp.c[3];
    ++sd.person(person).missing_snps;
    cfg.missing_snp_bit_data = 1;
  }

  // A male X heterozygote: counted as missing and flagged.
  void male_x_heterozygote(SnpColumn& snp, int32_t person) {
    cfg.heterozygote_xlinked_males = 1;
    missing_genotype(snp, person);
  }

  // An unphased genotype in file bits, recoded in place.
  void unphased_slot(SnpColumn& snp, uint8_t& b, int t, int32_t person, bool x_male) {
    const int shift = 2 * t;
    switch (field_at(b, t)) {
      case 1:  // (1, 0) missing: set H
        b = static_cast<uint8_t>(b | (2u << shift));
        missing_genotype(snp, person);
        break;
      case 3:  // (1, 1) allele-2 homozygote: clear H
        b = static_cast<uint8_t>(b & ~(2u << shift));
        snp.c[2] += x_male ? 1 : 2;
        break;
      case 2:  // (0, 1) heterozygote
        if (snp.xlinked) ++sd.person(person).x_heterozygous_snps;
        if (x_male) {
          b = static_cast<uint8_t>(b | (1u << shift));
          male_x_heterozygote(snp, person);
        } else {
          snp.c[1] += 2;
        }
        break;
      default:  // (0, 0) allele-1 homozygote
        snp.c[0] += x_male ? 1 : 2;
    }
  }

  // A phased genotype, first allele in L and second in H.
  void phased_slot(SnpColumn& snp, uint8_t& b, int t, int64_t slot, int32_t person, bool x_male) {
    switch (field_at(b, t)) {
      case 0: snp.c[0] += x_male ? 1 : 2; break;
      case 3: snp.c[2] += x_male ? 1 : 2; break;
      default:
        if (snp.xlinked) ++sd.person(person).x_heterozygous_snps;
        if (!x_male) {
          snp.c[1] += 2;
          break;
        }
        male_x_heterozygote(snp, person);
        if (branch_ == Branch::Mixed) {
          // Becomes the unphased missing genotype.
          set_snp_phase_bit(snp.phases, slot, false);
          b = static_cast<uint8_t>(b | (3u << (2 * t)));
        }
    }
  }

  void count_slots_of_byte(SnpColumn& snp, int64_t j, unsigned phases) {
    uint8_t& b = snp.genotypes[j];
    for (int t = 0; t < slots_in_byte(j); ++t) {
      const int64_t slot = 4 * j + t + 1;
      const int32_t person = slots_.person[slot - 1];
      const bool x_male = snp.xlinked && slots_.male[slot - 1];
      if (branch_ == Branch::Phased || ((phases >> t) & 1u)) phased_slot(snp, b, t, slot, person, x_male);
      else unphased_slot(snp, b, t, person, x_male);
    }
  }

  // Adds the counts of a full byte of memory codes that needs no visit of its persons.
  void add_byte_counts(SnpColumn& snp, uint8_t memory_byte) const {
    const auto& n = code_count[memory_byte];
    snp.c[0] += 2 * n[0];
    snp.c[1] += 2 * (n[1] + (branch_ == Branch::Phased ? n[2] : 0));
    snp.c[2] += 2 * (branch_ == Branch::Phased ? n[3] : n[2]);
  }

  // Counting pass. Bytes without a missing code (and, at X-linked SNPs, without a heterozygote
  // or a male) are recoded and counted by table; the others visit their persons.
  void count(SnpColumn& snp) {
    for (int64_t j = 0; j < bytes_; ++j) {
      const unsigned phases = phase_nibble(snp, j);
      if (slots_in_byte(j) == 4 && phases == 0) {
        const uint8_t raw = snp.genotypes[j];
        const uint8_t memory = branch_ == Branch::Phased ? raw : recode_table[raw];
        const auto& n = code_count[memory];
        const bool phased = branch_ == Branch::Phased;
        const int heterozygotes = phased ? n[1] + n[2] : n[1];
        const int missing = phased ? 0 : n[3];
        const bool plain = snp.xlinked ? heterozygotes == 0 && missing == 0 && !slots_.byte_has_male[j] : missing == 0;
        if (plain) {
          snp.genotypes[j] = memory;
          add_byte_counts(snp, memory);
          continue;
        }
      }
      count_slots_of_byte(snp, j, phases);
    }
  }

  // Fill-in of the unphased missing genotypes from the frequency of allele 1.
  void fill_in(SnpColumn& snp) {
    for (int64_t j = 0; j < bytes_; ++j) {
      const unsigned b = snp.genotypes[j];
      if ((b & (b >> 1) & 0x55u) == 0) continue;  // no code 3 in this byte
      const unsigned phases = phase_nibble(snp, j);
      for (int t = 0; t < slots_in_byte(j); ++t) {
        if (field_at(snp.genotypes[j], t) != 3u || ((phases >> t) & 1u)) continue;
        const int64_t slot = 4 * j + t + 1;
        int code;
        if (snp.xlinked && slots_.male[slot - 1]) {
          code = rng_draws::random_uniform() <= p_ ? 0 : 2;
        } else {
          const double u1 = rng_draws::random_uniform();
          const double u2 = rng_draws::random_uniform();
          code = (u1 <= p_ && u2 <= p_) ? 0 : (u1 > p_ && u2 > p_) ? 2 : 1;
        }
        set_snp_genotype_code(snp.genotypes, slot, code);
      }
    }
  }

  // All-phased data: each male heterozygote becomes 1|1 or 2|2.
  void resolve_male_heterozygotes(SnpColumn& snp) {
    for (int64_t j = 0; j < bytes_; ++j) {
      const unsigned b = snp.genotypes[j];
      if (!slots_.byte_has_male[j] || ((b ^ (b >> 1)) & 0x55u) == 0) continue;
      for (int t = 0; t < slots_in_byte(j); ++t) {
        const int64_t slot = 4 * j + t + 1;
        const unsigned f = field_at(snp.genotypes[j], t);
        if (!slots_.male[slot - 1] || f == 0u || f == 3u) continue;
        set_snp_genotype_code(snp.genotypes, slot, rng_draws::random_uniform() <= p_ ? 0 : 3);
      }
    }
  }

  Branch branch_;
  const SlotTable& slots_;
  int32_t fill_missing_;
  int64_t bytes_;
  int last_byte_slots_;
  double p_ = 0.0;
};

}  // namespace

void recode_snp_genotypes(int32_t fill_missing) {
  const bool subset = cfg.included_snps_defined != 0;
  const int64_t first = subset ? cfg.first_included_snp : 1;
  const int64_t last = subset ? cfg.last_included_snp : cfg.binary_snps;
  const int32_t count = static_cast<int32_t>(std::max<int64_t>(last - first + 1, 0));

  for (int32_t i = 1; i <= cfg.people; ++i) {
    person_type& p = sd.person(i);
    p.x_heterozygous_snps = 0;
    p.missing_snps = p.typed_at_snps != 0 ? 0 : count;
  }
  const Branch branch = cfg.all_unphased != 0 ? Branch::Unphased
                        : cfg.all_phased != 1 ? Branch::Mixed
                                              : Branch::Phased;
  const SlotTable slots = make_slot_table();
  Recoder recoder(branch, slots, fill_missing);
  const int64_t column = sd.snp_bit.size(1);
  const int64_t phase_column = branch == Branch::Mixed ? sd.snp_bit_phase.size(1) : 0;

  for (int64_t k = first; k <= last; ++k) {
    snp_locus_type& locus = sd.snp_locus(k);
    if (locus.excluded != 0) continue;
    SnpColumn snp{sd.snp_bit.data() + (k - first) * column,
                  branch == Branch::Mixed ? sd.snp_bit_phase.data() + (k - first) * phase_column : nullptr,
                  locus.chromosome_type == "X", locus.chromosome_type == "A" || locus.chromosome_type == "Z"};
    recoder.run(snp);
    for (int c = 1; c <= 4; ++c) locus.genotype_count(c) = snp.c[c - 1];
    locus.allele1_frequency = recoder.frequency();
  }
}

}  // namespace parlix::data_readers
