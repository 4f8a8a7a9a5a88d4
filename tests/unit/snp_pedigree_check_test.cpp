// The binary SNP data checked against the pedigree file as they are read: the parent-child pairs
// and MZ twin sets whose genotypes disagree far beyond genotyping errors, in every coding of the
// data file, and when the run stops rather than warns.
#include "input/snp_pedigree_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../support/snp_file_read.h"
#include "../support/snp_fixture.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/core/units.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::testing_support;

namespace {

constexpr int kSnps = 200;

// The smallest count of opposite homozygotes (or differing genotypes) of n compared SNPs that lies
// far beyond errors: the smallest k with P(X >= k) < 1E-6 for X binomial(n, 0.01), from scipy's
// binom.sf.
TEST(SnpPedigreeCheck, CountsFarBeyondErrorsFollowTheBinomialBound) {
  const std::vector<std::pair<int32_t, int32_t>> smallest = {{10, 5},   {20, 6},   {50, 7},  {100, 9},
                                                              {150, 11}, {200, 13}, {500, 20}, {2048, 46}};
  for (const auto& [n, k] : smallest) {
    EXPECT_FALSE(data_readers::far_beyond_errors(k - 1, n)) << n;
    EXPECT_TRUE(data_readers::far_beyond_errors(k, n)) << n;
  }
  EXPECT_FALSE(data_readers::far_beyond_errors(0, 0));
}

// Persons of a family study with one text of kSnps dosages each ('0', '1', '2' copies of allele 2,
// '3' missing), written as a data file of the given coding and read.
struct Member {
  Person line;
  std::string dosages;
};

enum class Coding { unphased, phased, mixed };

struct SnpPedigreeRead : SnpFileReadTest {
  // The file fields of one slot: unphased file pairs, or phased alleles (a heterozygote 1|2 at
  // even SNPs and 2|1 at odd ones); mixed data take the phased form at slots of even rank.
  static unsigned field(char dosage, int64_t snp, int64_t slot, Coding coding) {
    const bool phased = coding == Coding::phased || (coding == Coding::mixed && slot % 2 == 0);
    switch (dosage) {
      case '0': return 0;
      case '1': return phased ? (snp % 2 == 0 ? 2u : 1u) : 2u;
      case '2': return 3;
    }
    return phased ? 0u : 1u;  // missing: unphased only
  }

  // Builds the study, writes its files and reads them; returns the output file's new text.
  std::string read(const std::vector<Member>& members, Coding coding = Coding::unphased,
                   const std::string& snp_types = std::string(kSnps, 'A')) {
    std::vector<Person> lines;
    for (const Member& m : members) lines.push_back(m.line);
    build_study({.persons = lines, .stage = Stage::Stored, .snp_types = snp_types});
    // M and Y: SNPs on the mitochondrial and the Y chromosome, counted as autosomal.
    for (int32_t k = 1; k <= kSnps; ++k) {
      const char type = snp_types[static_cast<std::size_t>(k - 1)];
      if (type != 'M' && type != 'Y') continue;
      sd.snp_locus(k).chromosome = type == 'M' ? "MT" : "Y";
      sd.snp_locus(k).chromosome_type = "A";
    }
    cfg.all_unphased = 0;
    cfg.all_phased = 0;
    cfg.snp_data_file = data_path;
    cfg.pedigree_file = "families.ped";
    cfg.snp_phase_file = "";
    const auto n = static_cast<int64_t>(members.size());
    Bytes data = coding == Coding::unphased ? unphased_header : coding == Coding::phased ? phased_header : mixed_header;
    Bytes phases;
    for (int64_t k = 0; k < kSnps; ++k) {
      Bytes column(static_cast<std::size_t>(snp_column_bytes(n)), 0);
      Bytes phase_column(static_cast<std::size_t>(snp_phase_column_bytes(n)), 0);
      for (int64_t s = 0; s < n; ++s) {
        const char d = members[static_cast<std::size_t>(s)].dosages[static_cast<std::size_t>(k)];
        column[s / 4] = static_cast<uint8_t>(column[s / 4] | field(d, k, s, coding) << (2 * (s % 4)));
        if (coding == Coding::mixed && s % 2 == 0 && d != '3') phase_column[s / 8] |= static_cast<uint8_t>(1u << (s % 8));
      }
      data.insert(data.end(), column.begin(), column.end());
      phases.insert(phases.end(), phase_column.begin(), phase_column.end());
    }
    write_file(data_path, data);
    if (coding == Coding::mixed) {
      write_file(phase_path, phases);
      cfg.snp_phase_file = phase_path;
    }
    SnpFileReadTest::read();
    return output();
  }
};

std::string text(std::initializer_list<std::string> lines) {
  std::string s = "\n";
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

std::string dosages(std::initializer_list<std::pair<int, char>> runs) {
  std::string s;
  for (const auto& [n, d] : runs) s += std::string(static_cast<std::size_t>(n), d);
  return s;
}
const std::string all_0 = dosages({{kSnps, '0'}});
const std::string all_1 = dosages({{kSnps, '1'}});
const std::string all_2 = dosages({{kSnps, '2'}});
// Homozygous for allele 2 at 30 SNPs: opposite to a homozygote of allele 1 there.
const std::string other = dosages({{30, '2'}, {kSnps - 30, '1'}});

// Trios F1 .. Fn of a father homozygous for allele 1, a mother homozygous for allele 2 and a
// heterozygous son; the son of each trio in `replaced` has the dosages `child` instead.
std::vector<Member> trios(int n, const std::vector<int>& replaced = {}, const std::string& child = other,
                          const std::string& sex = "M") {
  std::vector<Member> members;
  for (int f = 1; f <= n; ++f) {
    const std::string name = "F" + std::to_string(f);
    const bool swapped = std::find(replaced.begin(), replaced.end(), f) != replaced.end();
    members.push_back({{name, "FA", "0", "0", "M"}, all_0});
    members.push_back({{name, "MO", "0", "0", "F"}, all_2});
    members.push_back({{name, "C", "FA", "MO", sex}, swapped ? child : all_1});
  }
  return members;
}

std::vector<Member> operator+(std::vector<Member> a, const std::vector<Member>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A family of parents and four children homozygous for allele 1, the father replaced by a person
// opposite to them at 30 SNPs.
const std::vector<Member> wrong_father = {{{"BIG", "FA", "0", "0", "M"}, other},
                                          {{"BIG", "MO", "0", "0", "F"}, all_0},
                                          {{"BIG", "K1", "FA", "MO", "M"}, all_0},
                                          {{"BIG", "K2", "FA", "MO", "F"}, all_0},
                                          {{"BIG", "K3", "FA", "MO", "M"}, all_0},
                                          {{"BIG", "K4", "FA", "MO", "F"}, all_0}};

// The warning naming `count` pairs; pairs in more than two pedigrees name the reordering.
std::string pairs_warning(int count, std::initializer_list<std::string> pairs, int pedigrees = 1) {
  std::string s = " *** WARNING *** " + std::to_string(count) +
                  (count == 1 ? " PARENT-CHILD PAIR IS" : " PARENT-CHILD PAIRS ARE") +
                  " OPPOSITE HOMOZYGOTES AT FAR MORE SNPS";
  s = pedigrees > 2 ? text({s, " THAN GENOTYPING ERRORS GIVE, IN " + std::to_string(pedigrees) +
                                   " PEDIGREES (THE PEDIGREE FILE WAS LIKELY REORDERED",
                            " OR EDITED AFTER THE SNP DATA FILE WAS WRITTEN):"})
                    : text({s, " THAN GENOTYPING ERRORS GIVE (A SAMPLE SWAP OR A WRONG PARENT IS LIKELY):"});
  for (const std::string& p : pairs) s += p + "\n";
  return s;
}
std::string pair(const std::string& pedigree, const std::string& parent, const std::string& child,
                 const std::string& counts = "30 OF 200") {
  return " IN PEDIGREE NAMED " + pedigree + ": PARENT " + parent + " AND CHILD " + child + ", AT " + counts + " SNPS.";
}

// A few disagreeing pairs warn, naming each, in every coding of the data; relatives that agree give
// no word, and neither do pairs that agree but at SNPs where one is missing.
TEST_F(SnpPedigreeRead, AFewDisagreeingPairsAreNamedInEveryCoding) {
  for (const Coding coding : {Coding::unphased, Coding::phased, Coding::mixed}) {
    SCOPED_TRACE(static_cast<int>(coding));
    EXPECT_EQ(read(trios(10), coding), "");
    EXPECT_EQ(data_status, 0);
    EXPECT_EQ(read(trios(10, {4}), coding), pairs_warning(1, {pair("F4", "FA", "C")}));
    EXPECT_EQ(data_status, 0);
  }
  EXPECT_EQ(read(trios(10, {4}, dosages({{30, '2'}, {20, '3'}, {kSnps - 50, '1'}}))),
            pairs_warning(1, {pair("F4", "FA", "C", "30 OF 180")}));
  EXPECT_EQ(read(trios(10, {4}, dosages({{12, '2'}, {kSnps - 12, '1'}}))), "");  // 12 of 200: errors may give it
}

// The run stops when the disagreeing pairs are more than a twentieth of the pairs compared and
// more than the pairs of two persons hold (a swap of two samples breaks only theirs).
TEST_F(SnpPedigreeRead, ManyDisagreeingPairsStopTheRead) {
  const std::string stop =
      text({" *** ERROR *** THE SNP DATA FILE " + data_path, " DISAGREES WITH THE PEDIGREE FILE families.ped:",
            " 3 OF THE 20 PARENT-CHILD PAIRS TYPED AT THE SNPS ARE OPPOSITE HOMOZYGOTES",
            " AT FAR MORE SNPS THAN GENOTYPING ERRORS GIVE, THE FIRST IN THE PEDIGREE FILE", pair("F2", "FA", "C"),
            " THE SNP DATA FILE HOLDS THE TYPED PERSONS IN PEDIGREE-FILE ORDER: THE PEDIGREE",
            " FILE WAS LIKELY REORDERED OR EDITED AFTER THE SNP DATA FILE WAS WRITTEN."});
  EXPECT_EQ(read(trios(10, {2, 5, 9})), stop);
  EXPECT_EQ(data_status, -1);
  EXPECT_TRUE(io::is_open(snp_data_unit));  // a file that fails its check stays open
  io::close(snp_data_unit);

  // The same three pairs of 60 (a twentieth) or 200: a few; of 58, many.
  for (const int families : {30, 100}) {
    EXPECT_EQ(read(trios(families, {2, 5, 9})),
              pairs_warning(3, {pair("F2", "FA", "C"), pair("F5", "FA", "C"), pair("F9", "FA", "C")}, 3));
    EXPECT_EQ(data_status, 0);
  }
  read(trios(29, {2, 5, 9}));
  EXPECT_EQ(data_status, -1);
  io::close(snp_data_unit);

  // Four pairs of 28 that one person holds, and the pair of a second: a few; with a third, many.
  const std::string big = pair("BIG", "FA", "K1") + "\n" + pair("BIG", "FA", "K2") + "\n" + pair("BIG", "FA", "K3") +
                          "\n" + pair("BIG", "FA", "K4");
  EXPECT_EQ(read(trios(10) + wrong_father), pairs_warning(4, {big}));
  EXPECT_EQ(read(trios(10, {7}) + wrong_father), pairs_warning(5, {pair("F7", "FA", "C"), big}, 2));
  EXPECT_EQ(data_status, 0);
  read(trios(10, {3, 7}) + wrong_father);
  EXPECT_EQ(data_status, -1);
}

// With few SNPs no pair is far beyond errors alone, but all pairs together are: children typed at
// 10 SNPs, each opposite to both parents at 2 of them. Of 60 pairs, all 60 are opposite
// homozygotes at one SNP or more where an error rate of 1 in 100 gives 60 (1 - 0.99^10) = 5.74:
// the run stops. In 10 of the 30 trios only, 20 such pairs are too few (the Chernoff bound on 20
// or more at a mean of 5.74 is exp(20 - 5.74 - 20 ln(20/5.74)) = 2.3E-5); in 3 trios 6 pairs at
// 10 SNPs could not show a shift at all, and a line says so.
TEST_F(SnpPedigreeRead, AllPairsTogetherStopAShiftSeenAtFewSnps) {
  const std::string at_ten = dosages({{2, '2'}, {2, '0'}, {6, '1'}, {kSnps - 10, '3'}});
  std::vector<Member> shifted = trios(30);
  for (std::size_t j = 2; j < shifted.size(); j += 3) shifted[j].dosages = at_ten;
  EXPECT_EQ(read(shifted),
            text({" *** ERROR *** THE SNP DATA FILE " + data_path, " DISAGREES WITH THE PEDIGREE FILE families.ped:",
                  " 60 OF THE 60 PARENT-CHILD PAIRS TYPED AT THE SNPS ARE OPPOSITE HOMOZYGOTES",
                  " AT ONE SNP OR MORE, WHERE GENOTYPING ERRORS GIVE AT MOST 6, THE FIRST",
                  " IN THE PEDIGREE FILE", pair("F1", "FA", "C", "2 OF 10"),
                  " THE SNP DATA FILE HOLDS THE TYPED PERSONS IN PEDIGREE-FILE ORDER: THE PEDIGREE",
                  " FILE WAS LIKELY REORDERED OR EDITED AFTER THE SNP DATA FILE WAS WRITTEN."}));
  EXPECT_EQ(data_status, -1);
  io::close(snp_data_unit);

  const std::string typed_ten = dosages({{10, '1'}, {kSnps - 10, '3'}});
  for (std::size_t j = 32; j < shifted.size(); j += 3) shifted[j].dosages = typed_ten;
  EXPECT_EQ(read(shifted), "");
  EXPECT_EQ(data_status, 0);

  shifted.resize(9);
  EXPECT_EQ(read(shifted),
            text({" *** WARNING *** 6 PARENT-CHILD PAIRS COMPARED AT UP TO 10 SNPS: TOO FEW TO TELL A REORDERED "
                  "PEDIGREE FILE."}));
  EXPECT_EQ(data_status, 0);
}

// A pair is compared only at the SNPs it shares by descent (a father is left out at X): the child
// opposite to its father (or mother) at 30 SNPs of a chromosome is named where they are compared,
// and passes where they are not.
TEST_F(SnpPedigreeRead, PairsAreComparedWhereTheyShareTheSnpByDescent) {
  const std::string half = std::string(kSnps / 2, 'A');
  const std::string opposite_mother = dosages({{30, '0'}, {kSnps - 30, '1'}});
  struct Case {
    const char* what;
    std::string types;
    const char* sex;
    const std::string& child;
    std::string warning;
  };
  const std::vector<Case> cases = {
      {"X: mother and daughter", std::string(kSnps, 'X'), "F", opposite_mother,
       pairs_warning(1, {pair("F4", "MO", "C")})},
      {"X: father and daughter", std::string(kSnps, 'X'), "F", other, ""},
      // The other sons, heterozygous, are missing at X: one pair is left, at the son's 30 typed SNPs.
      {"X: father and son", std::string(kSnps, 'X'), "M", other,
       text({" *** WARNING *** 1 PARENT-CHILD PAIR COMPARED AT UP TO 30 SNPS: TOO FEW TO TELL A REORDERED PEDIGREE "
             "FILE."})},
      {"X then autosomes: father and daughter", std::string(kSnps / 2, 'X') + half, "F", other, ""},
      {"autosomes then X: father and daughter", half + std::string(kSnps / 2, 'X'), "F", other,
       pairs_warning(1, {pair("F4", "FA", "C", "30 OF 100")})},
      {"XY: father and son", std::string(kSnps, 'Z'), "M", other, pairs_warning(1, {pair("F4", "FA", "C")})},
      {"MT: mother and son", std::string(kSnps, 'M'), "M", opposite_mother, pairs_warning(1, {pair("F4", "MO", "C")})},
      {"MT: father and daughter", std::string(kSnps, 'M'), "F", other, ""},
      {"Y: father and son", std::string(kSnps, 'Y'), "M", other, pairs_warning(1, {pair("F4", "FA", "C")})},
      {"Y: mother and son", std::string(kSnps, 'Y'), "M", opposite_mother, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read(trios(10, {4}, c.child, c.sex), Coding::unphased, c.types), c.warning) << c.what;
    EXPECT_EQ(data_status, 0) << c.what;
  }
}

// MZ twin sets whose typed members differ far beyond errors are named with the SNPs at which two of
// them differ; a set of three counts a SNP at which any two typed members differ.
TEST_F(SnpPedigreeRead, MzTwinsWhoseGenotypesDifferAreNamed) {
  const std::vector<Member> twins = {
      {{"TW", "FA", "0", "0", "M"}, all_1},
      {{"TW", "MO", "0", "0", "F"}, all_1},
      {{"TW", "T1", "FA", "MO", "M", "MZ1"}, all_0},
      {{"TW", "T2", "FA", "MO", "M", "MZ1"}, dosages({{160, '0'}, {40, '2'}})},
      {{"TW", "T3", "FA", "MO", "F", "MZ2"}, all_0},
      {{"TW", "T4", "FA", "MO", "F", "MZ2"}, dosages({{12, '1'}, {kSnps - 12, '0'}})},
      {{"TW", "T5", "FA", "MO", "F", "MZ3"}, dosages({{100, '3'}, {100, '1'}})},
      {{"TW", "T6", "FA", "MO", "F", "MZ3"}, dosages({{50, '3'}, {150, '1'}})},
      {{"TW", "T7", "FA", "MO", "F", "MZ3"}, dosages({{20, '3'}, {30, '1'}, {30, '2'}, {120, '1'}})}};
  EXPECT_EQ(read(twins),
            text({" *** WARNING *** MZ TWINS NAMED T1 AND T2", " IN PEDIGREE NAMED TW",
                  " HAVE DIFFERENT SNP GENOTYPES AT 40 OF THE 200 SNPS COMPARED,", " FAR MORE THAN GENOTYPING ERRORS GIVE."}) +
                text({" *** WARNING *** MZ TWINS NAMED T5, T6 AND T7", " IN PEDIGREE NAMED TW",
                  " HAVE DIFFERENT SNP GENOTYPES AT 30 OF THE 150 SNPS COMPARED,",
                  " FAR MORE THAN GENOTYPING ERRORS GIVE."}));
  EXPECT_EQ(data_status, 0);
}

}  // namespace
