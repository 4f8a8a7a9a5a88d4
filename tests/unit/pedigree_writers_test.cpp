// The pedigree writers on small built studies: part names past the letters and names that two
// pedigrees share, MZ sets under the trait criterion, pedigrees that write nothing, the positions
// of persons written twice, and the marks of persons typed at the SNPs. The whole files of a
// fixture are golden files of tests/e2e/pedigree_writers_test.cpp.
#include "support/pedigree_writers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../support/run_files.h"
#include "../support/study_builder.h"
#include "../support/study_test.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/core/units.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::testing_support;
using analysis_support::PartCriterion;

namespace {

struct PedigreeWriters : StudyTest {
  PedigreeWriters() : StudyTest("pedigree_writers") {}
  void SetUp() override {
    StudyTest::SetUp();
    open_unit(new_ped_unit);
  }
  std::string written() { return StudyTest::written(new_ped_unit); }
};

// A pedigree of two founders and n children.
std::vector<Person> sibship(const std::string& pedigree, int n, const std::string& twins = "") {
  std::vector<Person> lines = {{pedigree, "FA", "0", "0", "M"}, {pedigree, "MO", "0", "0", "F"}};
  for (int k = 1; k <= n; ++k)
    lines.push_back({pedigree, "K" + std::to_string(k), "FA", "MO", "F",
                     k <= static_cast<int>(twins.size()) ? twins.substr(k - 1, 1) : ""});
  return lines;
}

// The comma-separated fields of a written line, without their blanks.
std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  for (std::size_t at = 0;;) {
    const std::size_t end = line.find(',', at);
    std::string f = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
    f.erase(0, f.find_first_not_of(' ') == std::string::npos ? f.size() : f.find_first_not_of(' '));
    f.erase(f.find_last_not_of(' ') + 1);
    out.push_back(f);
    if (end == std::string::npos) return out;
    at = end + 1;
  }
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

}  // namespace

TEST_F(PedigreeWriters, PartsPastTheLettersAreNamedByNumberWithOneWarning) {
  build_study({.persons = sibship("BIGFAMILY", 64), .stage = Stage::Structured});
  cfg.read_pedigree_records = 1;
  cfg.pedigree = 0;
  analysis_support::print_pedigree_parts(PartCriterion::Child);
  const std::vector<std::string> lines = lines_of(written());
  ASSERT_EQ(lines.size(), 128u);
  // Records "(I8,',',A11,...)": the names right-justified in 11 characters.
  EXPECT_EQ(lines[0], "       1,   A:BIGFAM");
  EXPECT_EQ(lines[2 * 26], "       1,   [:BIGFAM");
  EXPECT_EQ(lines[2 * 61], "       1,   ~:BIGFAM");
  EXPECT_EQ(lines[2 * 62], "       1,   63:BIGFA");
  EXPECT_EQ(lines[2 * 63], "       1,   64:BIGFA");
  const std::string warning =
      "\n *** WARNING *** PEDIGREE BIGFAMIL HAS MORE THAN 62 PARTS; LATER PARTS ARE NAMED BY NUMBER.\n";
  const std::string out = run->output();
  ASSERT_NE(out.find(warning), std::string::npos) << out;
  EXPECT_EQ(out.find(warning, out.find(warning) + 1), std::string::npos);
  EXPECT_EQ(cfg.pedigree, 0) << "the walk leaves the pedigree cursor alone";
}

TEST_F(PedigreeWriters, PedigreesThatGiveTheSameNameAreNamedInAWarning) {
  std::vector<Person> persons = sibship("FAMILY1", 0);
  for (const Person& p : sibship("FAMILY2", 0)) persons.push_back(p);
  persons.push_back({"SOLO", "X"});
  build_study({.persons = persons, .stage = Stage::Structured});
  analysis_support::print_pedigree_parts(PartCriterion::Founder);
  // List-directed without records: each line begins with its part's name; SOLO keeps its own.
  const std::vector<std::string> lines = lines_of(written());
  ASSERT_EQ(lines.size(), 5u);
  const char* names[] = {"A:FAMILY", "B:FAMILY", "A:FAMILY", "B:FAMILY", "SOLO"};
  for (std::size_t k = 0; k < 5; ++k) EXPECT_EQ(fields(lines[k])[0], names[k]);
  // One warning for the pair, though both of their names collide.
  const std::string out = run->output();
  const std::string warning = " *** WARNING *** PEDIGREES FAMILY1 AND FAMILY2 BOTH GIVE A PEDIGREE NAMED A:FAMILY.";
  EXPECT_NE(out.find(warning), std::string::npos) << out;
  EXPECT_EQ(out.find("B:FAMILY."), std::string::npos) << out;
}

TEST_F(PedigreeWriters, TraitPartsFollowThePrimaryTwin) {
  // Twin set A: the primary K1 has a value, its co-twin none; set B: the primary K3 has none, its
  // co-twin K4 has one. K5 is an ordinary child with a value.
  std::vector<Person> persons = sibship("P", 5, "AABB");
  const double none = 1e20;
  const double values[] = {none, none, 20.0, none, none, 21.0, 22.0};
  for (std::size_t k = 0; k < persons.size(); ++k) persons[k].values = {values[k]};
  build_study({.variables = variables(1), .persons = persons, .stage = Stage::Structured, .traits = {{}}});
  cfg.read_pedigree_records = 1;
  analysis_support::print_pedigree_parts(PartCriterion::QuantitativeTrait);
  const std::vector<std::string> lines = lines_of(written());
  ASSERT_EQ(lines.size(), 5u) << written();
  using F = std::vector<std::string>;
  // The parents-first order puts K5 before the twins.
  EXPECT_EQ(fields(lines[0]), (F{"1", "A:P"}));
  EXPECT_EQ(fields(lines[1]), (F{"K5", "", "", "F", "", ""}));
  EXPECT_EQ(fields(lines[2]), (F{"2", "B:P"}));
  EXPECT_EQ(fields(lines[3]), (F{"K1", "", "", "F", "A", ""}));
  EXPECT_EQ(fields(lines[4]), (F{"K2", "", "", "F", "A", ""}));
  // Each written person takes a position; nobody of the set B does.
  EXPECT_EQ(sd.new_order(0), 3);
  EXPECT_EQ(sd.new_order(person_index("P", "K3")), 0);
  EXPECT_EQ(sd.new_order(person_index("P", "K4")), 0);
}

TEST_F(PedigreeWriters, NothingSelectedWritesNothing) {
  build_study({.persons = unrelated("MF"), .stage = Stage::Structured});
  cfg.read_pedigree_records = 1;
  analysis_support::print_pedigree_parts(PartCriterion::Child);
  analysis_support::print_pedigree_parts(PartCriterion::Parent);
  analysis_support::print_nuclear_families();
  EXPECT_EQ(written(), "");
  EXPECT_EQ(sd.new_order(0), 0);
  EXPECT_EQ(sd.new_order_person.size(), 0);
}

TEST_F(PedigreeWriters, APersonInTwoFamiliesHoldsBothPositions) {
  build_study({.persons = {{"F", "G1", "0", "0", "M"},
                           {"F", "G2", "0", "0", "F"},
                           {"F", "P", "G1", "G2", "M"},
                           {"F", "W", "0", "0", "F"},
                           {"F", "C", "P", "W", "F"}},
               .stage = Stage::Structured});
  analysis_support::print_nuclear_families();
  // The families in the order of their mothers: G2's first (A), then W's (B).
  std::vector<std::string> order;
  for (int32_t k = 1; k <= sd.new_order(0); ++k) order.push_back(sd.person(sd.new_order_person(k)).name.str());
  EXPECT_EQ(order, (std::vector<std::string>{"G2", "G1", "P", "W", "P", "C"}));
  EXPECT_EQ(sd.new_order(person_index("F", "P")), 5);
  using F = std::vector<std::string>;
  const std::vector<std::string> lines = lines_of(written());
  EXPECT_EQ(fields(lines[1]), (F{"A:F", "G1", "", "", "M", ""}));
  EXPECT_EQ(fields(lines[2]), (F{"A:F", "P", "G1", "G2", "M", ""}));
  EXPECT_EQ(fields(lines[4]), (F{"B:F", "P", "", "", "M", ""}));
  EXPECT_EQ(fields(lines[5]), (F{"B:F", "C", "P", "W", "F", ""}));
}

// The marks of persons typed at the SNPs: a 10-character column between phenotypes and variables,
// or the typed-at-SNPs factor rewritten, and the positions only for typed persons.
TEST_F(PedigreeWriters, PersonsTypedAtTheSnpsAreMarked) {
  struct Case {
    const char* label;
    const char* typed;
    int32_t typed_number;
    const char* designator;
    std::vector<std::string> last_fields;  // of each person line: the factor (and the typed column)
    std::vector<int32_t> new_order;        // entries 0..3
  };
  const Case cases[] = {
      {"typed column", "101", 0, "EVERYONE", {"YES,YES_SNPS", "NO,", "YES,YES_SNPS"}, {2, 1, 0, 2}},
      {"factor rewritten", "101", 1, "YES", {"YES", "", "YES"}, {2, 1, -1, 2}},
      {"everyone typed", "111", 0, "EVERYONE", {"YES", "NO", "YES"}, {3, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    open_unit(new_ped_unit);
    build_study({.factors = {{"TYPED"}},
                 .persons = {{"A", "X", "0", "0", "M", "", {"YES"}},
                             {"A", "Y", "0", "0", "F", "", {"NO"}},
                             {"A", "Z", "0", "0", "F", "", {"YES"}}},
                 .stage = Stage::Structured,
                 .typed = c.typed});
    cfg.snp_binary_files = 1;
    cfg.snps_typed_number = c.typed_number;
    cfg.all_typed_at_snps = 0;
    cfg.snps_typed_designator = c.designator;
    analysis_support::print_pedigree_parts(PartCriterion::Founder);
    const std::vector<std::string> lines = lines_of(written());
    ASSERT_EQ(lines.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
      const std::vector<std::string> f = fields(lines[k]);
      std::string last = f[6];
      for (std::size_t j = 7; j < f.size(); ++j) last += "," + f[j];
      EXPECT_EQ(last, c.last_fields[k]) << lines[k];
    }
    EXPECT_EQ(range(sd.new_order, 0, 3), c.new_order);
  }
}
