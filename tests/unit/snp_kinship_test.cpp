// The SNP kinship option on hand-made studies: the bit-plane pair sums against the estimator's sums
// taken SNP by SNP, the entry's checks, the cut point, the kinship table's reuse, the estimate rules
// as the model-1 table prints them, X-linked inbreeding and the fisher_option hand-back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "../support/entry_run.h"
#include "../support/run_files.h"
#include "../support/snp_fixture.h"
#include "../support/study_builder.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/core/thread_pool.h"
#include "host/core/tools.h"
#include "input/snp_binary_reader.h"
#include "input/snp_genotypes.h"
#include "options/kinship/dense_relatedness_option.h"
#include "options/kinship/relatedness_option.h"
#include "options/kinship/snp_deviant_pairs.h"
#include "options/kinship/snp_pair_sums.h"
#include "probability/rng_draws.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::testing_support;
namespace dro = parlix::dense_relatedness_option;

namespace {

// Builds the persons (in the order given, parents resolved) with one code text per SNP over the typed persons, all SNPs
// of the given types with allele-1 frequency p (or, with p < 0, the frequency of the codes), and
// sets option 10 with binary SNP data, model 1.
void build(const std::vector<Person>& persons, const std::vector<std::string>& snps, const std::string& typed = "",
           double p = 0.5, const std::string& types = "") {
  fresh_configuration();
  build_study({.persons = persons, .stage = Stage::Stored, .snp_types = types, .snps = snps, .typed = typed});
  cfg.option = 10;
  cfg.model = 1;
  cfg.snp_binary_files = 1;
  cfg.all_snps_xlinked = types.find('X') != std::string::npos ? 1 : 0;
  cfg.all_snps_autosomal = 1 - cfg.all_snps_xlinked;
  for (int32_t l = 1; l <= cfg.binary_snps; ++l) {
    const std::string& codes = snps[static_cast<std::size_t>(l - 1)];
    double a1 = 0.0;
    double n = 0.0;
    for (char c : codes)
      if (c != '3') a1 += 2 - (c - '0'), n += 2;
    sd.snp_locus(l).allele1_frequency = p >= 0.0 ? p : (n > 0 ? a1 / n : 0.0);
  }
}

double kinship(int32_t set, const std::string& pedigree, const std::string& a, const std::string& b) {
  const int32_t p = pedigree_index(pedigree);
  return sd.kinship_coefficient(p, set).values(pair_position(p, a, b));
}

// The row of the model-1 table for persons a and b.
std::string row_of(const std::string& summary, const std::string& a, const std::string& b) {
  char key[32];
  std::snprintf(key, sizeof key, "%-8s  %-8s", a.c_str(), b.c_str());
  const std::size_t at = summary.find(key);
  if (at == std::string::npos) return "";
  const std::size_t start = summary.rfind('\n', at) + 1;
  return summary.substr(start, summary.find('\n', at) - start);
}

const std::vector<Person> trio = {{"P1", "DAD", "0", "0", "M"}, {"P1", "MOM", "0", "0", "F"},
                                  {"P1", "KID", "DAD", "MOM", "F"}};

// Three pedigrees (B2 not typed, A3 missing everywhere, 40 members in C) with random codes, every
// 17th SNP monomorphic, over more than one block of 16 chunks of SNPs and a number that fills no
// whole word.
void build_three_pedigrees() {
  std::vector<Person> persons = {{"A", "A1", "0", "0", "M"}, {"A", "A2", "0", "0", "F"},
                                 {"A", "A3", "A1", "A2", "F"}, {"B", "B1", "0", "0", "M"},
                                 {"B", "B2", "0", "0", "F"},   {"B", "B3", "B1", "B2", "M"},
                                 {"B", "B4", "B1", "B2", "F"}};
  std::string typed = "1111011";  // B2 is not typed
  for (int i = 1; i <= 40; ++i) {
    persons.push_back({"C", "C" + std::to_string(i), "0", "0", i % 2 == 0 ? "F" : "M"});
    typed += '1';
  }
  const int typed_count = 46;
  std::mt19937 random(7);
  std::vector<std::string> snps;
  for (int l = 0; l < 16 * 1024 + 300; ++l) {
    std::string codes;
    for (int s = 0; s < typed_count; ++s) {
      const int r = static_cast<int>(random() % 10);
      codes += s == 2 ? '3' : l % 17 == 0 ? (r < 2 ? '3' : '2') : static_cast<char>('0' + (r < 2 ? 3 : r % 3));
    }
    snps.push_back(codes);
  }
  build(persons, snps, typed, -1.0);
}

}  // namespace

// The bit-plane sums against the estimator's definition taken SNP by SNP: random codes with
// missing genotypes, monomorphic SNPs, a person missing everywhere and one not typed, over more
// than one block of planes (16 chunks of SNPs) and a number that fills no whole word; three pedigrees, so slots are
// found across pedigree blocks, and the third, of 40 members, starts inside a byte of the SNP
// columns and spans more than one word of them.
TEST(SnpPairSums, EqualTheSumsTakenSnpBySnp) {
  build_three_pedigrees();
  const int typed_count = 46;
  dro::SnpPairSums sums;
  ASSERT_TRUE(sums.prepare());
  ASSERT_TRUE(sums.pedigree_sums({}));

  // Each fixed-point weight is off by less than 2^-37, and the reference adds in floating point.
  const double tolerance = 1e-11 * cfg.binary_snps;
  std::vector<int32_t> g(static_cast<std::size_t>(cfg.people));
  for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
    const int32_t first = sd.pedigree_start(p);
    const int32_t last = sd.pedigree_twin_finish(p);
    const std::size_t n = static_cast<std::size_t>(pairs(p));
    std::vector<double> want_num(n, 0.0), want_den(n, 0.0);
    for (int32_t l = 1; l <= cfg.binary_snps; ++l) {
      analysis_support::fetch_snp_genotypes(l, g);
      const double f = sd.snp_locus(l).allele1_frequency;
      const double homo = 4.0 * ((1.0 - f) * (1.0 - f) + f * f);
      for (int32_t i = first; i <= last; ++i)
        for (int32_t j = first; j <= i; ++j) {
          const int32_t gi = g[static_cast<std::size_t>(i - 1)];
          const int32_t gj = g[static_cast<std::size_t>(j - 1)];
          if (gi == 3 || gj == 3) continue;
          const auto q = static_cast<std::size_t>(tools::locate_vector_index(i, j, first - 1) - 1);
          want_num[q] = (want_num[q] + dro::allele_matches[gi][gj]) - homo;
          want_den[q] += 4.0 - homo;
        }
    }
    for (std::size_t q = 0; q < n; ++q) {
      EXPECT_NEAR(sums.numerator(p, static_cast<int64_t>(q) + 1), want_num[q], tolerance) << "pedigree " << p << " pair " << q + 1;
      EXPECT_NEAR(sums.denominator(p, static_cast<int64_t>(q) + 1), want_den[q], tolerance) << "pedigree " << p << " pair " << q + 1;
    }
  }
  // The portable loop gives the same integers as the processor's, from a slot inside a byte.
  const std::size_t all = typed_count * (typed_count - 1) / 2;
  std::vector<int64_t> best(all), best_het(all), plain(all), plain_het(all);
  ASSERT_TRUE(sums.pair_kernel(2, typed_count - 1, best, best_het));
  ASSERT_TRUE(sums.pair_kernel(2, typed_count - 1, plain, plain_het, dro::SnpPairSums::Kernel::portable));
  EXPECT_EQ(best, plain);
  EXPECT_EQ(best_het, plain_het);

  // A3 is missing everywhere and B2 untyped: no SNP in common, sums exactly 0.
  const int32_t a = pedigree_index("A");
  EXPECT_EQ(sums.denominator(a, pair_position(a, "A3", "A1")), 0.0);
  EXPECT_EQ(sums.numerator(a, pair_position(a, "A3", "A3")), 0.0);
  const int32_t b = pedigree_index("B");
  EXPECT_EQ(sums.denominator(b, pair_position(b, "B2", "B4")), 0.0);
}

// A streamed read's pass, which reads the file again in blocks, gives the sums of the held columns
// exactly, also for a SNP a filter dropped after the read (its column is still recoded, as the held
// array has it) and for a range of SNPs that starts inside a chunk.
TEST(SnpPairSums, StreamedPassEqualsTheHeldColumns) {
  build_three_pedigrees();
  RunFiles out("snp_kinship_streamed");
  // The file of the built columns: memory codes 0, 1, 2, 3 are file codes 0, 2, 3, 1.
  const std::string path = ::testing::TempDir() + "snp_kinship_streamed.bed";
  constexpr int file_code[4] = {0, 2, 3, 1};
  const int64_t column = sd.snp_bit.size(1);
  Bytes file = unphased_header;
  for (int32_t l = 1; l <= cfg.binary_snps; ++l)
    for (int64_t j = 1; j <= column; ++j) {
      const uint8_t b = sd.snp_bit(j, l);
      int f = 0;
      for (int slot = 0; slot < 4; ++slot) f |= file_code[(b >> (2 * slot)) & 3] << (2 * slot);
      file.push_back(static_cast<uint8_t>(f));
    }
  write_file(path, file);
  cfg.snp_data_file = path;

  struct Sums {
    std::vector<double> numerator, denominator;
    bool operator==(const Sums&) const = default;
  };
  const auto sums_of_read = [&](int32_t model, bool streamed) {
    cfg.model = model;  // model 1 streams the genotypes, model 4 holds them
    cfg.all_unphased = 0;
    int32_t data_status = 99;
    int32_t phase_status = 99;
    rng_draws::WichmannHill stream(cfg.seed1, cfg.seed2, cfg.seed3);
    const data_readers::SnpReplay replay =
        data_readers::read_snp_binary_data(stream, 0, 0, data_status, phase_status);
    EXPECT_EQ(data_status, 0);
    EXPECT_EQ(replay.streamed, streamed);
    sd.snp_locus(40).excluded = 1;
    dro::SnpPairSums sums;
    EXPECT_TRUE(sums.prepare());
    EXPECT_TRUE(sums.pedigree_sums(replay));
    Sums all;
    for (int32_t p = 1; p <= cfg.pedigrees; ++p)
      for (int64_t q = 1; q <= pairs(p); ++q) {
        all.numerator.push_back(sums.numerator(p, q));
        all.denominator.push_back(sums.denominator(p, q));
      }
    sd.snp_locus(40).excluded = 0;
    return all;
  };
  for (const auto& [first, last] : {std::pair(1, cfg.binary_snps), std::pair(700, cfg.binary_snps - 5)}) {
    SCOPED_TRACE(first);
    cfg.included_snps_defined = first > 1 ? 1 : 0;
    cfg.first_included_snp = first;
    cfg.last_included_snp = last;
    const Sums held = sums_of_read(4, false);
    EXPECT_GT(held.denominator[1], 0.0);
    for (const int32_t threads : {1, 3}) {
      threads::set_thread_count(threads);
      EXPECT_TRUE(sums_of_read(1, true) == held) << threads << " threads";
    }
    threads::set_thread_count(0);
  }
  std::remove(path.c_str());
}

// Each check stops the option with its message before anything changes: no table, the cut point as
// it was, the data still phased.
TEST(SnpKinshipChecks, StopBeforeAnythingChanges) {
  struct Case {
    const char* what;
    int32_t model, flanking, fisher, autosomal, xlinked;
    const char* message;
  };
  const Case cases[] = {
      {"model 0", 0, 5, 0, 1, 0, "IN THIS ANALYSIS OPTION, MODEL MUST BE 1, 2, 3, OR 4."},
      {"model 5", 5, 5, 0, 1, 0, "IN THIS ANALYSIS OPTION, MODEL MUST BE 1, 2, 3, OR 4."},
      {"model 2, window of 2F SNPs", 2, 2, 0, 1, 0, "SNP MAP TOO SMALL FOR DESIRED WINDOW WIDTH."},
      {"model 2, negative flanking", 2, -1, 0, 1, 0, "FLANKING_SNPS AT LEAST 0."},
      {"fisher_option, model 3", 3, 5, 1, 1, 0, "DEDICATED KINSHIP ESTIMATION OPTION, NOT CALLED FROM ANOTHER"},
      {"fisher_option, model 4", 4, 5, 1, 1, 0, "DEDICATED KINSHIP ESTIMATION OPTION, NOT CALLED FROM ANOTHER"},
      {"neither chromosome flag", 1, 5, 0, 0, 0, "ALL SNPS MUST BE AUTOSOMAL OR ALL SNPS MUST BE X-LINKED."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunFiles out("snp_kinship_checks");
    build(trio, {"012", "210", "111", "020"});
    cfg.all_phased = 1;
    cfg.all_unphased = 0;
    cfg.model = c.model;
    cfg.flanking_snps = c.flanking;
    cfg.fisher_option = c.fisher;
    cfg.all_snps_autosomal = c.autosomal;
    cfg.all_snps_xlinked = c.xlinked;
    testing_support::run_entry(relatedness_option::kinship_coefficients);
    EXPECT_EQ(sd.run_status.stop_program, 1);
    EXPECT_EQ(sd.run_status.finished_program, 0);
    EXPECT_NE(out.output().find(c.message), std::string::npos) << out.output();
    EXPECT_NE(out.output().find(" PARLIX TERMINATED!"), std::string::npos);
    EXPECT_FALSE(sd.kinship_coefficient.allocated());
    EXPECT_EQ(cfg.pedigree_cut_point, 0.05);
    EXPECT_EQ(cfg.all_phased, 1);
    EXPECT_EQ(out.summary(), "");
  }
}

// With 2F + 1 SNPs the window check passes, and both chromosome flags mean autosomal.
TEST(SnpKinshipChecks, WindowOfTwoFPlusOneAndBothFlagsPass) {
  RunFiles out("snp_kinship_window");
  build(trio, {"012", "210", "111", "020", "000"});
  cfg.model = 2;
  cfg.flanking_snps = 2;
  cfg.fisher_option = 1;  // the table stays for the check
  testing_support::run_entry(relatedness_option::kinship_coefficients);
  EXPECT_EQ(out.output().find("WINDOW WIDTH"), std::string::npos) << out.output();
  EXPECT_EQ(sd.kinship_coefficient.ubound(2), 6) << "binary_snps / increment + 1 sets";

  RunFiles again("snp_kinship_flags");
  build(trio, {"012", "210", "111", "020", "000"});
  cfg.all_snps_xlinked = 1;
  testing_support::run_entry(relatedness_option::kinship_coefficients);
  EXPECT_EQ(sd.run_status.finished_program, 1);
  EXPECT_NE(again.summary().find("HAS AVERAGE INBREEDING COEFFICIENT"), std::string::npos);
}

// The cut point becomes 0.05 held in single precision unless PEDIGREE_CUT_POINT was given.
TEST(SnpKinshipEntry, CutPointDefaultsUnlessGiven) {
  for (const auto& [changed, given, expected] :
       {std::tuple{0, 0.3, 0.05000000074505806}, std::tuple{1, 0.3, 0.3}, std::tuple{1, 0.05, 0.05}}) {
    RunFiles out("snp_kinship_cut_point");
    build(trio, {"012", "210"});
    cfg.changed_pedigree_cut_point = changed;
    cfg.pedigree_cut_point = given;
    testing_support::run_entry(relatedness_option::kinship_coefficients);
    EXPECT_EQ(sd.run_status.finished_program, 1);
    EXPECT_EQ(cfg.pedigree_cut_point, expected);
  }
}

// The estimate rules as the table shows them. Every SNP has p = 0.5 (homo = 2, het = 2):
// - DAD is not typed: his pairs take the pedigree kinship and show "    --  ";
// - S1 and S2 (sibs) are never typed at the same SNP: the pedigree kinship 0.25, printed;
// - MOM is heterozygous at 3 of 4 SNPs: self estimate (2 + 0)/8 = 0.25, raised to 0.5;
// - MOM and S1, opposite homozygotes at SNP 4: numerator -2, 0.00000 in the fresh table;
// - KID is heterozygous everywhere: self numerator 0, stored as 0.5;
// - ONLY, alone in its pedigree, homozygous at 3 of 4 SNPs: self 6/8, inbreeding 0.5.
TEST(SnpKinshipEstimates, RulesAsTheTableShowsThem) {
  const std::vector<Person> persons = {{"P1", "DAD", "0", "0", "M"},     {"P1", "MOM", "0", "0", "F"},
                                       {"P1", "KID", "DAD", "MOM", "F"}, {"P1", "S1", "DAD", "MOM", "M"},
                                       {"P1", "S2", "DAD", "MOM", "F"},  {"P2", "ONLY", "0", "0", "F"}};
  // Slots: MOM KID S1 S2 ONLY.
  build(persons, {"11230", "11322", "11131", "01230"}, "011111");
  RunFiles out("snp_kinship_rules");
  testing_support::run_entry(relatedness_option::kinship_coefficients);
  ASSERT_EQ(sd.run_status.finished_program, 1) << out.output();
  const std::string table = out.summary();
  EXPECT_EQ(row_of(table, "KID", "DAD"), "       1  P1         KID       DAD        0.25000       --  ");
  EXPECT_EQ(row_of(table, "S2", "S1"), "       1  P1         S2        S1         0.25000    0.25000");
  EXPECT_EQ(row_of(table, "MOM", "MOM"), "       1  P1         MOM       MOM        0.50000    0.50000");
  EXPECT_EQ(row_of(table, "S1", "MOM"), "       1  P1         S1        MOM        0.25000    0.00000");
  EXPECT_EQ(row_of(table, "KID", "KID"), "       1  P1         KID       KID        0.50000    0.50000");
  // A one-member pedigree: its header, one self row and its inbreeding line.
  EXPECT_NE(table.find("  NUMBER   NAME      FIRST     SECOND    PED-BASED  SNP-BASED\n \n"
                       "       2  P2         ONLY      ONLY       0.50000    0.75000\n\n"
                       " PEDIGREE P2 HAS AVERAGE INBREEDING COEFFICIENT 0.50000.\n"),
            std::string::npos)
      << table;
  EXPECT_NE(out.output().find(" THE SUMMARY FILE CONTAINS THE PEDIGREE-BASED AND SNP-BASED\n"
                              " GLOBAL KINSHIP COEFFICIENTS.\n"),
            std::string::npos);
  EXPECT_FALSE(sd.kinship_coefficient.allocated());
}

// X-linked data: the inbreeding average over the females only, divided by their number; no line
// for a pedigree of males only. A male's pedigree self kinship is 1.
TEST(SnpKinshipEstimates, XLinkedInbreedingOverFemales) {
  const std::vector<Person> persons = {{"F", "DAD", "0", "0", "M"},     {"F", "MOM", "0", "0", "F"},
                                       {"F", "GIRL", "DAD", "MOM", "F"}, {"M", "M1", "0", "0", "M"},
                                       {"M", "M2", "0", "0", "M"}};
  // GIRL homozygous at every SNP: self (4 x 2)/8 = 1, F = 1; MOM heterozygous: self 0.5, F = 0.
  build(persons, {"21022", "21200", "01022", "01200"}, "", 0.5, "XXXX");
  RunFiles out("snp_kinship_x");
  testing_support::run_entry(relatedness_option::kinship_coefficients);
  ASSERT_EQ(sd.run_status.finished_program, 1) << out.output();
  const std::string table = out.summary();
  EXPECT_NE(table.find(" PEDIGREE F HAS AVERAGE FEMALE INBREEDING COEFFICIENT 0.50000.\n"), std::string::npos)
      << table;
  EXPECT_EQ(table.find("PEDIGREE M HAS"), std::string::npos);
  EXPECT_EQ(row_of(table, "DAD", "DAD"), "       1  F          DAD       DAD        1.00000    1.00000");
}

// fisher_option with model 1: the table stays allocated with both sets filled, nothing is
// written, finished_program is left alone, and the phased data come back unphased.
TEST(SnpKinshipEntry, FisherOptionHandsTheTableBack) {
  build(trio, {"010", "213", "111", "020"});
  cfg.all_phased = 1;  // codes 1 and 2 are the two phased heterozygotes, 3 the phased 2|2
  cfg.all_unphased = 0;
  cfg.fisher_option = 1;
  RunFiles out("snp_kinship_fisher");
  testing_support::run_entry(relatedness_option::kinship_coefficients);
  EXPECT_EQ(sd.run_status.stop_program, 0);
  EXPECT_EQ(sd.run_status.finished_program, 0);
  EXPECT_EQ(out.output(), "");
  EXPECT_EQ(out.summary(), "");
  ASSERT_TRUE(sd.kinship_coefficient.allocated());
  EXPECT_EQ(kinship(0, "P1", "KID", "DAD"), 0.25);
  EXPECT_EQ(kinship(1, "P1", "KID", "DAD"), 0.5) << "(2 + 0 + 0 + 2) / 8 once unphased";
  EXPECT_EQ(cfg.all_unphased, 1);
  EXPECT_EQ(cfg.all_phased, 0);
  EXPECT_EQ(snp_codes(2), "112");
  EXPECT_EQ(snp_codes(3), "111");
}

// A deviant pair's statistic too wide for the eight characters of "(F8.4)" (the ratio to a pedigree
// kinship near 0) takes the exponent form of eight characters: (0.05 - 1e-5)/1e-5 = 4999.
TEST(SnpKinshipDeviantPairs, StatisticsTooWideForTheirField) {
  build(trio, {"010", "213", "111", "020"});
  cfg.fisher_option = 1;
  RunFiles out("snp_kinship_deviant_wide");
  testing_support::run_entry(relatedness_option::kinship_coefficients);
  ASSERT_TRUE(sd.kinship_coefficient.allocated());
  const int64_t q = pair_position(1, "KID", "DAD");
  sd.kinship_coefficient(1, 0).values(q) = 1e-5;
  sd.kinship_coefficient(1, 1).values(q) = 0.05;
  ASSERT_TRUE(dro::write_snp_deviant_pairs());
  const std::string summary = out.summary();
  EXPECT_NE(summary.find("\n       1  P1         KID       DAD        0.00001    0.05000     .50E+04\n"),
            std::string::npos)
      << summary;
  EXPECT_EQ(summary.find('*'), std::string::npos) << summary;
}

// A table that exists with the right shape is kept: a pair whose numerator is not positive keeps
// its old value. One of another shape (one set fewer, or another pedigree size) is made anew, so no
// stale value survives and nothing is written out of bounds.
TEST(SnpKinshipEntry, ExistingTableKeptOnlyWhenItsShapeFits) {
  // DAD and MOM opposite homozygotes everywhere: a negative numerator.
  const auto run_with_table = [](int32_t sets, int64_t length) {
    build(trio, {"021", "201"});
    cfg.fisher_option = 1;
    sd.kinship_coefficient.allocate(Bounds(1, 1), Bounds(0, sets));
    for (int32_t s = 0; s <= sets; ++s) {
      sd.kinship_coefficient(1, s).values.allocate(length);
      sd.kinship_coefficient(1, s).values.fill(0.375);
    }
    testing_support::run_entry(relatedness_option::kinship_coefficients);
    EXPECT_EQ(sd.run_status.stop_program, 0);
    EXPECT_EQ(sd.kinship_coefficient.ubound(2), 1);
    return kinship(1, "P1", "MOM", "DAD");
  };
  EXPECT_EQ(run_with_table(1, 6), 0.375) << "the right shape is reused";
  EXPECT_EQ(run_with_table(0, 6), 0.0) << "too few sets";
  EXPECT_EQ(run_with_table(1, 3), 0.0) << "vectors too short";
  EXPECT_EQ(sd.kinship_coefficient(1, 1).values.size(), 6);
}
