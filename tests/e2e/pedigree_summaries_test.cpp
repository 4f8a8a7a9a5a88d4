// Runs the parlix binary for the summaries of the pedigree reader: the totals, the phenotype
// tallies and the statistics of the quantitative variables.
//
// - The standard study (tests/data/pedigree, as in pedigree_reader_test) with STATS_BY_SEX: the
//   output from the totals to its end equals standard_summaries_by_sex.out. Regenerate it with
//   PARLIX_UPDATE_GOLDEN=1 build/debug/tests/parlix_e2e_tests --source pedigree_summaries_test and review the difference.
// - The LINKAGE-layout fixture tests/data/plink/fx.ped: the totals and the genotype tallies agree
//   with PLINK's log, Hardy-Weinberg and allele-count files of the same file, made once by
//   tests/peers/plink_fixture.py.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "../support/binary_run.h"
#include "../support/snp_fixture.h"

namespace {

using namespace parlix::testing_support;

const std::string data = std::string(PARLIX_TEST_DATA);

TEST(PedigreeSummariesRun, StatisticsBySexOfTheStandardStudy) {
  const auto dir = scratch_folder(data + "/pedigree", {"standard_by_sex.ctl", "standard.def", "standard.ped"});
  const BinaryOutcome run = run_parlix(dir, "standard_by_sex.ctl");
  EXPECT_EQ(run.status, 0) << run.terminal;
  const std::string summaries = from_marker(slurp((dir / "by_sex.out").string()), "\n\n TOTALS:");
  ASSERT_NE(summaries, "");
  expect_golden(summaries, data + "/pedigree/standard_summaries_by_sex.out");
}

// ---- PLINK agreement ----------------------------------------------------------------------------

// The numbers that follow the heading line `heading` on the next line of `text`.
std::vector<int> numbers_below(const std::string& text, const std::string& heading) {
  std::vector<int> v;
  const std::size_t at = text.find(heading + "\n");
  if (at == std::string::npos) return v;
  std::istringstream line(text.substr(at + heading.size() + 1, text.find('\n', at + heading.size() + 1) -
                                                                   (at + heading.size() + 1)));
  for (int n = 0; line >> n;) v.push_back(n);
  return v;
}

// Tally rows "(2X,A16,4X,A10,I8)" of the phenotype summaries: column name -> text -> count.
std::map<std::string, std::map<std::string, int>> tallies(const std::string& output) {
  std::map<std::string, std::map<std::string, int>> t;
  std::istringstream in(from_marker(output, " TALLIES FOR THE PHENOTYPES:"));
  const std::regex row("  (\\S+) +(\\S+) +(\\d+)");
  std::smatch m;
  for (std::string line; std::getline(in, line);)
    if (line.size() == 40 && std::regex_match(line, m, row)) t[m[1]][m[2]] = std::stoi(m[3]);
  return t;
}

// The numbers of the first line of PLINK's log matching `pattern`.
std::vector<int> log_numbers(const std::string& log, const std::string& pattern) {
  std::smatch m;
  std::vector<int> v;
  if (std::regex_search(log, m, std::regex(pattern)))
    for (std::size_t k = 1; k < m.size(); ++k) v.push_back(std::stoi(m[k]));
  return v;
}

TEST(PedigreeSummariesRun, TotalsAndGenotypeTalliesAgreeWithPlink) {
  const std::string plink = data + "/plink/";
  const auto dir = scratch_folder(data + "/plink", {"fx.ctl", "fx.def", "fx.ped"});
  const BinaryOutcome run = run_parlix(dir, "fx.ctl");
  ASSERT_EQ(run.status, 0) << run.terminal;
  const std::string output = slurp((dir / "fx.out").string());

  // PEDIGREES FAMILIES PEOPLE FEMALES MALES MZTWINS FOUNDERS, then AFFECTEDS.
  const std::vector<int> totals =
      numbers_below(output, " TOTALS:    PEDIGREES  FAMILIES  PEOPLE  FEMALES   MALES   MZTWINS  FOUNDERS");
  ASSERT_EQ(totals.size(), 7u) << output;
  const std::vector<int> affecteds = numbers_below(output, "            AFFECTEDS");
  ASSERT_EQ(affecteds.size(), 1u) << output;

  const std::string log = slurp(plink + "fx.log");
  const std::vector<int> people = log_numbers(log, "(\\d+) people \\((\\d+) males, (\\d+) females\\) loaded from .fam.");
  const std::vector<int> founders =
      log_numbers(log, "Before main variant filters, (\\d+) founders and (\\d+) nonfounders present.");
  const std::vector<int> cases = log_numbers(log, "Among remaining phenotypes, (\\d+) are cases and (\\d+) are controls.");
  ASSERT_EQ(people.size(), 3u);
  ASSERT_EQ(founders.size(), 2u);
  ASSERT_EQ(cases.size(), 2u);
  EXPECT_EQ(totals[2], people[0]) << "PEOPLE";
  EXPECT_EQ(totals[4], people[1]) << "MALES";
  EXPECT_EQ(totals[3], people[2]) << "FEMALES";
  EXPECT_EQ(totals[6], founders[0]) << "FOUNDERS";
  EXPECT_EQ(affecteds[0], cases[0]) << "AFFECTEDS";

  const auto tally = tallies(output);
  ASSERT_TRUE(tally.count("AFF"));
  EXPECT_EQ(tally.at("AFF").at("2"), cases[0]);
  EXPECT_EQ(tally.at("AFF").at("1"), cases[1]);

  // fx.hwe: CHR SNP TEST A1 A2 GENO ...; fx.frq.counts: CHR SNP A1 A2 C1 C2 G0.
  std::map<std::string, std::vector<std::string>> hardy;
  for (const auto& r : parlix::testing_support::read_table(plink + "fx.hwe"))
    if (r.at(2) == "ALL") hardy[r.at(1)] = r;
  const auto counts = parlix::testing_support::read_table(plink + "fx.frq.counts");
  ASSERT_EQ(counts.size(), 5u);
  for (const auto& r : counts) {
    const std::string& snp = r.at(1);
    SCOPED_TRACE(snp);
    const std::string a1 = r.at(2), a2 = r.at(3);
    ASSERT_TRUE(tally.count(snp) && hardy.count(snp));
    auto of = [&](const std::string& text) {
      const auto& t = tally.at(snp);
      return t.count(text) ? t.at(text) : 0;
    };
    const int hom1 = of(a1 + "/" + a1), het = of(a1 + "/" + a2) + of(a2 + "/" + a1), hom2 = of(a2 + "/" + a2);
    EXPECT_EQ(std::to_string(hom1) + "/" + std::to_string(het) + "/" + std::to_string(hom2), hardy.at(snp).at(5));
    EXPECT_EQ(2 * hom1 + het, std::stoi(r.at(4))) << "C1";
    EXPECT_EQ(2 * hom2 + het, std::stoi(r.at(5))) << "C2";
    EXPECT_EQ(of("MISSING"), std::stoi(r.at(6))) << "G0";
    // No other genotype was tallied.
    EXPECT_EQ(hom1 + het + hom2 + of("MISSING"), people[0]);
  }
}

}  // namespace
