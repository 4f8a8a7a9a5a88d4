/*
 * Runs infer on small pedigrees and checks which ordered genotypes survive for each person, and
 * which pedigrees are reported as inconsistent. A test builds its persons and loci, decodes their
 * texts with set_genotype and names the model loci, after which eliminate() fills the genotype
 * sets in the shared data and kept() reads them back. That order matters, because elimination
 * starts from the decoded codes. The fixture captures the printed messages and resets the global
 * state after each test.
 */
#include "model/genotype_elimination.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../support/run_files.h"
#include "../support/study_builder.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "input/genotype_decoding.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::testing_support;
using genotype_elimination::infer;

namespace {

class GenotypeElimination : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_constants();
    cfg.verbose = 0;
    run_ = std::make_unique<RunFiles>("genotype_elimination");
  }
  void TearDown() override {
    run_.reset();
    reset_constants();
    reset_shared_data();
  }
  // The persons at an autosomal marker A and an X-linked marker XM of three alleles each, both
  // model loci, genotypes decoded from the texts; A has the phenotype RANGE of (1,2) and (3,3).
  void study(const std::vector<Person>& persons) {
    build_study({.loci = {{"A", "A", {"1", "2", "3"}}, {"XM", "X", {"1", "2", "3"}}},
                 .persons = persons,
                 .stage = Stage::Structured});
    // RANGE has to be declared before set_genotype, which would otherwise find no phenotype of
    // that name. It admits 1|2 but not 2|1.
    declare_phenotype(1, "RANGE", {{1, 2}, {3, 3}});
    data_readers::set_genotype();
    set_model_loci({1, 2});
  }
  // Pedigree 0 stands for all pedigrees, another number for that one alone. Returns the error
  // flag, which starts at -1 so that infer has to set it.
  int32_t eliminate(int32_t pedigree = 0) {
    int32_t error = -1;
    infer(pedigree, error);
    return error;
  }
  std::string output() const { return run_->output(); }

 private:
  std::unique_ptr<RunFiles> run_;
};

// Genotypes are written as maternal|paternal allele numbers. Only the first s.genotypes entries
// count, and the set makes the comparison independent of their order; it would also hide
// duplicates.
std::set<std::string> kept(const std::string& pedigree, const std::string& name, int32_t l) {
  const genotype_set_type& s = sd.genotype_set(person_index(pedigree, name), l);
  std::set<std::string> out;
  for (int32_t k = 1; k <= s.genotypes; ++k)
    out.insert(std::to_string(s.maternal_allele(k)) + "|" + std::to_string(s.paternal_allele(k)));
  return out;
}

// The candidates of unrelated persons, from each kind of genotype code.
TEST_F(GenotypeElimination, CandidatesFromTheGenotypeCodes) {
  struct Case {
    std::string sex, a, xm;
    std::set<std::string> at_a, at_xm;
  };
  const std::set<std::string> all = {"1|1", "1|2", "1|3", "2|1", "2|2", "2|3", "3|1", "3|2", "3|3"};
  const std::set<std::string> hemizygous = {"1|1", "2|2", "3|3"};
  // An unordered text leaves both phases open, so 1/2 gives 1|2 and 2|1, and /3 gives the five
  // genotypes that contain a 3. An ordered text fixes its side: |2 is paternal and 2| maternal. A
  // male at the X-linked marker has one allele, held as a homozygote, so his /3 leaves only 3|3.
  const std::vector<Case> cases = {
      {"F", "1/2", "", {"1|2", "2|1"}, all},
      {"M", "2|1", "2/2", {"2|1"}, {"2|2"}},
      {"M", "3/3", "", {"3|3"}, hemizygous},
      {"F", "/3", "1|3", {"1|3", "2|3", "3|1", "3|2", "3|3"}, {"1|3"}},
      {"F", "|2", "2|", {"1|2", "2|2", "3|2"}, {"2|1", "2|2", "2|3"}},
      {"M", "RANGE", "/3", {"1|2", "3|3"}, {"3|3"}},
  };
  std::vector<Person> persons;
  for (std::size_t k = 0; k < cases.size(); ++k)
    persons.push_back({"P" + std::to_string(k), "x", "0", "0", cases[k].sex, "", {cases[k].a, cases[k].xm}});
  study(persons);
  ASSERT_EQ(eliminate(), 0) << output();
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const std::string p = "P" + std::to_string(k);
    EXPECT_EQ(kept(p, "x", 1), cases[k].at_a) << p;
    EXPECT_EQ(kept(p, "x", 2), cases[k].at_xm) << p;
    // The count is the product over both loci, 2 x 9 = 18 for the first person. It would also
    // reveal a duplicate that kept() hides.
    EXPECT_EQ(sd.multi_genotypes(person_index(p, "x")),
              static_cast<int32_t>(cases[k].at_a.size() * cases[k].at_xm.size()))
        << p;
  }
}

// Families keep only genotypes of some compatible mother-father-child triple.
TEST_F(GenotypeElimination, NuclearFamiliesRemoveIncompatibleGenotypes) {
  // At A the mother is 1/2, so the 3 in kid1 and kid2 must be paternal.
  study({{"F1", "dad", "0", "0", "M", "", {"", "3/3"}},
         {"F1", "mom", "0", "0", "F", "", {"1/2", ""}},
         {"F1", "kid1", "dad", "mom", "M", "", {"1/3", "1/1"}},
         {"F1", "kid2", "dad", "mom", "F", "", {"2/3", ""}},
         {"F1", "kid3", "dad", "mom", "F", "", {"", ""}}});
  ASSERT_EQ(eliminate(), 0) << output();
  // The untyped father must carry 3; the children's phases follow the parents.
  EXPECT_EQ(kept("F1", "dad", 1), (std::set<std::string>{"1|3", "2|3", "3|1", "3|2", "3|3"}));
  EXPECT_EQ(kept("F1", "kid1", 1), (std::set<std::string>{"1|3"}));
  // The mother can pass on 1 or 2. The father's other allele is still open, so his side can be 1,
  // 2 or 3, which gives six genotypes.
  EXPECT_EQ(kept("F1", "kid3", 1), (std::set<std::string>{"1|1", "1|2", "1|3", "2|1", "2|2", "2|3"}));
  // X-linked: the mother gave kid1 allele 1; a daughter's paternal allele is her father's 3.
  EXPECT_EQ(kept("F1", "mom", 2), (std::set<std::string>{"1|1", "1|2", "1|3", "2|1", "3|1"}));
  // The mother's second allele is unknown, so the maternal side stays open.
  EXPECT_EQ(kept("F1", "kid2", 2), (std::set<std::string>{"1|3", "2|3", "3|3"}));
}

TEST_F(GenotypeElimination, InconsistentPedigreesAreReported) {
  // In F1 the father can only pass on 2, but the child is 1/1. In F2 each twin alone would fit the
  // untyped parents; the conflict arises because persons sharing the twin code T must have the
  // same genotype.
  study({{"F1", "dad", "0", "0", "M", "", {"2/2", ""}},
         {"F1", "mom", "0", "0", "F", "", {"", ""}},
         {"F1", "kid", "dad", "mom", "F", "", {"1/1", ""}},
         {"F2", "pa", "0", "0", "M", "", {"", ""}},
         {"F2", "ma", "0", "0", "F", "", {"", ""}},
         {"F2", "tw1", "pa", "ma", "F", "T", {"1/2", ""}},
         {"F2", "tw2", "pa", "ma", "F", "T", {"1/3", ""}},
         {"F3", "pa", "0", "0", "M", "", {"", "1/1"}}});
  // Pedigree 3 alone is consistent.
  EXPECT_EQ(eliminate(3), 0) << output();
  EXPECT_EQ(kept("F3", "pa", 2), (std::set<std::string>{"1|1"}));
  EXPECT_EQ(eliminate(), 1);
  const std::string out = output();
  EXPECT_NE(out.find("\n *** ERROR *** THE GENOTYPES OF PEDIGREE F1 ARE INCONSISTENT AT LOCUS A.\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("\n *** ERROR *** THE GENOTYPES OF PEDIGREE F2 ARE INCONSISTENT AT LOCUS A.\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("PEDIGREE F3"), std::string::npos) << out;
  EXPECT_EQ(out.find("AT LOCUS XM"), std::string::npos) << out;
  // Inconsistency is returned through the error flag and the messages, without asking the program
  // to stop.
  EXPECT_EQ(sd.run_status.stop_program, 0);
}

// Beyond 64 ordered genotypes the sets are held one byte per genotype instead of one bit: a locus
// of 9 alleles eliminates as a locus of 3 does, and finds the same inconsistencies.
TEST_F(GenotypeElimination, LociOfManyAllelesEliminateAlike) {
  // Nine alleles give 81 ordered genotypes, above the limit of 64, and three give 9. Family F1 has
  // the same texts at both loci, so one set of expected genotypes serves both.
  const std::vector<std::string> nine = {"1", "2", "3", "4", "5", "6", "7", "8", "9"};
  build_study({.loci = {{"A", "A", {"1", "2", "3"}}, {"B", "A", nine}},
               .persons = {{"F1", "dad", "0", "0", "M", "", {"1/2", "1/2"}},
                           {"F1", "mom", "0", "0", "F", "", {"3/3", "3/3"}},
                           {"F1", "kid", "dad", "mom", "F", "", {"/1", "/1"}},
                           {"F1", "sib", "dad", "mom", "M", "", {"", ""}},
                           {"F2", "pa", "0", "0", "M", "", {"2/2", "9/9"}},
                           {"F2", "ma", "0", "0", "F", "", {"", ""}},
                           {"F2", "ch", "pa", "ma", "F", "", {"", "1/1"}}},
               .stage = Stage::Structured});
  data_readers::set_genotype();
  set_model_loci({1, 2});
  EXPECT_EQ(eliminate(1), 0) << output();
  for (const int32_t l : {1, 2}) {
    EXPECT_EQ(kept("F1", "kid", l), (std::set<std::string>{"3|1"})) << l;
    EXPECT_EQ(kept("F1", "sib", l), (std::set<std::string>{"3|1", "3|2"})) << l;
    EXPECT_EQ(kept("F1", "dad", l), (std::set<std::string>{"1|2", "2|1"})) << l;
  }
  // At B the father can only pass on 9 while the child is 1/1. At A the child is untyped, so only
  // B may be reported.
  EXPECT_EQ(eliminate(2), 1);
  const std::string out = output();
  EXPECT_NE(out.find(" *** ERROR *** THE GENOTYPES OF PEDIGREE F2 ARE INCONSISTENT AT LOCUS B.\n"), std::string::npos)
      << out;
  EXPECT_EQ(out.find("PEDIGREE F2 ARE INCONSISTENT AT LOCUS A."), std::string::npos) << out;
}

}  // namespace
