// Gene counting against a numpy transcription of the EM (tests/peers/gene_counting_reference.py,
// tests/data/gene_counting/abo_fixture.txt), exact allele counts of typed data, the prior counts
// it creates or completes, the table it writes, and the resolution of ambiguous phenotypes.
#include "support/gene_counting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../support/binary_run.h"
#include "../support/run_files.h"
#include "../support/study_builder.h"
#include "../support/study_test.h"
#include "driver/run.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::testing_support;
using analysis_support::allele_counting;
using analysis_support::fill_in_allele_frequencies;
using analysis_support::resolve_phenotypes;

namespace {

// One person of a gene-counting study: population, copies of its pedigree, sex, genotype entries.
struct Typed {
  int32_t population = 1;
  int32_t copies = 1;
  std::string sex = "F";
  int32_t a1 = 0;
  int32_t a2 = 0;
};

struct GeneCounting : StudyTest {
  GeneCounting() : StudyTest("gene_counting") {}
  // The persons, each its own pedigree, at locus 1 (the only model locus) with the given alleles
  // and phenotypes, `populations` populations whose frequencies are all unknown and start at 0.
  void study(const std::vector<Typed>& persons, const std::vector<std::string>& alleles, int32_t populations,
             const std::string& chromosome_type = "A") {
    std::vector<Person> lines;
    std::vector<Pedigree> pedigrees;
    for (std::size_t i = 0; i < persons.size(); ++i) {
      const std::string name = "P" + std::to_string(i + 1);
      lines.push_back({name, "ID", "0", "0", persons[i].sex == "M" ? "M" : "F"});
      pedigrees.push_back({name, persons[i].copies});
    }
    build_study({.loci = {{"ABO", chromosome_type, alleles}}, .persons = lines, .pedigrees = pedigrees});
    for (std::size_t i = 0; i < persons.size(); ++i) {
      const auto p = static_cast<int32_t>(i + 1);
      sd.person(p).population = persons[i].population;
      sd.genotype(1, p, 1) = persons[i].a1;
      sd.genotype(2, p, 1) = persons[i].a2;
    }
    cfg.populations = populations;
    locus_type& l = sd.locus(1);
    l.frequency.allocate(l.alleles, populations);
    l.frequency_unknown.allocate(populations);
    l.frequency_unknown.fill(true);
    l.common_allele.allocate(populations);
    cfg.model_loci = 1;
    cfg.model_locus.allocate(1);
    cfg.model_locus(1) = 1;
  }
  // The ABO phenotypes as ordered genotypes 1..9: A 1-3, B 4-6, AB 7-8, O 9.
  static void abo_phenotypes() {
    declare_phenotype(1, "A", {{1, 1}, {1, 3}, {3, 1}});
    declare_phenotype(1, "B", {{2, 2}, {2, 3}, {3, 2}});
    declare_phenotype(1, "AB", {{1, 2}, {2, 1}});
    declare_phenotype(1, "O", {{3, 3}});
  }
  static std::vector<double> column(int32_t k) {
    std::vector<double> v;
    for (int32_t a = 1; a <= sd.locus(1).alleles; ++a) v.push_back(sd.locus(1).frequency(a, k));
    return v;
  }
};

}  // namespace

TEST_F(GeneCounting, MatchesTheEmTranscriptionRoundForRound) {
  std::ifstream in(std::string(PARLIX_TEST_DATA) + "/gene_counting/abo_fixture.txt");
  ASSERT_TRUE(in);
  std::vector<Typed> persons;
  std::vector<std::string> cases;
  std::vector<std::string> estimates;
  for (std::string line; std::getline(in, line);) {
    std::istringstream f(line);
    std::string key;
    f >> key;
    if (key == "person") {
      Typed t;
      f >> t.population >> t.copies >> t.a1 >> t.a2;
      persons.push_back(t);
    } else if (key == "case") {
      cases.push_back(line.substr(5));
    } else if (key == "estimate") {
      estimates.push_back(line.substr(9));
    }
  }
  ASSERT_EQ(persons.size(), 200u);
  ASSERT_EQ(estimates.size(), 2 * cases.size());
  for (std::size_t c = 0; c < cases.size(); ++c) {
    SCOPED_TRACE(cases[c]);
    study(persons, {"A", "B", "O"}, 2);
    abo_phenotypes();
    locus_type& l = sd.locus(1);
    std::istringstream f(cases[c]);
    std::string word;
    f >> cfg.pseudo_alleles >> word;
    if (word != "none") {
      l.prior_count.allocate(3, 2);
      l.prior_count(1, 1) = std::stod(word);
      for (int32_t e = 2; e <= 6; ++e) f >> l.prior_count((e - 1) % 3 + 1, (e - 1) / 3 + 1);
    }
    f >> word;  // "|"
    std::vector<double> start(6);
    for (double& x : start) f >> x;
    for (int32_t e = 0; e < 6; ++e) l.frequency(e % 3 + 1, e / 3 + 1) = start[static_cast<std::size_t>(e)];

    fill_in_allele_frequencies();
    for (int32_t k = 1; k <= 2; ++k) {
      std::istringstream ref(estimates[2 * c + static_cast<std::size_t>(k) - 1]);
      int32_t population = 0;
      int32_t rounds = 0;
      std::vector<double> expected(3);
      ref >> population >> rounds >> expected[0] >> expected[1] >> expected[2];
      const std::vector<double> got = column(k);
      for (std::size_t a = 0; a < 3; ++a) EXPECT_NEAR(got[a], expected[a], 1e-8) << "population " << k;
      const auto most = std::max_element(expected.begin(), expected.end()) - expected.begin();
      EXPECT_EQ(l.common_allele(k), most + 1);
      // The same count again from the start values: the same number of rounds.
      for (int32_t a = 1; a <= 3; ++a) l.frequency(a, k) = start[static_cast<std::size_t>(3 * (k - 1) + a - 1)];
      std::vector<double> again(3);
      EXPECT_EQ(allele_counting(again, 1, k), rounds) << "population " << k;
      for (std::size_t a = 0; a < 3; ++a) EXPECT_NEAR(again[a], expected[a], 1e-8);
    }
    if (cases[c].find("none") != std::string::npos) {
      // Created prior counts: zeros, then 1/A for a column that sums to 0.
      for (int32_t k = 1; k <= 2; ++k)
        for (int32_t a = 1; a <= 3; ++a) EXPECT_DOUBLE_EQ(l.prior_count(a, k), 1.0 / 3.0);
    }
  }
}

// Typed data (and a phenotype that allows only the two orders of one heterozygote) give the
// copy-weighted allele counts exactly, in two rounds; a male at an X-linked locus counts one
// allele; population 0 counts nowhere.
TEST_F(GeneCounting, TypedDataGiveCopyWeightedAlleleCounts) {
  struct Case {
    const char* label;
    std::string chromosome_type;
    std::vector<Typed> persons;
    std::vector<double> counts;  // allele counts of population 1
  };
  const Case cases[] = {
      {"autosomal",
       "A",
       {{1, 3, "M", 1, 2}, {1, 1, "F", 2, -3}, {1, 2, "M", 3, 3}, {0, 5, "F", 1, 1}, {1, 4, "F", 0, 0}},
       {3, 4, 5}},
      {"both orders of a heterozygote", "A", {{1, 3, "F", -7, -8}, {1, 1, "F", 3, 3}}, {3, 3, 2}},
      {"X-linked", "X", {{1, 3, "M", 1, 1}, {1, 1, "F", 2, 3}, {1, 2, "M", 3, 3}}, {3, 1, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    study(c.persons, {"A", "B", "O"}, 1, c.chromosome_type);
    abo_phenotypes();
    sd.locus(1).prior_count.allocate(3, 1);
    double total = 0.0;
    for (double x : c.counts) total += x;
    std::vector<double> frequency(3);
    EXPECT_EQ(allele_counting(frequency, 1, 1), 2);
    for (std::size_t a = 0; a < 3; ++a) EXPECT_EQ(frequency[a], c.counts[a] / total);
  }
}

// A population nobody typed: the created uniform prior is the estimate, through the counts or,
// with pseudo_alleles 0, as the prior itself.
TEST_F(GeneCounting, UntypedPopulationTakesTheUniformPrior) {
  for (const double pseudo : {2.0, 0.0}) {
    SCOPED_TRACE(pseudo);
    study({{1, 1, "F", 1, 1}}, {"A", "B", "O", "C"}, 2);
    cfg.pseudo_alleles = pseudo;
    fill_in_allele_frequencies();
    for (int32_t a = 1; a <= 4; ++a) EXPECT_DOUBLE_EQ(sd.locus(1).frequency(a, 2), 0.25);
  }
}

// Two faults of the counting: an ambiguous phenotype that no genotype can explain under the
// estimates (a male at an X-linked locus whose phenotype allows only heterozygotes) must not
// spoil the population, and prior counts with fewer rows than alleles are completed.
TEST_F(GeneCounting, ImpossiblePhenotypesAndShortPriorsAreHandled) {
  study({{1, 1, "M", -7, -8}, {1, 1, "F", 1, 3}, {1, 1, "M", 2, 2}}, {"A", "B", "O"}, 1, "X");
  abo_phenotypes();
  sd.locus(1).prior_count.allocate(1, 1);
  sd.locus(1).prior_count(1, 1) = 1.0;
  cfg.pseudo_alleles = 0.0;
  fill_in_allele_frequencies();
  EXPECT_EQ(column(1), (std::vector<double>{1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0}));
  ASSERT_EQ(sd.locus(1).prior_count.size(1), 3);
  EXPECT_EQ(sd.locus(1).prior_count(1, 1), 1.0);
  EXPECT_DOUBLE_EQ(sd.locus(1).prior_count(3, 1), 1.0 / 3.0);
}

TEST_F(GeneCounting, TableOfEstimates) {
  // Population 1 typed, population 2 given and left alone; a second model locus without unknown
  // frequencies writes nothing.
  study({{1, 1, "F", 1, 2}, {1, 1, "F", 1, 1}}, {"A", "B"}, 2);
  locus_type& l = sd.locus(1);
  l.frequency_unknown(2) = false;
  l.frequency(1, 2) = 0.75;
  l.frequency(2, 2) = 0.25;
  fill_in_allele_frequencies();
  EXPECT_EQ(run->output(),
            "\n GENE COUNTING ESTIMATES OF UNKNOWN ALLELE FREQUENCIES:\n"
            "\n LOCUS           ALLELE NUMBER   ALLELE NAME     FREQUENCIES\n"
            " \n"
            " ABO                   1              A            0.7500    0.7500\n"
            " ABO                   2              B            0.2500    0.2500\n");
  EXPECT_EQ(l.common_allele(1), 1);
}

// The most probable genotype of each ambiguous phenotype, per population.
TEST_F(GeneCounting, ResolvesAmbiguousPhenotypes) {
  struct Case {
    const char* label;
    std::string chromosome_type;
    std::vector<double> frequencies;  // alleles A, B, O of one or two populations
    std::vector<std::string> sexes;   // of the persons carrying the phenotype "AX"
    std::string expected;
  };
  // "AX" allows A|A, A|B, B|A; "AB" only the two orders of A/B (never reported); "NONE" A|A only.
  const Case cases[] = {
      // 2 fA fB = 0.24 > fA^2 = 0.16: the heterozygote, 0.24 / 0.40.
      {"heterozygote", "A", {0.4, 0.3, 0.3}, {"F"}, " ABO      AX              A/B                0.60000\n"},
      {"homozygote", "A", {0.8, 0.1, 0.1}, {"F"}, " ABO      AX              A|A                0.80000\n"},
      // Populations: the second has neither A nor B and gets no line.
      {"populations",
       "A",
       {0.4, 0.3, 0.3, 0.0, 0.0, 1.0},
       {"F"},
       " ABO      AX              A/B                0.60000          POP1    \n"},
      // X-linked, carried by both sexes: the diploid line, then the hemizygous one (fA / fA).
      {"X-linked",
       "X",
       {0.4, 0.3, 0.3},
       {"M", "F"},
       " ABO      AX              A/B                0.60000\n ABO      AX              A                  1.00000\n"},
      {"X-linked males", "X", {0.4, 0.3, 0.3}, {"M"}, " ABO      AX              A                  1.00000\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const int32_t populations = static_cast<int32_t>(c.frequencies.size() / 3);
    std::vector<Person> lines;
    for (const std::string& sex : c.sexes)
      lines.push_back({"F" + std::to_string(lines.size()), "X", "0", "0", sex, "", {"AX"}});
    lines.push_back({"G", "Y", "0", "0", "F", "", {"AB"}});
    build_study({.loci = {{"ABO", c.chromosome_type, {"A", "B", "O"}}},
                 .factors = {{"POP", "A", {"POP1", "POP2"}}},
                 .persons = lines});
    declare_phenotype(1, "AB", {{1, 2}, {2, 1}});
    declare_phenotype(1, "AX", {{1, 1}, {1, 2}, {2, 1}});
    cfg.populations = populations;
    cfg.population_factor_number = 2;
    sd.locus(1).frequency.allocate(3, populations);
    for (std::size_t e = 0; e < c.frequencies.size(); ++e)
      sd.locus(1).frequency(static_cast<int64_t>(e % 3 + 1), static_cast<int64_t>(e / 3 + 1)) = c.frequencies[e];
    phenotype_summary_type& s = sd.phenotype_summary(1);
    s.distinct_values = 4;
    s.value.allocate(4);
    s.value(1) = "";
    s.value(2) = "A/B";  // a genotype text, not a phenotype name
    s.value(3) = "AB";
    s.value(4) = "AX";
    reopen();
    resolve_phenotypes(1);
    EXPECT_EQ(run->output(), c.expected);
  }
}

// The run estimates the unknown frequencies of a model locus before an option that needs them
// (here option 8), and lists them in the output file.
TEST(GeneCountingRun, TheRunFillsInUnknownFrequencies) {
  const std::filesystem::path dir = test_folder();
  std::ofstream(dir / "study.def") << "D1  1  3  0\n1\n2\n3\n";
  std::ofstream(dir / "study.ped") << "F1 A . . M . 1/2\nF1 B . . F . 2/2\nF1 C A B F . 1/2\nF2 D . . M . 3/3\n";
  std::ofstream(dir / "run.ctl") << "OPTION = 8\nVERBOSE = NO\nMODEL_LOCI = D1\nLOCUS_FILE = "
                                 << (dir / "study.def").string() << "\nPEDIGREE_FILE = " << (dir / "study.ped").string()
                                 << "\nOUTPUT_FILE = " << (dir / "run.out").string() << "\n";
  driver::run((dir / "run.ctl").string());
  const std::string output = slurp(dir / "run.out");
  EXPECT_NE(output.find("\n GENE COUNTING ESTIMATES OF UNKNOWN ALLELE FREQUENCIES:\n"
                        "\n LOCUS           ALLELE NUMBER   ALLELE NAME     FREQUENCY  \n"
                        " \n"
                        " D1                    1              1            0.2500\n"
                        " D1                    2              2            0.5000\n"
                        " D1                    3              3            0.2500\n"),
            std::string::npos)
      << output;
  EXPECT_EQ(sd.locus(1).frequency(2, 1), 0.5);
  EXPECT_EQ(sd.locus(1).common_allele(1), 2);
  reset_constants();
  reset_shared_data();
  std::filesystem::remove_all(dir);
}
