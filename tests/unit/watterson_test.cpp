// The Watterson test against tests/data/watterson/reference.txt (tests/peers/watterson_reference.py):
// the chain transcribed with its own Wichmann-Hill generator gives the same p-values and leaves the
// same seeds; from small configurations the sampled p-values agree with the tail probabilities of
// the chain's stationary distribution. Then the samples that never move, the faults of the sample,
// and one step worked by hand.
#include "support/watterson.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../support/run_files.h"
#include "../support/study_builder.h"
#include "../support/study_test.h"
#include "host/core/constants.h"
#include "host/core/structures.h"

using namespace parlix;
using namespace parlix::testing_support;
using analysis_support::conditional_watterson_test;
using analysis_support::update_watterson;
using analysis_support::watterson_test;
using analysis_support::WattersonPvalues;

namespace {

// A member of a pedigree of the sample: copies of its pedigree, sex and genotype entries.
struct Member {
  int32_t copies = 1;
  std::string sex = "F";
  int32_t a1 = 0;
  int32_t a2 = 0;
};

struct Watterson : StudyTest {
  Watterson() : StudyTest("watterson") {}
  // One pedigree of one person per member, at locus 1; `extra` adds a second member to the first
  // pedigree.
  static void sample(const std::vector<Member>& members, const std::string& chromosome_type = "A",
                     const Member* extra = nullptr) {
    std::vector<Person> lines;
    std::vector<Pedigree> pedigrees;
    for (std::size_t j = 0; j < members.size(); ++j) {
      const std::string name = "P" + std::to_string(j + 1);
      lines.push_back({name, "A", "0", "0", members[j].sex});
      if (j == 0 && extra) lines.push_back({name, "B", "0", "0", extra->sex});
      pedigrees.push_back({name, members[j].copies});
    }
    build_study({.loci = {{"L", chromosome_type, {"1", "2", "3", "4", "5", "6", "7"}}},
                 .persons = lines,
                 .pedigrees = pedigrees});
    for (std::size_t j = 0; j < members.size(); ++j) {
      const int32_t i = sd.pedigree_start(static_cast<int32_t>(j + 1));
      sd.genotype(1, i, 1) = members[j].a1;
      sd.genotype(2, i, 1) = members[j].a2;
      if (j == 0 && extra) {
        sd.genotype(1, i + 1, 1) = extra->a1;
        sd.genotype(2, i + 1, 1) = extra->a2;
      }
    }
  }
};

std::vector<std::string> split(const std::string& line, char separator) {
  std::vector<std::string> out;
  std::istringstream in(line);
  for (std::string part; std::getline(in, part, separator);) out.push_back(part);
  return out;
}

const std::string reference = std::string(PARLIX_TEST_DATA) + "/watterson/reference.txt";

}  // namespace

TEST_F(Watterson, ChainMatchesTheTranscriptionDrawForDraw) {
  int cases = 0;
  for_each_keyed_line(reference, [&](const std::string& key, std::istringstream& f) {
    if (key != "chain") return;
    ++cases;
    const std::vector<std::string> parts = split(f.str(), '|');
    ASSERT_EQ(parts.size(), 3u);
    std::istringstream head(parts[0]);
    std::string word, type;
    int32_t s1 = 0, s2 = 0, s3 = 0, samples = 0;
    head >> word >> type >> s1 >> s2 >> s3 >> samples;
    std::vector<Member> members;
    for (const std::string& text : split(parts[1], ';')) {
      std::istringstream m(text);
      Member member;
      m >> member.copies >> member.sex >> member.a1 >> member.a2;
      members.push_back(member);
    }
    std::istringstream tail(parts[2]);
    double p1 = 0.0, p2 = 0.0;
    int32_t e1 = 0, e2 = 0, e3 = 0;
    tail >> p1 >> p2 >> e1 >> e2 >> e3;
    SCOPED_TRACE(parts[0]);
    sample(members, type);
    SeededStream seeds(s1, s2, s3);
    const WattersonPvalues p = watterson_test(seeds.stream, 1, samples);
    EXPECT_EQ(p[0], p1);
    EXPECT_EQ(p[1], p2);
    EXPECT_EQ(seeds.s1(), e1);
    EXPECT_EQ(seeds.s2(), e2);
    EXPECT_EQ(seeds.s3(), e3);
  });
  EXPECT_EQ(cases, 5);
}

TEST_F(Watterson, SampledPvaluesAgreeWithTheStationaryTails) {
  int cases = 0;
  for_each_keyed_line(reference, [&](const std::string& key, std::istringstream& f) {
    if (key != "stationary") return;
    ++cases;
    const std::vector<std::string> parts = split(f.str(), '|');
    std::istringstream head(parts[0]);
    std::string word;
    int32_t n = 0, samples = 0, s1 = 0, s2 = 0, s3 = 0;
    head >> word >> n >> samples >> s1 >> s2 >> s3;
    std::vector<int32_t> m(static_cast<std::size_t>(n));
    std::istringstream config(parts[1]);
    for (int32_t& x : m) config >> x;
    std::istringstream tail(parts[2]);
    double p1 = 0.0, p2 = 0.0, se1 = 0.0, se2 = 0.0;
    tail >> p1 >> p2 >> se1 >> se2;
    SCOPED_TRACE(parts[0] + "|" + parts[1]);
    SeededStream seeds(s1, s2, s3);
    const WattersonPvalues p = conditional_watterson_test(seeds.stream, m, n, samples);
    EXPECT_NEAR(p[0], p1, std::max(3.0 * se1, 1e-12));
    EXPECT_NEAR(p[1], p2, std::max(3.0 * se2, 1e-12));
  });
  EXPECT_EQ(cases, 6);
}

// Samples that cannot move draw nothing and keep F; a sample without typed persons, or a test
// without samples, gives (1, 1); one ambiguous phenotype gives the largest double twice.
TEST_F(Watterson, SamplesThatGiveNoTest) {
  constexpr double largest = std::numeric_limits<double>::max();
  struct Case {
    const char* label;
    std::vector<Member> members;
    int32_t samples;
    WattersonPvalues expected;
    bool draws;
  };
  const Case cases[] = {
      {"monomorphic", {{2, "F", 3, 3}, {1, "M", 3, 3}}, 100, {1.0, 1.0}, false},
      {"all distinct", {{1, "F", 1, 2}, {1, "F", 3, 4}, {1, "M", 5, -6}}, 100, {1.0, 1.0}, false},
      {"nobody typed", {{1, "F", 0, 0}, {3, "M", 0, 0}}, 100, {1.0, 1.0}, false},
      {"no samples", {{1, "F", 1, 2}, {1, "F", 1, 3}}, 0, {1.0, 1.0}, false},
      {"ambiguous", {{1, "F", 1, 2}, {1, "F", -1, -3}, {1, "F", 1, 1}}, 100, {largest, largest}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    sample(c.members);
    SeededStream seeds(1, 2, 3);
    EXPECT_EQ(watterson_test(seeds.stream, 1, c.samples), c.expected);
    EXPECT_EQ(seeds.s1() != 1, c.draws);
  }
}

// The sample: one allele of a male at an X-linked locus, two of a female, each pedigree once per
// copy; of a pedigree of several persons only the first, with one warning per run.
TEST_F(Watterson, SampleCountsCopiesSexesAndOnePersonPerPedigree) {
  // X-linked: males 1 (x3 copies) and 2, female 1/1: copies 1,1,1,2,1,1 -> m(1) = 1, m(5) = 1.
  // Had the male counted two alleles or the copies been ignored, the configuration would differ;
  // the chain from m(1) = 1, m(5) = 1 moves to m(2) = 1, m(4) = 1 or stays.
  const Member second_member{1, "F", 4, 4};
  sample({{3, "M", 1, 1}, {1, "M", 2, 2}, {1, "F", 1, 1}}, "X", &second_member);
  SeededStream seeds(5, 6, 7);
  const WattersonPvalues p = watterson_test(seeds.stream, 1, 200);
  SeededStream again(5, 6, 7);
  std::vector<int32_t> m = {1, 0, 0, 0, 1, 0};
  EXPECT_EQ(p, conditional_watterson_test(again.stream, m, 6, 200));
  EXPECT_EQ(seeds.s1(), again.s1());
  static_cast<void>(watterson_test(seeds.stream, 1, 10));
  const std::string warning =
      " *** WARNING *** THE WATTERSON TEST USES ONE PERSON PER PEDIGREE; PEDIGREE P1 HAS SEVERAL.";
  const std::string out = run->output();
  ASSERT_NE(out.find(warning), std::string::npos) << out;
  EXPECT_EQ(out.find(warning, out.find(warning) + 1), std::string::npos);
}

// n = 4 copies of two types, 3 and 1: the donor is always the type of 3 copies; a recipient of
// the other type moves a copy (two types of 2, F from 0.625 to 0.5), one of the same type stays.
TEST_F(Watterson, OneStepOfThreeAndOne) {
  SeededStream seeds(1000, 2000, 3000);
  std::vector<int32_t> m = {1, 0, 1, 0};
  double F = 0.625;
  int32_t steps = 0;
  while (m[2] == 1 && steps < 100) {
    update_watterson(seeds.stream, F, m, 4);
    ++steps;
    if (m[2] == 1) {
      EXPECT_EQ(F, 0.625);
    }
  }
  EXPECT_EQ(m, (std::vector<int32_t>{0, 2, 0, 0}));
  EXPECT_EQ(F, 0.5);
}
