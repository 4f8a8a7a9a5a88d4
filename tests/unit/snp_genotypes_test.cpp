// Genotype values unpacked from the SNP-major and person-major packed arrays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/snp_fixture.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "input/snp_conversions.h"
#include "input/snp_genotypes.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::analysis_support;
using namespace parlix::testing_support;

namespace {

struct SnpGenotypesTest : ::testing::Test {
  void SetUp() override {
    reset_constants();
    reset_shared_data();
  }
  void TearDown() override {
    reset_constants();
    reset_shared_data();
  }
};

enum class Data { unphased, phased, mixed };

void set_phase_flags(Data data) {
  cfg.all_unphased = data == Data::unphased ? 1 : 0;
  cfg.all_phased = data == Data::phased ? 1 : 0;
}

}  // namespace

TEST_F(SnpGenotypesTest, BothDirectionsOverUnphasedPhasedAndMixedData) {
  // Six persons, person 3 without a slot: five slots per SNP, two SNPs.
  struct Case {
    const char* name;
    Data data;
    std::vector<std::string> codes;   // slot codes per SNP
    std::vector<std::string> phases;  // phase bits per SNP (mixed data only)
    std::vector<std::vector<int32_t>> expected;  // per SNP, per person
  };
  const std::vector<Case> cases{
      {"unphased", Data::unphased, {"01233", "32100"}, {}, {{0, 1, 3, 2, 3, 3}, {3, 2, 3, 1, 0, 0}}},
      // Phased 1|2 and 2|1 come back as -1 and -2; 2|2 as 2, never as missing.
      {"phased", Data::phased, {"01233", "32100"}, {}, {{0, -1, 3, -2, 2, 2}, {2, -2, 3, -1, 0, 0}}},
      // Each slot by its phase bit: code 1 gives -1 when phased and 1 when not; code 3 gives 2 or
      // missing.
      {"mixed", Data::mixed, {"11331", "22003"}, {"10101", "01100"}, {{-1, 1, 3, 2, 3, -1}, {2, -2, 3, 0, 0, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset_shared_data();
    make_persons("MFMFMF", "110111");
    make_snps("AA");
    set_phase_flags(c.data);
    std::vector<Bytes> columns, phases;
    for (const std::string& t : c.codes) columns.push_back(pack_codes(t));
    for (const std::string& t : c.phases) phases.push_back(pack_phases(t));
    set_snp_columns(columns, phases);
    int32_t error = 1;
    data_readers::create_snp_minor_array(error);
    ASSERT_EQ(error, 0);

    std::vector<int32_t> g(6, -9);
    for (int32_t k = 1; k <= 2; ++k) {
      fetch_snp_genotypes(k, g);
      EXPECT_EQ(g, c.expected[static_cast<std::size_t>(k - 1)]) << "SNP " << k;
    }
    std::vector<int32_t> by_person(2, -9);
    for (int32_t i = 1; i <= 6; ++i) {
      fetch_snp_genotypes_by_person(i, by_person);
      const std::vector<int32_t> expected{c.expected[0][static_cast<std::size_t>(i - 1)],
                                          c.expected[1][static_cast<std::size_t>(i - 1)]};
      EXPECT_EQ(by_person, expected) << "person " << i;
    }
  }
}

TEST_F(SnpGenotypesTest, PersonMajorColumnIsTheSlotAndSnp5SitsInByte2) {
  // Persons 1 and 2 untyped, 3 and 4 typed: person 3 reads column 1. Five SNPs: SNP 5 lies in
  // bits 0 and 1 of byte 2 (the lower bit carrying weight 2).
  make_persons("MFMF", "0011");
  cfg.binary_snps = 5;
  cfg.all_unphased = 1;
  sd.snp_bit_minor.allocate(2, 2);
  sd.snp_bit_minor(1, 1) = 0b00'01'11'10;  // SNPs 1-4: codes 1, 3, 2, 0
  sd.snp_bit_minor(2, 1) = 0b00'00'00'01;  // SNP 5: code 2 (lower bit set)
  sd.snp_bit_minor(1, 2) = 0;              // person 4: all 0
  sd.snp_bit_minor(2, 2) = 0b00'00'00'10;  // SNP 5: code 1
  std::vector<int32_t> g(5, -9);
  fetch_snp_genotypes_by_person(3, g);
  EXPECT_EQ(g, (std::vector<int32_t>{1, 3, 2, 0, 2}));
  fetch_snp_genotypes_by_person(4, g);
  EXPECT_EQ(g, (std::vector<int32_t>{0, 0, 0, 0, 1}));
  fetch_snp_genotypes_by_person(2, g);
  EXPECT_EQ(g, (std::vector<int32_t>{3, 3, 3, 3, 3}));
}
