#include "input/snp_recoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../support/snp_fixture.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/core/thread_pool.h"
#include "probability/rng_draws.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::testing_support;
using data_readers::recode_snp_genotypes;
using Counts = std::array<int32_t, 4>;

namespace {

struct SnpRecodingTest : ::testing::Test {
  void SetUp() override {
    reset_constants();
    reset_shared_data();
  }
  void TearDown() override {
    reset_constants();
    reset_shared_data();
  }
  static Counts counts(int k) { return sd.snp_locus(k).genotype_count.v; }
  std::array<int32_t, 3> seeds() const { return stream.seeds(); }
  // The stream the fill-ins draw from.
  rng_draws::WichmannHill stream{12345, 23456, 7890};
};

Bytes from_hex(const std::string& hex) {
  Bytes b;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) b.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return b;
}

}  // namespace

TEST_F(SnpRecodingTest, UnphasedFileByteBecomesMemoryCodesWithCounts) {
  make_persons("FFFF");
  make_snps("A");
  cfg.all_unphased = 1;
  set_snp_columns({{0xE4}});
  recode_snp_genotypes(stream, 0);
  EXPECT_EQ(sd.snp_bit(1, 1), 0x6C);
  EXPECT_EQ(snp_codes(1), "0312");
  EXPECT_EQ(counts(1), (Counts{2, 2, 2, 1}));
  EXPECT_EQ(sd.snp_locus(1).allele1_frequency, 0.5);
  EXPECT_EQ(sd.person(2).missing_snps, 1);
  EXPECT_EQ(cfg.missing_snp_bit_data, 1);
  EXPECT_EQ(cfg.heterozygote_xlinked_males, 0);
}

TEST_F(SnpRecodingTest, GenotypesCountByChromosomeTypeAndSex) {
  // One person per case at a single SNP, unphased data; file texts as in the fixture builder.
  struct Case {
    char type;
    char sex;
    char file;
    char code;
    Counts counts;
    int32_t missing, x_heterozygous, xmale_flag;
  };
  const std::vector<Case> cases = {
      {'X', 'M', '1', '3', {0, 0, 0, 1}, 1, 1, 1},  // male X heterozygote made missing
      {'X', 'F', '1', '1', {0, 2, 0, 0}, 0, 1, 0},
      {'X', 'M', '0', '0', {1, 0, 0, 0}, 0, 0, 0},  // a male X homozygote carries one copy
      {'X', 'M', '2', '2', {0, 0, 1, 0}, 0, 0, 0},
      {'X', 'F', '2', '2', {0, 0, 2, 0}, 0, 0, 0},
      {'X', 'M', '.', '3', {0, 0, 0, 1}, 1, 0, 0},
      {'A', 'M', '1', '1', {0, 2, 0, 0}, 0, 0, 0},
      {'Z', 'M', '1', '1', {0, 2, 0, 0}, 0, 0, 0},  // "Z" counts as autosomal
      {'Z', 'M', '0', '0', {2, 0, 0, 0}, 0, 0, 0},
      {'Y', 'M', '2', '2', {0, 0, 2, 0}, 0, 0, 0},  // other types: two copies per homozygote
      {'Y', 'M', '1', '1', {0, 2, 0, 0}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    reset_shared_data();
    cfg.heterozygote_xlinked_males = 0;
    make_persons(std::string(1, c.sex));
    make_snps(std::string(1, c.type));
    cfg.all_unphased = 1;
    set_snp_columns({pack_file(std::string(1, c.file))});
    recode_snp_genotypes(stream, 0);
    const std::string what = std::string{c.type, c.sex, c.file};
    EXPECT_EQ(snp_codes(1), std::string(1, c.code)) << what;
    EXPECT_EQ(counts(1), c.counts) << what;
    EXPECT_EQ(sd.person(1).missing_snps, c.missing) << what;
    EXPECT_EQ(sd.person(1).x_heterozygous_snps, c.x_heterozygous) << what;
    EXPECT_EQ(cfg.heterozygote_xlinked_males, c.xmale_flag) << what;
  }
}

TEST_F(SnpRecodingTest, FullBytesCountLikeSingleSlots) {
  // Whole bytes of many persons at X and autosomal SNPs, with males spread over the bytes: the
  // byte-wise counting must agree with the counts of the genotypes one by one.
  const std::string sexes = "FFFFMFFFFFFFFFFFMFFFFFFF";  // males in bytes 2 and 5
  const std::string g = "012.2200122020011210.022";  // the byte of person 5 holds no heterozygote
  make_persons(sexes);
  make_snps("XAZ");
  cfg.all_unphased = 1;
  set_snp_columns({pack_file(g), pack_file(g), pack_file(g)});
  recode_snp_genotypes(stream, 0);
  // Autosomal and Z: 8 homozygotes 0, 5 heterozygotes, 9 homozygotes 2, 2 missing.
  EXPECT_EQ(counts(2), (Counts{16, 10, 18, 2}));
  EXPECT_EQ(counts(3), (Counts{16, 10, 18, 2}));
  // X: person 5 (male, '2') counts one copy; person 17 (male, '1') is made missing.
  EXPECT_EQ(counts(1), (Counts{16, 8, 17, 3}));
  EXPECT_EQ(snp_codes(1), "012322001220200132103022");
  EXPECT_EQ(snp_codes(2), "012322001220200112103022");
  EXPECT_EQ(sd.person(17).x_heterozygous_snps, 1);
  EXPECT_EQ(sd.person(2).x_heterozygous_snps, 1);
  EXPECT_EQ(sd.person(17).missing_snps, 1);
  EXPECT_EQ(sd.person(4).missing_snps, 3);
}

TEST_F(SnpRecodingTest, ExcludedSnpsPaddingAndUntypedPersonsKeepTheirBytes) {
  // Five persons, the third not typed: four slots. Padding pairs (1, 0) would read as missing.
  make_persons("FFFFF", "11011");
  make_snps("AAA");
  cfg.all_unphased = 1;
  set_snp_columns({{0xE4}, {0xE4}, {0xE4}});
  sd.snp_locus(2).excluded = 1;
  sd.snp_locus(2).genotype_count(4) = 77;
  recode_snp_genotypes(stream, 0);
  EXPECT_EQ(sd.snp_bit(1, 2), 0xE4);
  EXPECT_EQ(sd.snp_locus(2).genotype_count(4), 77);
  EXPECT_EQ(sd.snp_bit(1, 1), 0x6C);
  EXPECT_EQ(sd.person(3).missing_snps, 3);  // not typed: every SNP of the range
  EXPECT_EQ(sd.person(2).missing_snps, 2);  // slot 2, missing at SNPs 1 and 3
  EXPECT_EQ(sd.person(4).missing_snps, 0);  // slot 3: person 3 has no slot
  EXPECT_EQ(sd.person(5).missing_snps, 0);

}

// The pairs after the last slot are padding: whatever the file holds there (the array is not
// cleared before the read), the recoded column, its counts and the persons' counts are those of a
// file with clean padding, at autosomal and X-linked SNPs, in bytes recoded whole or one by one.
TEST_F(SnpRecodingTest, PaddingOfTheFileIsCleared) {
  const std::string g = "0121.20021.12";  // 13 persons: the fourth byte holds one slot
  std::vector<std::string> codes;
  std::vector<Counts> all_counts;
  std::vector<int32_t> missing;
  for (const unsigned padding : {0u, 1u, 2u, 3u}) {
    reset_shared_data();
    make_persons("FMFFMFFFMFFFM");
    make_snps("AXZ");
    cfg.all_unphased = 1;
    const Bytes column = pack_file(g, padding);
    set_snp_columns({column, column, column});
    recode_snp_genotypes(stream, 0);
    std::string c;
    for (int k = 1; k <= 3; ++k) {
      c += snp_codes(k) + "|";
      all_counts.push_back(counts(k));
      EXPECT_EQ(sd.snp_bit(4, k) & 0xFC, 0) << "padding " << padding << " SNP " << k;
    }
    codes.push_back(c);
    missing.push_back(sd.person(5).missing_snps);
  }
  for (std::size_t p = 1; p < codes.size(); ++p) {
    EXPECT_EQ(codes[p], codes[0]) << p;
    EXPECT_EQ(missing[p], missing[0]) << p;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(all_counts[3 * p + k], all_counts[k]) << p << " " << k;
  }
  // Person 2, a male, loses his heterozygous genotype at the X-linked SNP.
  EXPECT_EQ(codes[0], "0121320021312|0321320021312|0121320021312|");
  EXPECT_EQ(all_counts[0], (Counts{6, 8, 8, 2}));
}

TEST_F(SnpRecodingTest, AllMissingSnpHasNoFrequencyAndFillsWithAllele2) {
  make_persons("MFMFM");
  make_snps("A");
  cfg.all_unphased = 1;
  set_snp_columns({pack_file(".....")});
  recode_snp_genotypes(stream, 1);
  EXPECT_EQ(counts(1), (Counts{0, 0, 0, 5}));
  EXPECT_EQ(sd.snp_locus(1).allele1_frequency, 0.0);
  EXPECT_EQ(snp_codes(1), "22222");
}

TEST_F(SnpRecodingTest, DrawsOnlyWhereTheRulesSayAndLeaveCountsAsRead) {
  // Two missing genotypes per SNP, a male (slot 1) and a female (slot 2); their number of draws.
  struct Case {
    char type;
    int32_t fill;
    int draws;
  };
  const std::vector<Case> cases = {{'A', 0, 0}, {'A', 1, 4}, {'Z', 1, 4}, {'X', 1, 3}, {'Y', 1, 0}};
  for (const Case& c : cases) {
    reset_shared_data();
    reset_constants();
    make_persons("MFF");
    make_snps(std::string(1, c.type));
    cfg.all_unphased = 1;
    set_snp_columns({pack_file("..0")});
    stream = rng_draws::WichmannHill(12345, 23456, 7890);
    recode_snp_genotypes(stream, c.fill);
    const auto after = seeds();
    const std::string codes = snp_codes(1);
    const int32_t missing = sd.person(1).missing_snps;
    rng_draws::WichmannHill direct(12345, 23456, 7890);
    for (int d = 0; d < c.draws; ++d) direct.uniform();
    EXPECT_EQ(after, direct.seeds()) << c.type << c.fill;
    EXPECT_EQ(counts(1), (Counts{2, 0, 0, 2})) << c.type;
    EXPECT_EQ(missing, 1) << c.type;
    if (c.draws == 0) {
      EXPECT_EQ(codes, "330") << c.type << c.fill;
    } else {
      EXPECT_TRUE(codes[0] != '3' && codes[1] != '3' && codes[2] == '0') << c.type << " " << codes;
    }
  }
}

TEST_F(SnpRecodingTest, PhasedMaleXHeterozygotesAreResolvedWhateverFillSays) {
  // Phased codes: male 1|2 and 2|1 at an X SNP, a female 1|2 stays.
  make_persons("MMF");
  make_snps("XA");
  cfg.all_phased = 1;
  set_snp_columns({pack_codes("121"), pack_codes("121")});
  recode_snp_genotypes(stream, 0);
  EXPECT_EQ(counts(1), (Counts{0, 2, 0, 2}));
  EXPECT_EQ(counts(2), (Counts{0, 6, 0, 0}));
  const std::string x = snp_codes(1);
  EXPECT_TRUE(x[0] == '0' || x[0] == '3') << x;
  EXPECT_TRUE(x[1] == '0' || x[1] == '3') << x;
  EXPECT_EQ(x[2], '1');
  EXPECT_EQ(snp_codes(2), "121");
  EXPECT_EQ(sd.person(1).missing_snps, 1);
  EXPECT_EQ(cfg.heterozygote_xlinked_males, 1);
  EXPECT_NE(seeds(), (std::array<int32_t, 3>{12345, 23456, 7890}));
}

TEST_F(SnpRecodingTest, MixedDataFillOnlyUnphasedSlots) {
  // Slot 1 phased 2|2 (code 3, not missing), slot 2 unphased missing, slot 3 a phased male
  // X heterozygote that becomes unphased missing, slot 4 an unphased heterozygote.
  for (int32_t fill : {0, 1}) {
    reset_shared_data();
    make_persons("FFMF");
    make_snps("X");
    set_snp_columns({pack_codes("3013")}, {pack_phases("1010")});
    set_snp_genotype_code(sd.snp_bit.ptr(1, 1), 2, 2);  // file pair (1, 0): missing
    set_snp_genotype_code(sd.snp_bit.ptr(1, 1), 4, 1);  // file pair (0, 1): heterozygote
    recode_snp_genotypes(stream, fill);
    EXPECT_EQ(snp_phases(1), "1000");
    EXPECT_EQ(counts(1), (Counts{0, 2, 2, 2}));
    const std::string codes = snp_codes(1);
    if (fill == 0) {
      EXPECT_EQ(codes, "3331");
    } else {
      EXPECT_EQ(codes[0], '3');  // phased 2|2 is not missing
      EXPECT_NE(codes[1], '3');
      EXPECT_TRUE(codes[2] == '0' || codes[2] == '2') << codes;  // X male: a homozygote
      EXPECT_EQ(codes[3], '1');
    }
  }
}

TEST_F(SnpRecodingTest, MatchesTheIndependentReferenceIncludingTheDraws) {
  std::ifstream in(std::string(PARLIX_TEST_DATA) + "/snp/fill_in_reference.txt");
  ASSERT_TRUE(in.good());
  std::string line;
  std::getline(in, line);  // comment
  int scenarios = 0;
  std::string word, name, branch;
  while (in >> word) {
    ASSERT_EQ(word, "scenario");
    int32_t fill = 0;
    in >> name >> branch >> fill;
    reset_constants();
    reset_shared_data();
    int n = 0;
    in >> word >> n;
    std::string sexes, typed;
    for (int i = 0; i < n; ++i) {
      std::string sex;
      int t = 0;
      in >> sex >> t;
      sexes += sex;
      typed += t ? '1' : '0';
    }
    make_persons(sexes, typed);
    int snps = 0;
    in >> word >> snps;
    std::string types;
    std::vector<Bytes> columns, phases;
    for (int k = 0; k < snps; ++k) {
      std::string type, column, phase;
      in >> type >> column >> phase;
      types += type;
      columns.push_back(from_hex(column));
      if (phase != "-") phases.push_back(from_hex(phase));
    }
    make_snps(types);
    set_snp_columns(columns, phases);
    cfg.all_unphased = branch == "unphased";
    cfg.all_phased = branch == "phased";
    std::array<int32_t, 3> start{};
    in >> word >> start[0] >> start[1] >> start[2];
    stream = rng_draws::WichmannHill(start);
    recode_snp_genotypes(stream, fill);

    int draws = 0;
    in >> word >> draws;
    for (int k = 1; k <= snps; ++k) {
      std::string column, phase;
      Counts c{};
      std::string p;
      in >> column >> phase >> c[0] >> c[1] >> c[2] >> c[3] >> p;
      EXPECT_EQ(snp_column(k), from_hex(column)) << name << " SNP " << k;
      if (phase != "-") {
        const Bytes got(sd.snp_bit_phase.ptr(1, k), sd.snp_bit_phase.ptr(1, k) + sd.snp_bit_phase.size(1));
        EXPECT_EQ(got, from_hex(phase)) << name << " SNP " << k;
      }
      EXPECT_EQ(counts(k), c) << name << " SNP " << k;
      EXPECT_EQ(sd.snp_locus(k).allele1_frequency, std::stod(p)) << name << " SNP " << k;
    }
    for (int i = 1; i <= n; ++i) {
      int32_t missing = 0, xhet = 0;
      in >> missing >> xhet;
      EXPECT_EQ(sd.person(i).missing_snps, missing) << name << " person " << i;
      EXPECT_EQ(sd.person(i).x_heterozygous_snps, xhet) << name << " person " << i;
    }
    int32_t flag_missing = 0, flag_het = 0;
    in >> word >> flag_missing >> flag_het;
    EXPECT_EQ(cfg.missing_snp_bit_data, flag_missing) << name;
    EXPECT_EQ(cfg.heterozygote_xlinked_males, flag_het) << name;
    std::array<int32_t, 3> expected_seeds{};
    in >> word >> expected_seeds[0] >> expected_seeds[1] >> expected_seeds[2];
    EXPECT_EQ(seeds(), expected_seeds) << name << " (" << draws << " draws)";
    ++scenarios;
  }
  EXPECT_GT(scenarios, 0);
}

// Unphased data without fill-ins draw nothing, so their parts are recoded on several threads at
// once: columns, SNP counts and frequencies, the persons' counts and the flags are those of one
// recode in SNP order, and a failed read gives the code of the first failed part in SNP order.
TEST_F(SnpRecodingTest, PartsOnSeveralThreadsRecodeAsOneRecodeInOrder) {
  // 38 persons, two untyped; males spread over the bytes; SNPs of every kind with missing
  // genotypes and male X heterozygotes in several parts.
  const std::string sexes = "FMFFMFFFMFFFFMFFMFFFFFMFFFMFFFFMFFMFFM";
  const std::string typed = "11111111110111111111111111101111111111";
  const std::string types = "AXZAAXAZXAAYAXAAZXAAXAAAZAXA";
  std::vector<Bytes> file;
  uint32_t state = 12345;
  const std::string kinds = "0012..2";
  for (std::size_t k = 0; k < types.size(); ++k) {
    std::string g;
    for (int s = 0; s < 36; ++s) {
      state = state * 1103515245u + 12345u;
      g += kinds[(state >> 16) % kinds.size()];
    }
    file.push_back(pack_file(g, 1));  // padding that reads as missing unless cleared
  }
  const auto snps = static_cast<int64_t>(types.size());
  const auto set_up = [&] {
    reset_constants();
    reset_shared_data();
    make_persons(sexes, typed);
    make_snps(types);
    cfg.all_unphased = 1;
    set_snp_columns(file);
  };
  struct Result {
    std::vector<Bytes> columns;
    std::vector<Counts> counts;
    std::vector<double> frequency;
    std::vector<std::array<int32_t, 2>> persons;
    std::array<int32_t, 2> flags{};
  };
  const auto result = [&](const std::vector<Bytes>& columns) {
    Result r;
    r.columns = columns;
    for (int64_t k = 1; k <= snps; ++k) {
      r.counts.push_back(counts(static_cast<int>(k)));
      r.frequency.push_back(sd.snp_locus(k).allele1_frequency);
    }
    for (int32_t i = 1; i <= cfg.people; ++i)
      r.persons.push_back({sd.person(i).missing_snps, sd.person(i).x_heterozygous_snps});
    r.flags = {cfg.missing_snp_bit_data, cfg.heterozygote_xlinked_males};
    return r;
  };

  set_up();
  recode_snp_genotypes(stream, 0);
  std::vector<Bytes> whole;
  for (int64_t k = 1; k <= snps; ++k) whole.push_back(snp_column(k));
  const Result expected = result(whole);
  EXPECT_EQ(expected.flags, (std::array<int32_t, 2>{1, 1}));

  for (const int32_t threads : {1, 3, 8}) {
    threads::set_thread_count(threads);
    for (const int64_t part : {int64_t{1}, int64_t{4}, snps}) {
      set_up();
      const int64_t bytes = snp_column_bytes(cfg.total_typed_at_snps);
      Bytes buffer(static_cast<std::size_t>(bytes * snps));
      data_readers::SnpRecoding recoding(stream, 0);
      ASSERT_EQ(recoding.column_bytes(), bytes);
      const int rc = recoding.read_and_recode(1, snps, buffer.data(), part, [&](int64_t from, int64_t to, uint8_t* at) {
        for (int64_t k = from; k <= to; ++k) std::copy_n(sd.snp_bit.ptr(1, k), bytes, at + (k - from) * bytes);
        return 0;
      });
      EXPECT_EQ(rc, 0);
      recoding.finish();
      std::vector<Bytes> columns;
      for (int64_t k = 0; k < snps; ++k)
        columns.emplace_back(buffer.begin() + k * bytes, buffer.begin() + (k + 1) * bytes);
      const Result got = result(columns);
      EXPECT_EQ(got.columns, expected.columns) << threads << " threads, parts of " << part;
      EXPECT_EQ(got.counts, expected.counts) << threads << " threads, parts of " << part;
      EXPECT_EQ(got.frequency, expected.frequency) << threads << " threads, parts of " << part;
      EXPECT_EQ(got.persons, expected.persons) << threads << " threads, parts of " << part;
      EXPECT_EQ(got.flags, expected.flags) << threads << " threads, parts of " << part;

      // Parts ending at SNP 9 or later fail with 5, at SNP 21 or later with -1: the first failed
      // part in SNP order gives the code (one part of every SNP gives -1).
      set_up();
      data_readers::SnpRecoding failing(stream, 0);
      const int failed = failing.read_and_recode(1, snps, buffer.data(), part, [&](int64_t, int64_t to, uint8_t*) {
        return to >= 21 ? -1 : to >= 9 ? 5 : 0;
      });
      EXPECT_EQ(failed, part >= snps ? -1 : 5) << threads << " threads, parts of " << part;
    }
  }
  threads::set_thread_count(0);
}
