#include "input/snp_binary_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <algorithm>
#include <array>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../support/option_rules_installed.h"
#include "../support/snp_file_read.h"
#include "../support/snp_fixture.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/snp_packing.h"
#include "host/core/structures.h"
#include "host/core/units.h"
#include "input/snp_recoding.h"
#include "probability/rng_draws.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::testing_support;
using data_readers::read_snp_binary_data;

namespace {

struct SnpReaderTest : SnpFileReadTest {
  // Blocks of SNPs 1..snps told apart by their bytes: SNP k's block is {k, 100 + k, ...}.
  static Bytes numbered_blocks(int snps, int block_bytes) {
    Bytes b;
    for (int k = 1; k <= snps; ++k)
      for (int j = 0; j < block_bytes; ++j) b.push_back(static_cast<uint8_t>(k + 100 * j));
    return b;
  }
};

// Clears the bits after the last of n slots in every column of random file bytes, as a file
// written for n persons holds them.
void clear_padding(Bytes& columns, int64_t column_bytes, int64_t n, int bits_per_slot) {
  const int64_t used = bits_per_slot * n % 8;
  if (used == 0) return;
  for (std::size_t end = static_cast<std::size_t>(column_bytes); end <= columns.size(); end += column_bytes)
    columns[end - 1] = static_cast<uint8_t>(columns[end - 1] & ((1u << used) - 1u));
}

std::string lines(std::initializer_list<std::string> texts) {
  std::string s = "\n";
  for (const std::string& t : texts) s += t + "\n";
  return s;
}

// The lines after the totals of a file whose size does not fit: the persons the file must hold
// (every person, by default) and the persons its size holds against the N typed.
const std::string every_person = " THE FILE HOLDS EVERY PERSON OF THE PEDIGREE FILE, IN ITS ORDER.\n";
std::string uneven(int bytes, const std::string& header, int snps, int typed) {
  return every_person + " ITS " + std::to_string(bytes) + " BYTES ARE NOT " + header + std::to_string(snps) +
         " SNPS OF EQUAL SIZE; " + std::to_string(typed) + " PERSONS ARE TYPED AT THE SNPS.\n";
}

}  // namespace

TEST_F(SnpReaderTest, FileSizesAndOpenFailuresGiveTheirStatusesAndMessages) {
  // N = 5 persons (B = 2) and 10 SNPs: a complete file holds 3 + 10 x 2 = 23 bytes.
  const std::string data_head = " *** ERROR *** THE SNP DATA FILE " + data_path;
  const std::string reading_head = " *** ERROR *** READING FROM THE SNP DATA FILE " + data_path;
  const std::string totals = " TOTAL SNPS:         10\n TOTAL INDIVIDUALS:     5\n THUS, TOTAL BYTES:           23\n";
  struct Case {
    int bytes;  // -1: no file
    int32_t status;
    std::string text;
  };
  const std::vector<Case> cases = {
      {23, 0, ""},
      {22, -1,
       lines({reading_head, " FAILED. IT SEEMS TO NOT CONTAIN ALL THE DATA IT SHOULD CONTAIN:"}) + totals +
           uneven(22, "3 HEADER BYTES AND ", 10, 5)},
      {24, -1,
       lines({data_head, " SEEMS TO CONTAIN TOO MUCH DATA. IT SHOULD CONTAIN:"}) + totals +
           uneven(24, "3 HEADER BYTES AND ", 10, 5)},
      // A file made for at most four persons a SNP.
      {13, -1,
       lines({reading_head, " FAILED. IT SEEMS TO NOT CONTAIN ALL THE DATA IT SHOULD CONTAIN:"}) + totals + every_person +
           " ITS 13 BYTES HOLD 10 SNPS OF 1 TO 4 PERSONS; 5 PERSONS ARE TYPED AT THE SNPS.\n"},
      {0, -2, lines({data_head, " COULD NOT BE READ FROM. IT MAY BE EMPTY."})},
      {2, -2, lines({data_head, " COULD NOT BE READ FROM. IT MAY BE EMPTY."})},
      {-1, -3, lines({data_head, " COULD NOT BE OPENED. IT MAY NOT EXIST."})},
  };
  for (const Case& c : cases) {
    reset_shared_data();
    cfg.all_unphased = 0;
    make_persons("MFMFM");
    make_snps("AAAAAAAAAA");
    Bytes file = concat({unphased_header, Bytes(20, 0)});
    file.resize(static_cast<std::size_t>(std::max(c.bytes, 0)));
    std::remove(data_path.c_str());
    if (c.bytes >= 0) write_file(data_path, file);
    read();
    EXPECT_EQ(data_status, c.status) << c.bytes;
    EXPECT_EQ(phase_status, 0) << c.bytes;
    EXPECT_EQ(output(), c.text) << c.bytes;
    EXPECT_EQ(sd.run_status.stop_program, 0);
    io::close(snp_data_unit);
  }
}

TEST_F(SnpReaderTest, HeadersDecideTheCodingOrAreRefused) {
  const std::string data_head = " *** ERROR *** THE SNP DATA FILE " + data_path;
  const std::string header_text = lines({data_head, " APPEARS, FROM THE HEADER BYTES, NOT TO BE FORMATTED CORRECTLY."});
  struct Case {
    Bytes header;
    std::string phase_file;
    int32_t data_status, phase_status, all_unphased, all_phased;
    std::string text;
  };
  const std::string missing_phase = dir + "no_such_phase_file";
  const std::vector<Case> cases = {
      {{0x6C, 0x1B, 0x01}, "", 0, 0, 1, 0, ""},
      {{0x49, 0x50, 0x03}, "", 0, 0, 0, 1, ""},
      {{0x6C, 0x1B, 0x00}, "", -2, 0, 0, 0,
       lines({data_head, " APPEARS TO BE IN INDIVIDUAL-MAJOR ORDER.", " CURRENTLY, ONLY SNP-MAJOR ORDER IS SUPPORTED."})},
      {{0x6C, 0x1B, 0x02}, "", -2, 0, 0, 0, header_text},
      {{0x49, 0x50, 0x04}, "", -2, 0, 0, 0, header_text},
      {{0x1B, 0x6C, 0x01}, "", -2, 0, 0, 0, header_text},
      {{0x49, 0x50, 0x05}, "", 0, -3, 0, 0,
       lines({data_head, " INDICATES IT HAS A MIXTURE OF PHASED AND UNPHASED GENOTYPES.",
              " IN THIS CASE A SNP_PHASE_FILE MUST BE PROVIDED THAT IS", " COORDINATED WITH THE SNP DATA FILE."})},
      {{0x49, 0x50, 0x07}, missing_phase, 0, -3, 0, 0,
       lines({" *** ERROR *** THE SNP PHASE FILE " + missing_phase, " DOES NOT EXIST OR IS EMPTY."})},
  };
  for (const Case& c : cases) {
    reset_shared_data();
    cfg.all_unphased = 0;
    cfg.all_phased = 0;
    cfg.snp_phase_file = c.phase_file;
    make_persons("FFFF");
    make_snps("AA");
    write_file(data_path, concat({c.header, Bytes(2, 0)}));
    read();
    const std::string what = std::to_string(c.header[0]) + " " + std::to_string(c.header[2]);
    EXPECT_EQ(data_status, c.data_status) << what;
    EXPECT_EQ(phase_status, c.phase_status) << what;
    EXPECT_EQ(cfg.all_unphased, c.all_unphased) << what;
    EXPECT_EQ(cfg.all_phased, c.all_phased) << what;
    EXPECT_EQ(output(), c.text) << what;
    io::close(snp_data_unit);
  }
}

TEST_F(SnpReaderTest, SubsetsReadTheirBlocksAndTheWholeFileIsCheckedWhateverTheRange) {
  // 100 SNPs, N = 8 (B = 2, P = 1). Every SNP is excluded, so its bytes stay exactly as read.
  const Bytes blocks = numbered_blocks(100, 2);
  const std::string data_head = " *** ERROR *** THE SNP DATA FILE " + data_path;
  const std::string totals = " TOTAL SNPS:        100\n TOTAL INDIVIDUALS:     8\n THUS, TOTAL BYTES:          203\n";
  const std::string too_much = lines({data_head, " SEEMS TO CONTAIN TOO MUCH DATA. IT SHOULD CONTAIN:"}) + totals;
  const std::string too_little =
      lines({" *** ERROR *** READING FROM THE SNP DATA FILE " + data_path,
             " FAILED. IT SEEMS TO NOT CONTAIN ALL THE DATA IT SHOULD CONTAIN:"}) +
      totals;
  struct Case {
    int32_t first, last;
    int extra_bytes;  // added to (or, negative, cut from) the complete file
    int32_t status;
    std::string text;
  };
  const std::vector<Case> cases = {
      {11, 20, 0, 0, ""},
      {91, 100, 0, 0, ""},
      {11, 20, 1, -1, too_much + uneven(204, "3 HEADER BYTES AND ", 100, 8)},
      {11, 20, 7, -1, too_much + uneven(210, "3 HEADER BYTES AND ", 100, 8)},
      {11, 20, -1, -1, too_little + uneven(202, "3 HEADER BYTES AND ", 100, 8)},
      {91, 100, 1, -1, too_much + uneven(204, "3 HEADER BYTES AND ", 100, 8)},
      {1, 100, 1, -1, too_much + uneven(204, "3 HEADER BYTES AND ", 100, 8)},
      {91, 100, -1, -1, too_little + uneven(202, "3 HEADER BYTES AND ", 100, 8)},
  };
  for (const Case& c : cases) {
    reset_shared_data();
    cfg.all_unphased = 0;
    make_persons("MFMFMFMF");
    make_snps(std::string(100, 'A'));
    for (auto& s : sd.snp_locus) s.excluded = 1;
    cfg.included_snps_defined = 1;
    cfg.first_included_snp = c.first;
    cfg.last_included_snp = c.last;
    Bytes file = concat({unphased_header, blocks});
    file.resize(file.size() + c.extra_bytes, 0xAA);
    write_file(data_path, file);
    read();
    const std::string what = std::to_string(c.first) + "-" + std::to_string(c.last) + " " + std::to_string(c.extra_bytes);
    EXPECT_EQ(data_status, c.status) << what;
    EXPECT_EQ(output(), c.text) << what;
    if (c.status == 0) {
      EXPECT_EQ(sd.snp_bit.lbound(2), c.first);
      EXPECT_EQ(sd.snp_bit.ubound(2), c.last);
      for (int32_t k = c.first; k <= c.last; ++k)
        EXPECT_EQ(snp_column(k), (Bytes{static_cast<uint8_t>(k), static_cast<uint8_t>(k + 100)})) << what << " " << k;
    }
    io::close(snp_data_unit);
  }
}

TEST_F(SnpReaderTest, PhaseBitsOfASubsetStartAtTheirSnpAndTheWholeFileSizeIsChecked) {
  const Bytes phases = numbered_blocks(100, 1);  // SNP k's phase byte is k
  const std::string totals = " TOTAL SNPS:        100\n TOTAL INDIVIDUALS:     8\n THUS, TOTAL BYTES:          100\n";
  struct Case {
    int32_t first, last;
    int extra_bytes;
    int32_t status;
    std::string text;
  };
  const std::vector<Case> cases = {
      {11, 20, 0, 0, ""},
      {91, 100, 1, -1,
       lines({" *** ERROR *** THE SNP PHASE FILE " + phase_path, " SEEMS TO CONTAIN TOO MUCH DATA. IT SHOULD CONTAIN:"}) +
           totals + uneven(101, "", 100, 8)},
      {11, 20, -1, -1,
       lines({" *** ERROR *** READING FROM THE SNP PHASE FILE " + phase_path,
              " FAILED. IT SEEMS TO NOT CONTAIN ALL THE DATA IT SHOULD CONTAIN:"}) +
           totals + uneven(99, "", 100, 8)},
  };
  for (const Case& c : cases) {
    reset_shared_data();
    make_persons("MFMFMFMF");
    make_snps(std::string(100, 'A'));
    for (auto& s : sd.snp_locus) s.excluded = 1;
    cfg.included_snps_defined = 1;
    cfg.first_included_snp = c.first;
    cfg.last_included_snp = c.last;
    cfg.snp_phase_file = phase_path;
    write_file(data_path, concat({mixed_header, numbered_blocks(100, 2)}));
    Bytes phase_file = phases;
    phase_file.resize(phase_file.size() + c.extra_bytes, 0xFF);
    write_file(phase_path, phase_file);
    read();
    EXPECT_EQ(data_status, 0);
    EXPECT_EQ(phase_status, c.status) << c.first << " " << c.extra_bytes;
    EXPECT_EQ(output(), c.text) << c.first << " " << c.extra_bytes;
    if (c.status == 0) {
      for (int32_t k = c.first; k <= c.last; ++k) EXPECT_EQ(sd.snp_bit_phase(1, k), k);
    }
    io::close(snp_data_unit);
    io::close(snp_phase_unit);
  }
}

// The padding of a file's blocks: a writer's fill is the same in every block (0, or the missing
// code 01 of every pair); bits that differ between blocks, or a genotype call in every block, are
// slots beyond n. The verdict counts the blocks off the fill and names the highest such slot, and
// is the same when the blocks are tallied in two parts.
TEST(SnpPadding, AFillTheSameInEveryBlockIsAWritersAndOtherBitsAreSlots) {
  struct Case {
    const char* what;
    int64_t n;
    int bits_per_slot;
    Bytes last_bytes;  // the last byte of each block
    int64_t blocks, slot;
  };
  const std::vector<Case> cases = {
      {"clear", 5, 2, {0x03, 0x00, 0x01}, 0, 0},
      {"the missing code past slot 5", 5, 2, {0x57, 0x54, 0x55}, 0, 0},
      {"the missing code past slot 7", 7, 2, {0x7F, 0x40}, 0, 0},
      {"a full last byte", 4, 2, {0xFF, 0x00}, 0, 0},
      {"a slot 6 in one block", 5, 2, {0x03, 0x04, 0x01}, 1, 6},
      {"slots 6 and 8", 5, 2, {0x03, 0x06, 0x41}, 2, 8},
      {"a genotype in the missing fill", 5, 2, {0x57, 0x54, 0x75}, 1, 7},
      {"0 and the missing fill mixed", 5, 2, {0x00, 0x54, 0x54, 0x00}, 2, 8},
      {"a heterozygote in every block", 5, 2, {0x0B, 0x08, 0x09}, 3, 6},
      {"phase bits set in every block", 5, 1, {0xFF, 0xE1, 0xE0}, 0, 0},
      {"phase bits that differ", 9, 1, {0x01, 0x07, 0x01}, 1, 11},
  };
  for (const Case& c : cases) {
    const int64_t bytes = (c.n * c.bits_per_slot + 7) / 8;
    PaddingTally whole(c.n, c.bits_per_slot);
    PaddingTally first(c.n, c.bits_per_slot);
    PaddingTally rest(c.n, c.bits_per_slot);
    for (std::size_t b = 0; b < c.last_bytes.size(); ++b) {
      Bytes block(static_cast<std::size_t>(bytes), 0);
      block.back() = c.last_bytes[b];
      whole.note(block.data());
      (b == 0 ? first : rest).note(block.data());
    }
    first.add(rest);
    for (const PaddingTally& t : {whole, first}) {
      EXPECT_EQ(t.verdict().blocks, c.blocks) << c.what;
      EXPECT_EQ(t.verdict().slot, c.slot) << c.what;
    }
  }
}

// A data (or phase) file whose blocks hold genotypes (or phase bits) past the last typed person
// holds more persons than are typed: refused with both counts, whatever SNPs are excluded; only the
// SNPs of the range read are looked at.
TEST_F(SnpReaderTest, BlocksHoldingMorePersonsThanAreTypedAreRefused) {
  // N = 5 (B = 2, P = 1), three SNPs; the second byte of each block holds slot 5 in its lowest bits.
  const auto too_many = [&](const std::string& head, const std::string& what, int persons, int snps, int read) {
    return lines({head + (what == "GENOTYPES" ? data_path : phase_path),
                  " HOLDS " + what + " OF AT LEAST " + std::to_string(persons) +
                      " PERSONS; 5 PERSONS ARE TYPED AT THE SNPS:",
                  " THE BITS PAST THE LAST TYPED PERSON ARE NOT THE SAME FILL AT EVERY SNP:",
                  " THEY DIFFER FROM THE WRITER'S FILL AT " + std::to_string(snps) + " OF THE " +
                      std::to_string(read) + " SNPS READ."}) +
           every_person + " THE PEDIGREE FILE MAY HAVE BEEN EDITED AFTER THE SNP FILES WERE WRITTEN.\n";
  };
  const std::string data_head = " *** ERROR *** THE SNP DATA FILE ";
  struct Case {
    const char* what;
    Bytes header;
    Bytes blocks;
    Bytes phases;  // mixed data only
    int32_t first, last, excluded;
    int32_t data_status, phase_status;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"clear", unphased_header, {0x1B, 0x03, 0x1B, 0x02, 0xFF, 0x01}, {}, 1, 3, 0, 0, 0, ""},
      {"slots 6 and 8", unphased_header, {0x1B, 0x03, 0x1B, 0x06, 0xFF, 0x41}, {}, 1, 3, 0, -1, 0,
       too_many(data_head, "GENOTYPES", 8, 2, 3)},
      {"an excluded SNP", unphased_header, {0x1B, 0x03, 0x1B, 0x06, 0xFF, 0x01}, {}, 1, 3, 2, -1, 0,
       too_many(data_head, "GENOTYPES", 6, 1, 3)},
      {"phased", phased_header, {0x1B, 0x03, 0x1B, 0x0C, 0xFF, 0x01}, {}, 1, 3, 0, -1, 0,
       too_many(data_head, "GENOTYPES", 6, 1, 3)},
      {"outside the range read", unphased_header, {0x1B, 0x07, 0x1B, 0x02, 0xFF, 0x01}, {}, 2, 3, 0, 0, 0, ""},
      {"phase bits", mixed_header, {0x1B, 0x03, 0x1B, 0x02, 0xFF, 0x01}, {0x1F, 0x41, 0x01}, 1, 3, 0, 0, -1,
       too_many(" *** ERROR *** THE SNP PHASE FILE ", "PHASE BITS", 7, 1, 3)},
      // A writer that fills its matrix with the missing code before packing: accepted, and the
      // genotypes' padding cleared.
      {"the missing code past the last slot", unphased_header, {0x1B, 0x57, 0x1B, 0x56, 0xFF, 0x55}, {}, 1, 3, 0, 0, 0,
       ""},
      {"phase bits set past the last slot", mixed_header, {0x1B, 0x03, 0x1B, 0x02, 0xFF, 0x01}, {0xFF, 0xE1, 0xE0}, 1,
       3, 0, 0, 0, ""},
      {"a genotype in the missing fill", unphased_header, {0x1B, 0x57, 0x1B, 0x56, 0xFF, 0x75}, {}, 1, 3, 0, -1, 0,
       too_many(data_head, "GENOTYPES", 7, 1, 3)},
      {"a heterozygote past every block's last slot", unphased_header, {0x1B, 0x0B, 0x1B, 0x0A, 0xFF, 0x09}, {}, 1, 3,
       0, -1, 0, too_many(data_head, "GENOTYPES", 6, 3, 3)},
  };
  for (const Case& c : cases) {
    reset_shared_data();
    cfg.all_unphased = 0;
    cfg.all_phased = 0;
    make_persons("MFMFM");
    make_snps("AAA");
    if (c.excluded > 0) sd.snp_locus(c.excluded).excluded = 1;
    cfg.included_snps_defined = c.first > 1 ? 1 : 0;
    cfg.first_included_snp = c.first;
    cfg.last_included_snp = c.last;
    cfg.snp_phase_file = c.phases.empty() ? "" : phase_path;
    write_file(data_path, concat({c.header, c.blocks}));
    if (!c.phases.empty()) write_file(phase_path, c.phases);
    read();
    EXPECT_EQ(data_status, c.data_status) << c.what;
    EXPECT_EQ(phase_status, c.phase_status) << c.what;
    EXPECT_EQ(output(), c.text) << c.what;
    if (c.data_status == 0)
      for (int32_t k = c.first; k <= c.last; ++k) EXPECT_EQ(sd.snp_bit(2, k) & 0xFC, 0) << c.what << " SNP " << k;
    io::close(snp_data_unit);
    io::close(snp_phase_unit);
  }
}

TEST_F(SnpReaderTest, DeleteFlagRemovesOnlyFilesThatWereReadAndChecked) {
  make_persons("MFMFM");
  make_snps("AAA");
  const Bytes data = concat({mixed_header, Bytes(6, 0)});
  cfg.snp_phase_file = phase_path;

  // Good data file, phase file one byte short: the data file is gone, the phase file stays.
  write_file(data_path, data);
  write_file(phase_path, Bytes(2, 0));
  read(0, 1);
  EXPECT_EQ(data_status, 0);
  EXPECT_EQ(phase_status, -1);
  EXPECT_FALSE(std::filesystem::exists(data_path));
  EXPECT_TRUE(std::filesystem::exists(phase_path));
  io::close(snp_phase_unit);

  // Both good: both gone. Without the flag both stay.
  for (int32_t flag : {1, 0}) {
    write_file(data_path, data);
    write_file(phase_path, Bytes(3, 0));
    read(0, flag);
    EXPECT_EQ(data_status, 0);
    EXPECT_EQ(phase_status, 0);
    EXPECT_EQ(std::filesystem::exists(data_path), flag == 0);
    EXPECT_EQ(std::filesystem::exists(phase_path), flag == 0);
  }

  // A data file that fails its check stays.
  write_file(data_path, concat({data, Bytes{0}}));
  read(0, 1);
  EXPECT_EQ(data_status, -1);
  EXPECT_TRUE(std::filesystem::exists(data_path));
}

TEST_F(SnpReaderTest, EchoNamesTheFilesAndTheCoding) {
  cfg.echo = 2;
  cfg.snp_phase_file = phase_path;
  make_persons("MF");
  make_snps("A");
  write_file(data_path, concat({mixed_header, Bytes{0}}));
  write_file(phase_path, Bytes{0});
  read();
  EXPECT_EQ(data_status, 0);
  EXPECT_EQ(output(), "\n SNP DATA FILE IS " + data_path + "\n ALL PHASE INFORMATION IS FROM THE\n SNP PHASE FILE IS " +
                          phase_path + "\n");
}

TEST_F(SnpReaderTest, ReadRecodesAndCountsTheFileCodes) {
  // Four persons, file byte 0xE4: pairs (0,0), (1,0), (0,1), (1,1) from the lowest.
  make_persons("FFFF");
  make_snps("A");
  write_file(data_path, concat({unphased_header, Bytes{0xE4}}));
  read();
  ASSERT_EQ(data_status, 0);
  EXPECT_EQ(sd.snp_bit(1, 1), 0x6C);
  EXPECT_EQ(sd.snp_locus(1).genotype_count.v, (std::array<int32_t, 4>{2, 2, 2, 1}));
  EXPECT_EQ(sd.snp_locus(1).allele1_frequency, 0.5);
  EXPECT_EQ(cfg.missing_snp_bit_data, 1);
}

// A file of several read blocks (about 256 KB of SNPs each) gives what recoding the whole
// file at once gives: the same codes, counts and frequencies and the same fill-in draws, with
// mixed phased and unphased data, X-linked SNPs and missing genotypes.
TEST_F(SnpReaderTest, BlocksReadInTurnRecodeAsTheWholeFile) {
  const int persons = 4001;  // 1,001 bytes a SNP: 261 SNPs a block
  const int snps = 2500;
  std::string sexes;
  for (int i = 0; i < persons; ++i) sexes += i % 3 == 0 ? 'M' : 'F';
  std::string types;
  for (int k = 0; k < snps; ++k) types += k % 7 == 0 ? 'X' : 'A';
  const int64_t column = snp_column_bytes(persons);
  const int64_t phase_column = snp_phase_column_bytes(persons);
  std::mt19937 random(11);
  Bytes data(static_cast<std::size_t>(column * snps));
  Bytes phases(static_cast<std::size_t>(phase_column * snps));
  for (uint8_t& b : data) b = static_cast<uint8_t>(random());
  for (uint8_t& b : phases) b = static_cast<uint8_t>(random() & random());
  clear_padding(data, column, persons, 2);
  clear_padding(phases, phase_column, persons, 1);
  const std::array<int32_t, 3> seeds = stream.seeds();
  const auto study = [&] {
    reset_shared_data();
    stream = rng_draws::WichmannHill(seeds);
    make_persons(sexes);
    make_snps(types);
    cfg.all_phased = 0;  // mixed data
    cfg.all_unphased = 0;
  };

  study();
  sd.snp_bit.allocate(Bounds(1, column), Bounds(1, snps));
  sd.snp_bit_phase.allocate(Bounds(1, phase_column), Bounds(1, snps));
  std::copy(data.begin(), data.end(), sd.snp_bit.data());
  std::copy(phases.begin(), phases.end(), sd.snp_bit_phase.data());
  data_readers::recode_snp_genotypes(stream, 1);
  const Bytes whole_codes(sd.snp_bit.data(), sd.snp_bit.data() + data.size());
  std::vector<std::array<int32_t, 4>> whole_counts;
  std::vector<double> whole_frequencies;
  for (const snp_locus_type& l : sd.snp_locus) {
    whole_counts.push_back(l.genotype_count.v);
    whole_frequencies.push_back(l.allele1_frequency);
  }
  const double whole_next = stream.uniform();

  study();
  cfg.snp_phase_file = phase_path;
  write_file(data_path, concat({mixed_header, data}));
  write_file(phase_path, phases);
  read(1);
  ASSERT_EQ(data_status, 0);
  ASSERT_EQ(phase_status, 0);
  EXPECT_TRUE(Bytes(sd.snp_bit.data(), sd.snp_bit.data() + data.size()) == whole_codes);
  for (int32_t k = 1; k <= snps; ++k) {
    EXPECT_EQ(sd.snp_locus(k).genotype_count.v, whole_counts[static_cast<std::size_t>(k - 1)]) << k;
    EXPECT_EQ(sd.snp_locus(k).allele1_frequency, whole_frequencies[static_cast<std::size_t>(k - 1)]) << k;
  }
  EXPECT_EQ(stream.uniform(), whole_next);
}

TEST(SnpFileLayout, SizesAndOffsetsOfLargeStudiesUseSixtyFourBits) {
  struct Case {
    int64_t snps, typed, first, last;
    data_readers::SnpFileLayout expected;
  };
  const std::vector<Case> cases = {
      // B, P, data file, phase file, data start, phase start, data bytes, phase bytes
      {10, 5, 1, 10, {2, 1, 23, 10, 4, 1, 20, 10}},
      {100, 5, 11, 20, {2, 1, 203, 100, 24, 11, 20, 10}},
      {1'000'000, 10'000, 1, 1'000'000,
       {2'500, 1'250, 2'500'000'003, 1'250'000'000, 4, 1, 2'500'000'000, 1'250'000'000}},
      {1'000'000, 10'000, 999'991, 1'000'000,
       {2'500, 1'250, 2'500'000'003, 1'250'000'000, 2'499'975'004, 1'249'987'501, 25'000, 12'500}},
      {1'000'000, 10'001, 900'001, 900'010,
       {2'501, 1'251, 2'501'000'003, 1'251'000'000, 2'250'900'004, 1'125'900'001, 25'010, 12'510}},
  };
  for (const Case& c : cases) {
    const auto l = data_readers::snp_file_layout(c.snps, c.typed, c.first, c.last);
    const auto& e = c.expected;
    EXPECT_EQ(l.column_bytes, e.column_bytes) << c.typed;
    EXPECT_EQ(l.phase_column_bytes, e.phase_column_bytes) << c.typed;
    EXPECT_EQ(l.data_file_bytes, e.data_file_bytes) << c.snps;
    EXPECT_EQ(l.phase_file_bytes, e.phase_file_bytes) << c.snps;
    EXPECT_EQ(l.data_start, e.data_start) << c.first;
    EXPECT_EQ(l.phase_start, e.phase_start) << c.first;
    EXPECT_EQ(l.data_bytes, e.data_bytes) << c.first;
    EXPECT_EQ(l.phase_bytes, e.phase_bytes) << c.first;
  }
}

// A read streamed for an option that reads the genotypes itself keeps no packed array, yet counts
// and draws as the whole read does; read again block by block it gives the whole read's columns
// and fill-ins without touching the run's stream, and held afterwards it is the whole read's array
// (also for a SNP a filter dropped in between). Unphased data with missing genotypes drawn in,
// X-linked SNPs and a SNP excluded before the read, over several blocks.
TEST_F(SnpReaderTest, StreamedReadGivesTheWholeReadsGenotypesBlockByBlock) {
  const int persons = 1501;  // 376 bytes a SNP
  const int snps = 2000;     // 697 SNPs a read block
  std::string sexes;
  for (int i = 0; i < persons; ++i) sexes += i % 3 == 0 ? 'M' : 'F';
  std::string types;
  for (int k = 0; k < snps; ++k) types += k % 5 == 0 ? 'X' : 'A';
  const int64_t column = snp_column_bytes(persons);
  std::mt19937 random(5);
  Bytes data(static_cast<std::size_t>(column * snps));
  for (uint8_t& b : data) b = static_cast<uint8_t>(random());
  clear_padding(data, column, persons, 2);
  write_file(data_path, concat({unphased_header, data}));
  const std::array<int32_t, 3> seeds = stream.seeds();
  // Option 24 with the marginal tests alone streams; option 9 holds the genotypes.
  const auto study = [&](int32_t option) {
    cfg.option = option;
    reset_shared_data();
    stream = rng_draws::WichmannHill(seeds);
    cfg.all_unphased = 0;
    make_persons(sexes);
    make_snps(types);
    sd.snp_locus(7).excluded = 1;
    read(1);
    ASSERT_EQ(data_status, 0);
  };

  study(9);
  ASSERT_FALSE(replay.streamed);
  const Bytes whole(sd.snp_bit.data(), sd.snp_bit.data() + data.size());
  std::vector<std::array<int32_t, 4>> counts;
  for (const snp_locus_type& l : sd.snp_locus) counts.push_back(l.genotype_count.v);
  std::vector<int32_t> missing;
  for (const person_type& p : sd.person) missing.push_back(p.missing_snps);
  const double next = stream.uniform();

  study(24);
  ASSERT_TRUE(replay.streamed);
  EXPECT_FALSE(sd.snp_bit.allocated());
  for (int32_t k = 1; k <= snps; ++k) EXPECT_EQ(sd.snp_locus(k).genotype_count.v, counts[k - 1]) << k;
  for (int32_t i = 1; i <= persons; ++i) EXPECT_EQ(sd.person(i).missing_snps, missing[i - 1]) << i;
  int64_t seen = 0;
  ASSERT_TRUE(data_readers::for_each_snp_block(replay, 300, [&](const data_readers::SnpBlock& block) {
    EXPECT_EQ(block.first, seen + 1);
    for (int64_t k = block.first; k <= block.last; ++k)
      if (k != 7) {
        EXPECT_TRUE(std::equal(block.column(k), block.column(k) + column, whole.data() + (k - 1) * column)) << k;
      }
    seen = block.last;
  }));
  EXPECT_EQ(seen, snps);
  sd.snp_locus(12).excluded = 1;
  ASSERT_TRUE(data_readers::hold_streamed_snp_genotypes(replay));
  EXPECT_FALSE(replay.streamed);
  EXPECT_TRUE(Bytes(sd.snp_bit.data(), sd.snp_bit.data() + data.size()) == whole);
  EXPECT_EQ(stream.uniform(), next);
}
