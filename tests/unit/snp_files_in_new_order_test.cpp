/*
 * Checks that SNP genotypes are written in a new order of persons to a definition text, a packed
 * data file and, for mixed data, a file of phase bits. build makes six persons, one of them
 * untyped, and three SNPs, and clears new_order. A test then gives persons their positions and
 * puts the number of positions in element 0, after which write opens the units, runs the writer
 * and closes them. The files are read back as bytes, and block_codes turns data blocks into memory
 * codes again.
 */
#include "host/input_data/snp_files_in_new_order.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../support/run_files.h"
#include "../support/snp_fixture.h"
#include "../support/study_builder.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/snp_packing.h"
#include "host/core/structures.h"
#include "host/core/units.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::testing_support;
using input_data::write_snp_data_with_new_order;

namespace {

struct NewOrderSnpFiles : ::testing::Test {
  // The test's own name in the path keeps the files of different tests apart.
  std::string stem = ::testing::TempDir() + "new_order_" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::unique_ptr<RunFiles> files;

  void SetUp() override {
    reset_constants();
    reset_shared_data();
    files = std::make_unique<RunFiles>("new_order_snps");
    cfg.verbose = 0;
  }
  void TearDown() override {
    for (int unit : {new_snp_def_unit, new_snp_data_unit, new_snp_phase_unit})
      if (io::is_open(unit)) io::close(unit);
    for (const char* ext : {".def", ".bed", ".phase"}) std::remove((stem + ext).c_str());
    files.reset();
    reset_constants();
    reset_shared_data();
  }
  // Persons 1..6, person 3 not typed; SNP k's codes per typed slot (persons 1, 2, 4, 5, 6).
  void build(bool mixed) {
    // The codes go by typed slot and not by person: person 3 has none, so persons 4, 5 and 6 hold
    // slots 3, 4 and 5.
    build_study({.persons = unrelated("MFMFMF"), .snps = {"01232", "21013", "30120"}, .typed = "110111"});
    cfg.first_included_snp = 1;
    cfg.last_included_snp = 3;
    if (mixed) {
      cfg.all_unphased = 0;
      set_snp_columns({pack_codes("01232"), pack_codes("21013"), pack_codes("30120")},
                      {pack_phases("10000"), pack_phases("01001"), pack_phases("00000")});
    }
    // The bounds start at 0 because element 0 holds the number of positions. A person left at 0 is
    // not written.
    sd.new_order.allocate(Bounds(0, cfg.people));
    sd.new_order.fill(0);
  }
  int32_t write(bool mixed) {
    io::open(new_snp_def_unit, stem + ".def", io::Status::Replace);
    io::open(new_snp_data_unit, stem + ".bed", io::Status::Replace, io::Access::Stream, io::Form::Unformatted);
    if (mixed)
      io::open(new_snp_phase_unit, stem + ".phase", io::Status::Replace, io::Access::Stream, io::Form::Unformatted);
    int32_t error = -1;
    write_snp_data_with_new_order(error);
    // Closing comes before file() reads, so that all bytes are on disk; the phase unit is open for
    // mixed data only.
    for (int unit : {new_snp_def_unit, new_snp_data_unit, new_snp_phase_unit})
      if (io::is_open(unit)) io::close(unit);
    return error;
  }
  Bytes file(const char* ext) const {
    std::ifstream in(stem + ext, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
};

// The memory codes of the n slots of SNP block k (0-based) of a written unphased data file.
std::string block_codes(const Bytes& data, int64_t k, int64_t n) {
  // A block starts after the 3 header bytes and the k blocks before it, and slot s is pair s % 4
  // of byte s / 4.
  const int64_t b = snp_column_bytes(n);
  std::string codes;
  for (int64_t s = 0; s < n; ++s) {
    // File codes differ from memory codes, so the whole byte is exchanged first and then split
    // into its four codes.
    const uint8_t byte = unphased_pair_exchange[data.at(static_cast<std::size_t>(3 + k * b + s / 4))];
    codes += static_cast<char>('0' + snp_byte_codes[byte][static_cast<std::size_t>(s % 4)]);
  }
  return codes;
}

TEST_F(NewOrderSnpFiles, SlotsFollowTheNumbersOfTheWrittenPersons) {
  build(false);
  // Persons 6, 1, 4 written in that order; 2 and 5 not written, 3 marked as lacking genotypes.
  sd.new_order(6) = 1;
  sd.new_order(1) = 2;
  sd.new_order(4) = 3;
  sd.new_order(3) = -1;
  sd.new_order(0) = 3;
  ASSERT_EQ(write(false), 0);
  const Bytes data = file(".bed");
  ASSERT_EQ(data.size(), 3u + 3u * static_cast<std::size_t>(snp_column_bytes(3)));
  EXPECT_EQ(Bytes(data.begin(), data.begin() + 3), unphased_header);
  // Slots of persons 6, 1, 4 are 5, 1, 3 of the data in memory.
  EXPECT_EQ(block_codes(data, 0, 3), "202");
  // Slots 5, 1 and 3 of 21013 hold 3, 2 and 0.
  EXPECT_EQ(block_codes(data, 1, 3), "320");
  EXPECT_EQ(block_codes(data, 2, 3), "031");
  const std::string def = slurp(stem + ".def");
  EXPECT_NE(def.find("3  = NUMBER OF SNPS LISTED HERE."), std::string::npos);
  EXPECT_NE(def.find("SNP3"), std::string::npos);
}

TEST_F(NewOrderSnpFiles, APersonWrittenTwiceHoldsBothPositions) {
  build(false);
  sd.new_order(2) = 3;
  sd.new_order(5) = 2;
  sd.new_order(0) = 3;
  // new_order has room for one position per person and here keeps 3 for person 2. The list by
  // position, 2, 5, 2, is what tells the writer that person 2 also stands at position 1.
  sd.new_order_person.allocate(3);
  sd.new_order_person(1) = 2;
  sd.new_order_person(2) = 5;
  sd.new_order_person(3) = 2;
  ASSERT_EQ(write(false), 0);
  // Persons 2, 5, 2 are slots 2, 4, 2, which hold 1, 3, 1 in 01232.
  EXPECT_EQ(block_codes(file(".bed"), 0, 3), "131");
}

TEST_F(NewOrderSnpFiles, MixedDataCarryTheirPhaseBitsAlong) {
  build(true);
  // Person 5 is slot 4 and person 2 slot 2. Only slot 2 of SNP 2 has its phase bit set; it moves
  // to position 2, which is bit 1 of the byte, hence 0x02.
  sd.new_order(5) = 1;
  sd.new_order(2) = 2;
  sd.new_order(0) = 2;
  ASSERT_EQ(write(true), 0);
  const Bytes data = file(".bed");
  EXPECT_EQ(Bytes(data.begin(), data.begin() + 3), mixed_header);
  // Slots 4 and 2: phase bits per SNP 0 0 / 0 1 / 0 0.
  EXPECT_EQ(file(".phase"), (Bytes{0x00, 0x02, 0x00}));
}

TEST_F(NewOrderSnpFiles, PositionsWithoutATypedPersonFail) {
  // The unary plus turns each lambda into a plain function pointer; without it the three would
  // have different types and could not share one list.
  const auto cases = {
      +[] { sd.new_order(1) = 1; sd.new_order(0) = 2; },                        // position 2 has nobody
      +[] { sd.new_order(1) = 1; sd.new_order(2) = 1; sd.new_order(0) = 2; },  // two persons at 1
      +[] { sd.new_order(3) = 1; sd.new_order(0) = 1; },                        // person 3 has no slot
  };
  for (auto set : cases) {
    // build fills new_order with zeros, so no position of the case before is left over.
    build(false);
    set();
    EXPECT_EQ(write(false), 1);
  }
}

}  // namespace
