/*
 * Checks two in-place conversions of packed SNP genotypes: phased codes to unphased ones, and the
 * SNP-by-SNP columns to a person-by-person copy. Each test sets up persons, then SNPs, then the
 * packed columns in the shared data, calls the conversion, and reads codes back slot by slot.
 * Small cases compare with bytes worked by hand; the last one compares larger random sets with the
 * column readers.
 */
#include "input/snp_conversions.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "../support/snp_fixture.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/snp_packing.h"
#include "host/core/structures.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::testing_support;
using data_readers::convert_to_unphased_snps;
using data_readers::create_snp_minor_array;

namespace {

// The shared data and constants outlive a test, so both are reset before and after each one.
// `error` starts at -1 so that a 0 afterwards must come from the conversion.
struct SnpConversionTest : ::testing::Test {
  int32_t error = -1;
  void SetUp() override {
    reset_constants();
    reset_shared_data();
  }
  void TearDown() override {
    reset_constants();
    reset_shared_data();
  }
};

// Random code texts of n slots for each of `snps` SNPs.
std::vector<std::string> random_codes(int n, int snps, std::mt19937& gen, const char* alphabet = "0123") {
  std::vector<std::string> texts;
  for (int k = 0; k < snps; ++k) {
    std::string t;
    for (int s = 0; s < n; ++s) t += alphabet[gen() % std::char_traits<char>::length(alphabet)];
    texts.push_back(t);
  }
  return texts;
}

}  // namespace

TEST_F(SnpConversionTest, PhasedCodesBecomeUnphasedOnce) {
  make_persons("FFFFF");
  make_snps("A");
  cfg.all_phased = 1;
  set_snp_columns({pack_codes("01233", 3)});  // padding pairs (1, 1)
  convert_to_unphased_snps(error);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(snp_codes(1), "01122");
  // Slot 5 is the lowest pair of byte 2, so 0xFC masks the three pairs after it.
  EXPECT_EQ(sd.snp_bit(2, 1) & 0xFC, 0xFC);  // the padding pairs keep their bits
  EXPECT_EQ(cfg.all_unphased, 1);
  EXPECT_EQ(cfg.all_phased, 0);
  // The flags set by the first call must stop a second recoding, which would turn 2 into 1 again
  // and give 01111.
  convert_to_unphased_snps(error);
  EXPECT_EQ(snp_codes(1), "01122");
}

TEST_F(SnpConversionTest, MixedDataConvertOnlyPhasedSlots) {
  make_persons("FFFFFFFF");
  make_snps("AA");
  set_snp_columns({pack_codes("33221100"), pack_codes("01230123")},
                  {pack_phases("10101010"), pack_phases("11110000")});
  convert_to_unphased_snps(error);
  EXPECT_EQ(snp_codes(1), "23121100");  // phased 3 -> 2, 2 -> 1; unphased codes stay
  // Slots 1 to 4 are phased, so 0123 becomes 0112; slots 5 to 8 are not and keep 0123.
  EXPECT_EQ(snp_codes(2), "01120123");
  EXPECT_EQ(snp_phases(1), "10101010");
  EXPECT_EQ(cfg.all_unphased, 1);
}

TEST_F(SnpConversionTest, PersonMajorCopyOfTwoSlotsAndTwoSnps) {
  make_persons("MF");
  make_snps("AA");
  cfg.all_unphased = 1;
  set_snp_columns({{0x06}, {0x03}});
  create_snp_minor_array(error);
  EXPECT_EQ(error, 0);
  ASSERT_EQ(sd.snp_bit_minor.size(1), 1);
  ASSERT_EQ(sd.snp_bit_minor.size(2), 2);
  // Slot 1 has pair 10 in SNP 1 (0x06) and 11 in SNP 2 (0x03); with SNP 1 lowest that is 1110, or
  // 0x0E. Slot 2 has 01 and 00, giving 0x01.
  EXPECT_EQ(sd.snp_bit_minor(1, 1), 0x0E);
  EXPECT_EQ(sd.snp_bit_minor(1, 2), 0x01);
  EXPECT_FALSE(sd.snp_bit_minor_phase.allocated());
}

TEST_F(SnpConversionTest, PersonMajorCopiesAgreeWithTheSlotReadersAndClearTheTail) {
  // Sizes around the 4 x 4 and 8 x 8 blocks and the tiles, mixed and phased data, whole sets
  // and subsets; every code and phase bit is compared with the one read from the SNP columns.
  struct Case {
    int persons, snps, first, last;
    bool mixed;
  };
  const std::vector<Case> cases = {{2, 5, 1, 5, true},    {5, 5, 1, 5, false},   {37, 23, 1, 23, true},
                                   {37, 23, 5, 17, true}, {300, 270, 1, 270, true}, {9, 260, 100, 259, false}};
  // One generator serves all cases in turn, so adding or reordering a case changes the data of
  // those after it.
  std::mt19937 gen(5);
  for (const Case& c : cases) {
    reset_constants();
    reset_shared_data();
    make_persons(std::string(static_cast<std::size_t>(c.persons), 'F'));
    make_snps(std::string(static_cast<std::size_t>(c.snps), 'A'));
    if (!c.mixed) cfg.all_phased = 1;
    cfg.included_snps_defined = 1;
    cfg.first_included_snp = c.first;
    cfg.last_included_snp = c.last;
    const int read = c.last - c.first + 1;
    std::vector<Bytes> columns, phases;
    for (const std::string& t : random_codes(c.persons, read, gen)) columns.push_back(pack_codes(t, gen() & 3));
    if (c.mixed)
      for (const std::string& t : random_codes(c.persons, read, gen, "01")) phases.push_back(pack_phases(t));
    set_snp_columns(columns, phases, c.first);
    // Random phase bytes after the last slot must not reach the copy.
    if (c.mixed)
      for (int64_t k = c.first; k <= c.last; ++k)
        sd.snp_bit_phase(sd.snp_bit_phase.size(1), k) |= static_cast<uint8_t>(0xFF << (1 + (c.persons - 1) % 8));
    // With 37 persons the shift above is 5, so 0xE0 sets only the bits past slot 37.
    create_snp_minor_array(error);
    ASSERT_EQ(error, 0);
    ASSERT_EQ(sd.snp_bit_minor_phase.allocated(), c.mixed);
    const std::string what = std::to_string(c.persons) + "x" + std::to_string(c.snps) + " " + std::to_string(c.first);
    for (int s = 1; s <= c.persons; ++s) {
      const uint8_t* minor = sd.snp_bit_minor.ptr(1, s);
      for (int k = 1; k <= c.snps; ++k) {
        const bool inside = k >= c.first && k <= c.last;
        // The copy spans all SNPs, but columns are held only for the range read; those outside
        // must not be dereferenced and are expected as code 3, phase 0.
        const int expected = inside ? snp_genotype_code(sd.snp_bit.ptr(1, k), s) : 3;
        ASSERT_EQ(snp_genotype_code(minor, k), expected) << what << " slot " << s << " SNP " << k;
        if (c.mixed) {
          const bool phase = inside && snp_phase_bit(sd.snp_bit_phase.ptr(1, k), s);
          ASSERT_EQ(snp_phase_bit(sd.snp_bit_minor_phase.ptr(1, s), k), phase) << what << " slot " << s << " SNP " << k;
        }
      }
      // The bits after the last SNP are 0.
      const int64_t b = sd.snp_bit_minor.size(1);
      // With 23 SNPs, b is 6 and the last byte holds 3 codes, so a shift by 6 leaves just the
      // unused pair.
      EXPECT_EQ(minor[b - 1] >> (2 * (c.snps - 4 * (b - 1))) & 0xFF, 0) << what;
      if (c.mixed) {
        const int64_t p = sd.snp_bit_minor_phase.size(1);
        EXPECT_EQ(sd.snp_bit_minor_phase(p, s) >> (c.snps - 8 * (p - 1)) & 0xFF, 0) << what;
      }
    }
  }
}
