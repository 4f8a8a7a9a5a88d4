/*
 * Checks that compact_snp_slots closes the gaps which dropped persons leave in the packed SNP
 * columns, so that those who remain still read their own genotypes. A slot holds a two-bit code
 * and, in mixed data, a phase bit in a second array; slots follow the order of the typed persons.
 * The larger tests record genotypes per person, clear typed_at_snps through the filters or by
 * hand, compact, and compare a second walk with the record. Under option 24 the persons themselves
 * go too, and what is indexed by person is renumbered.
 */
#include "host/input_data/snp_slot_compaction.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../support/run_files.h"
#include "../support/snp_fixture.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/snp_packing.h"
#include "host/core/structures.h"
#include "host/core/units.h"
#include "input/missing_phenotype_filter.h"
#include "input/snp_filters.h"
#include "../support/option_rules_installed.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::testing_support;
using input_data::compact_snp_slots;

namespace {

// cfg and sd are global, so both are reset before and after a test; a leftover option, phase flag
// or array could steer the next one.
struct SlotCompactionTest : ::testing::Test {
  std::unique_ptr<RunFiles> files;
  void SetUp() override {
    reset_constants();
    reset_shared_data();
    files = std::make_unique<RunFiles>("snp_compaction");
    cfg.verbose = 0;
  }
  void TearDown() override {
    files.reset();
    reset_constants();
    reset_shared_data();
  }
};

bool mixed_data() { return cfg.all_phased != 1 && cfg.all_unphased != 1; }

// The missing counts of the read, per SNP and per person: unphased codes 3.
void count_as_read() {
  for (int32_t i = 1; i <= cfg.people; ++i) sd.person(i).missing_snps = 0;
  for (int32_t k = 1; k <= cfg.binary_snps; ++k) {
    sd.snp_locus(k).genotype_count(4) = 0;
    // In mixed data a code 3 whose phase bit is set is the phased genotype 2|2, not a missing one,
    // so the bit decides whether it counts.
    for (int32_t s = 1; s <= cfg.total_typed_at_snps; ++s)
      if (snp_genotype_code(sd.snp_bit.ptr(1, k), s) == 3 &&
          !(mixed_data() && snp_phase_bit(sd.snp_bit_phase.ptr(1, k), s))) {
        ++sd.snp_locus(k).genotype_count(4);
        ++sd.person(sd.snp_slot_person(s)).missing_snps;
      }
  }
}

// Code and phase bit of every typed person at every SNP, found by the slot walk.
std::map<int32_t, std::string> genotypes_by_walk() {
  // Valid only while flags and slots agree: before any typed_at_snps is cleared, or after the
  // compaction. In between, persons would be paired with the wrong slots.
  std::map<int32_t, std::string> g;
  int64_t slot = 0;
  for (int32_t i = 1; i <= cfg.people; ++i) {
    // Untyped persons use up no slot: with flags 1, 0, 1 person 3 is at slot 2.
    if (sd.person(i).typed_at_snps != 1) continue;
    ++slot;
    std::string s;
    for (int32_t k = 1; k <= cfg.binary_snps; ++k) {
      s += static_cast<char>('0' + snp_genotype_code(sd.snp_bit.ptr(1, k), slot));
      // The extra letter tells 3p, a phased 2|2, from 3u, a missing genotype, and exposes a phase
      // bit that did not move along with its code.
      if (mixed_data()) s += snp_phase_bit(sd.snp_bit_phase.ptr(1, k), slot) ? 'p' : 'u';
    }
    g[i] = s;
  }
  return g;
}

// A single quantitative trait on variable 1; the persons in `without` have no value.
void give_trait_values(const std::string& without) {
  cfg.variables = 1;
  cfg.quantitative_traits = 1;
  sd.quantitative_trait.allocate(1);
  sd.quantitative_trait(1).variable = 1;
  for (int32_t i = 1; i <= cfg.people; ++i) {
    sd.person(i).variable_value.allocate(1);
    // The person number is looked up as a single character, which limits this helper to persons 1
    // to 9.
    sd.person(i).variable_value(1) = without.find(static_cast<char>('0' + i)) == std::string::npos ? 1.5 : cfg.absent;
  }
}

}  // namespace

TEST_F(SlotCompactionTest, KeptPersonsReadTheirOwnGenotypesAfterBothFilters) {
  // Eight persons at five SNPs; person 3 misses four SNPs (success-rate filter), person 6 has no
  // trait value (missing-phenotype filter). Unphased and mixed data.
  std::mt19937 gen(11);
  for (const bool mixed : {false, true}) {
    reset_shared_data();
    cfg.all_unphased = mixed ? 0 : 1;
    make_persons("MFMFMFMF");
    make_snps("AAXAZ");
    std::vector<Bytes> columns, phases;
    for (int k = 1; k <= 5; ++k) {
      std::string codes, bits;
      for (int s = 1; s <= 8; ++s) {
        // Random codes stop at 2, so the only missing genotypes are those placed below and the
        // expected counts are exact.
        codes += static_cast<char>('0' + gen() % 3);
        bits += mixed && gen() % 2 ? '1' : '0';
      }
      // Missing at SNPs 1 to 4 leaves a success rate of 1/5 = 0.2. The phase bit is cleared as
      // well, or the code 3 would be a called genotype in mixed data.
      codes[2] = k <= 4 ? '3' : '0';  // person 3
      bits[2] = '0';
      // Three of five missing leaves 2/5 = 0.4, above the limit of 0.3, so person 6 passes the
      // first filter and is left for the second.
      codes[5] = k % 2 ? '3' : '1';  // person 6 missing at SNPs 1, 3 and 5
      bits[5] = '0';
      columns.push_back(pack_codes(codes, 3));
      phases.push_back(pack_phases(bits));
    }
    set_snp_columns(columns, mixed ? phases : std::vector<Bytes>{});
    // The columns are set directly in memory codes, without the recoding that counts missing
    // genotypes, so the counts are made here.
    count_as_read();
    const std::map<int32_t, std::string> before = genotypes_by_walk();
    // This is 2, from persons 3 and 6, and has to be 0 once both are gone.
    const int32_t c4_before = sd.snp_locus(1).genotype_count(4);
    give_trait_values("6");

    cfg.min_success_rate_per_person = 0.3;  // person 3 has 0.2, person 6 0.4
    int32_t persons = 0, snps = 0, no_trait = 0;
    data_readers::filter_on_success_rates({}, persons, snps);
    data_readers::filter_on_missing_phenotypes(no_trait);
    ASSERT_EQ(persons, 1);
    ASSERT_EQ(no_trait, 1);
    compact_snp_slots();

    EXPECT_EQ(cfg.total_typed_at_snps, 6);
    EXPECT_EQ(sd.snp_bit.size(1), 2);
    const std::map<int32_t, std::string> after = genotypes_by_walk();
    ASSERT_EQ(after.size(), 6u);
    for (const auto& [person, g] : after) EXPECT_EQ(g, before.at(person)) << "person " << person << " mixed " << mixed;
    // SNP 1: persons 3 and 6 were missing there; the count keeps only the kept persons.
    EXPECT_EQ(sd.snp_locus(1).genotype_count(4), c4_before - 2);
    int32_t missing_kept = 0;
    for (const auto& [person, g] : after) missing_kept += g[0] == '3' && (!mixed || g[1] == 'u');
    EXPECT_EQ(sd.snp_locus(1).genotype_count(4), missing_kept);
    // Padding pairs after slot 6 are 0.
    for (int k = 1; k <= 5; ++k) EXPECT_EQ(sd.snp_bit(2, k) & 0xF0, 0) << k;
  }
}

TEST_F(SlotCompactionTest, LongRunsAndScatteredDropsKeepEveryGenotype) {
  // 61 persons at 7 SNPs, mixed data: runs of kept persons of many lengths and offsets.
  std::mt19937 gen(23);
  make_persons(std::string(61, 'F'));
  make_snps("AAAAAAA");
  std::vector<Bytes> columns, phases;
  for (int k = 0; k < 7; ++k) {
    std::string codes, bits;
    for (int s = 0; s < 61; ++s) codes += static_cast<char>('0' + gen() % 4), bits += gen() % 2 ? '1' : '0';
    columns.push_back(pack_codes(codes, 3));
    phases.push_back(pack_phases(bits));
  }
  set_snp_columns(columns, phases);
  const std::map<int32_t, std::string> before = genotypes_by_walk();
  // The kept runs 1, 4-10, 12-18, 23-39, 41-57 and 59-60 move down by 0, 2, 3, 7, 8 and 9 slots.
  // That covers shifts that split bytes as well as the shift by 8, which is exactly two genotype
  // bytes and one phase byte.
  for (int32_t i : {2, 3, 11, 19, 20, 21, 22, 40, 58, 61}) sd.person(i).typed_at_snps = 0;
  compact_snp_slots();
  EXPECT_EQ(cfg.total_typed_at_snps, 51);
  const std::map<int32_t, std::string> after = genotypes_by_walk();
  ASSERT_EQ(after.size(), 51u);
  for (const auto& [person, g] : after) EXPECT_EQ(g, before.at(person)) << person;
  for (int k = 1; k <= 7; ++k) {
    EXPECT_EQ(sd.snp_bit(13, k) >> 6, 0) << k;        // slot 51 ends at bit 5 of byte 13
    EXPECT_EQ(sd.snp_bit_phase(7, k) >> 3, 0) << k;  // and at bit 2 of phase byte 7
  }
}

TEST_F(SlotCompactionTest, NothingMovesWhenNobodyLostASlot) {
  make_persons("MFMFM", "11011");
  make_snps("AA");
  cfg.all_unphased = 1;
  set_snp_columns({pack_codes("0123", 2), pack_codes("3210", 2)});
  // Person 3 never had a slot, so four typed persons match four slots and the array has to stay at
  // this address.
  const uint8_t* data = sd.snp_bit.data();
  compact_snp_slots();
  EXPECT_EQ(sd.snp_bit.data(), data);
  EXPECT_EQ(snp_codes(1), "0123");
  EXPECT_EQ(snp_column(1), pack_codes("0123", 2));  // padding included
  EXPECT_EQ(cfg.total_typed_at_snps, 4);
}

TEST_F(SlotCompactionTest, SizesFollowTheKeptPersons) {
  // Five slots to four (one byte, full) and nine to six (two bytes, half full); mixed data.
  struct Case {
    std::string typed_after;  // typed flags after the filters
    std::string codes, phases, expected_codes, expected_phases;
    // Kept slots divided by 4 and by 8, rounded up: six slots need two genotype bytes and one
    // phase byte.
    int64_t bytes, phase_bytes;
  };
  const std::vector<Case> cases = {
      {"11101", "01231", "10100", "0121", "1010", 1, 1},
      {"101101011", "012301230", "110011001", "023130", "100101", 2, 1},
  };
  for (const Case& c : cases) {
    reset_shared_data();
    make_persons(std::string(c.codes.size(), 'F'));
    make_snps("A");
    set_snp_columns({pack_codes(c.codes, 3)}, {pack_phases(c.phases)});
    for (int32_t i = 1; i <= cfg.people; ++i) sd.person(i).typed_at_snps = c.typed_after[i - 1] == '1';
    compact_snp_slots();
    EXPECT_EQ(sd.snp_bit.size(1), c.bytes) << c.codes;
    EXPECT_EQ(sd.snp_bit_phase.size(1), c.phase_bytes) << c.codes;
    EXPECT_EQ(snp_codes(1), c.expected_codes);
    EXPECT_EQ(snp_phases(1), c.expected_phases);
    EXPECT_EQ(snp_column(1), pack_codes(c.expected_codes, 0)) << "padding pairs are 0";
    // The shift drops the used bits, 4 or 6 here. It suits only slot counts that are not a
    // multiple of 8, since a full byte would be shifted by 0.
    EXPECT_EQ(sd.snp_bit_phase(c.phase_bytes, 1) >> (c.expected_phases.size() % 8), 0) << "padding bits are 0";
  }
}

TEST_F(SlotCompactionTest, OptionTwentyFourRemovesThePersonsWithoutTraitValues) {
  // Pedigree 1: father 1, mother 2, child 3. Pedigree 2: persons 4 and 5, then the co-twins 6 and
  // 7 of person 4 (twin chain 4 -> 6 -> 7 -> -4). Persons 2 and 6 have no trait value.
  cfg.option = 24;
  make_persons("MFMFMFF");
  make_snps("AAA");
  cfg.all_unphased = 1;
  set_snp_columns({pack_codes("0123012"), pack_codes("2103210"), pack_codes("3321100")});
  const std::map<int32_t, std::string> before = genotypes_by_walk();
  give_trait_values("26");
  cfg.pedigrees = 2;
  cfg.males = 3;
  cfg.females = 4;
  sd.pedigree_start = FArray<int32_t, 1>(2);
  sd.pedigree_finish = FArray<int32_t, 1>(2);
  sd.pedigree_twin_finish = FArray<int32_t, 1>(2);
  sd.pedigree_start(1) = 1, sd.pedigree_finish(1) = 3, sd.pedigree_twin_finish(1) = 3;
  // Co-twins are stored behind the other members: 4 and 5 end at pedigree_finish, 6 and 7 reach up
  // to pedigree_twin_finish.
  sd.pedigree_start(2) = 4, sd.pedigree_finish(2) = 5, sd.pedigree_twin_finish(2) = 7;
  sd.pedigree_summary.allocate(2);
  sd.pedigree_summary(1).females = 1, sd.pedigree_summary(1).males = 2;
  sd.pedigree_summary(2).females = 3, sd.pedigree_summary(2).males = 1;
  sd.female_founders.allocate(2);
  sd.female_founders(1) = 1, sd.female_founders(2) = 3;
  for (int32_t i = 1; i <= 7; ++i) sd.person(i).pedigree = i <= 3 ? 1 : 2;
  sd.father.allocate(7), sd.mother.allocate(7), sd.next_twin.allocate(7);
  sd.father(3) = 1, sd.mother(3) = 2;
  sd.next_twin(4) = 6, sd.next_twin(6) = 7, sd.next_twin(7) = -4;
  sd.offspring.allocate(7), sd.mate.allocate(7);
  for (int32_t parent : {1, 2}) {
    sd.offspring(parent).count = 1;
    sd.offspring(parent).list = FArray<int32_t, 1>(1);
    sd.offspring(parent).list(1) = 3;
    sd.mate(parent).count = 1;
    sd.mate(parent).list = FArray<int32_t, 1>(1);
    sd.mate(parent).list(1) = 3 - parent;
  }
  sd.perm_people.allocate(7), sd.perm_proband.allocate(7);
  // The negative sign marks the first person of each pedigree, 1 and 4.
  for (int32_t i = 1; i <= 7; ++i) sd.perm_people(i) = i, sd.perm_proband(i) = i == 1 || i == 4 ? -i : i;
  sd.keychain.allocate(2);
  // The arrays are indexed by person number, while the keys in them count from 1 within the
  // pedigree.
  sd.keychain(1).individual_key.allocate(Bounds(1, 3));
  sd.keychain(2).individual_key.allocate(Bounds(4, 7));
  for (int32_t i = 1; i <= 7; ++i) sd.keychain(i <= 3 ? 1 : 2).individual_key(i) = i <= 3 ? 4 - i : i - 3;  // ped 1 reversed
  sd.family.allocate(1);
  sd.family(1).father = 1, sd.family(1).mother = 2, sd.family(1).child_count = 1;
  sd.family(1).child = FArray<int32_t, 1>(1);
  sd.family(1).child(1) = 3;
  sd.genotype.allocate(2, 7, 1);
  for (int32_t i = 1; i <= 7; ++i) sd.genotype(1, i, 1) = i, sd.genotype(2, i, 1) = i + 10;
  // Element 0 belongs to no person and has to survive unchanged. The others are ten times the old
  // number, so an entry shows which person it came from.
  sd.new_order.allocate(Bounds(0, 7));
  for (int32_t i = 0; i <= 7; ++i) sd.new_order(i) = i == 0 ? 7 : 10 * i;

  int32_t no_trait = 0;
  data_readers::filter_on_missing_phenotypes(no_trait);
  ASSERT_EQ(no_trait, 2);
  compact_snp_slots();

  // Old persons 1, 3, 4, 5, 7 are now 1..5.
  EXPECT_EQ(cfg.people, 5);
  EXPECT_EQ(cfg.total_typed_at_snps, 5);
  // Maps new numbers to old ones; the leading 0 only makes the index start at 1.
  const std::vector<int32_t> old_number = {0, 1, 3, 4, 5, 7};
  for (int32_t i = 1; i <= 5; ++i) {
    EXPECT_EQ(sd.person(i).name, "ID" + std::to_string(old_number[i]));
    EXPECT_EQ(sd.person(i).typed_at_snps, 1);
    EXPECT_EQ(sd.genotype(2, i, 1), old_number[i] + 10);
    EXPECT_EQ(sd.new_order(i), 10 * old_number[i]);
  }
  const std::map<int32_t, std::string> after = genotypes_by_walk();
  for (int32_t i = 1; i <= 5; ++i) EXPECT_EQ(after.at(i), before.at(old_number[i])) << i;
  EXPECT_EQ(sd.new_order(0), 7);
  // Old child 3 is now person 2. The link to father 1 stays, while the one to the removed mother
  // becomes 0.
  EXPECT_EQ(sd.father(2), 1);
  EXPECT_EQ(sd.mother(2), 0);
  EXPECT_EQ(sd.offspring(1).count, 1);
  EXPECT_EQ(sd.offspring(1).list(1), 2);
  // The only mate was person 2, so the list ends up empty.
  EXPECT_EQ(sd.mate(1).count, 0);
  EXPECT_EQ(sd.family(1).mother, 0);
  EXPECT_EQ(sd.family(1).child(1), 2);
  // Without person 6 the chain runs from old 4 straight to old 7, now 3 and 5. The last link holds
  // the first twin's number negated, so -4 becomes -3.
  EXPECT_EQ((std::vector<int32_t>{sd.next_twin(1), sd.next_twin(2), sd.next_twin(3), sd.next_twin(4), sd.next_twin(5)}),
            (std::vector<int32_t>{0, 0, 5, 0, -3}));
  EXPECT_EQ((std::vector<int32_t>{sd.pedigree_start(1), sd.pedigree_finish(1), sd.pedigree_twin_finish(1)}),
            (std::vector<int32_t>{1, 2, 2}));
  // Old 4 and 5 become 3 and 4, and the remaining co-twin 7 becomes 5.
  EXPECT_EQ((std::vector<int32_t>{sd.pedigree_start(2), sd.pedigree_finish(2), sd.pedigree_twin_finish(2)}),
            (std::vector<int32_t>{3, 4, 5}));
  EXPECT_EQ(sd.perm_proband.size(), 5);
  EXPECT_EQ((std::vector<int32_t>(sd.perm_proband.begin(), sd.perm_proband.end())),
            (std::vector<int32_t>{-1, 2, -3, 4, 5}));
  // Pedigree 1 keys were 3, 2, 1 (names in reverse): the kept persons 3 and 1 are now 2 and 1.
  EXPECT_EQ(sd.keychain(1).individual_key.lbound(1), 1);
  EXPECT_EQ((std::vector<int32_t>(sd.keychain(1).individual_key.begin(), sd.keychain(1).individual_key.end())),
            (std::vector<int32_t>{2, 1}));
  EXPECT_EQ(sd.keychain(2).individual_key.lbound(1), 3);
  // Persons 4 to 7 had keys 1 to 4. Key 3 leaves with person 6, and key 4 closes up to 3.
  EXPECT_EQ((std::vector<int32_t>(sd.keychain(2).individual_key.begin(), sd.keychain(2).individual_key.end())),
            (std::vector<int32_t>{1, 2, 3}));
  // Persons 2 and 6 are both female, so the total falls from 4 to 2, by one in each pedigree.
  EXPECT_EQ(cfg.females, 2);
  EXPECT_EQ(sd.pedigree_summary(1).females, 0);
  EXPECT_EQ(sd.pedigree_summary(2).females, 2);
  EXPECT_EQ(sd.female_founders(1), 0);
  EXPECT_EQ(sd.female_founders(2), 2);
}

// Here only the slot goes: person 2 stays in the list, so people remains 3 while the column
// shrinks to two slots.
TEST_F(SlotCompactionTest, OtherOptionsKeepTheirPersonLists) {
  cfg.option = 29;
  make_persons("MFM");
  make_snps("A");
  cfg.all_unphased = 1;
  set_snp_columns({pack_codes("012")});
  sd.person(2).typed_at_snps = 0;
  compact_snp_slots();
  EXPECT_EQ(cfg.people, 3);
  EXPECT_EQ(cfg.total_typed_at_snps, 2);
  EXPECT_EQ(snp_codes(1), "02");
}
