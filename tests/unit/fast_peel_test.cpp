// Genotype elimination at one SNP over nuclear families, checked against a brute-force oracle
// that enumerates the ordered genotypes of every member of a pedigree and keeps those that take
// part in some assignment consistent with inheritance; and a table of small families.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "options/fill_in/fast_peel_option.h"
#include "../support/study_builder.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::testing_support;
using parlix::fast_peel_option::FastPeel;

namespace {

// The ordered genotypes a code allows: bit c for phased code c = 2 x maternal + paternal.
unsigned allowed(int code, int phase, bool hemizygous) {
  // A phased code is itself an ordered genotype, so just one bit is set. Code 3 therefore depends
  // on its phase: phased it is the allele-2 homozygote, 0b1000, and unphased it is missing.
  if (phase != 0) return 1u << code;
  // Unphased codes count allele 2: code 1 leaves both heterozygous orders open and code 2 is
  // phased code 3. Only a missing code is narrowed for a hemizygous person, to the two
  // homozygotes; an unphased 1 still gives 0b0110.
  switch (code) {
    case 0: return 0b0001;
    case 1: return 0b0110;
    case 2: return 0b1000;
    default: return hemizygous ? 0b1001 : 0b1111;
  }
}

// The codes the oracle expects: every member's genotypes that occur in a consistent assignment
// of the whole pedigree; one genotype is phased, the two heterozygotes are code 1, none sets the
// pedigree missing, anything else leaves the code as it was.
void oracle(bool autosomal, std::vector<int8_t>& code, std::vector<int8_t>& phase) {
  for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
    const int32_t first = sd.pedigree_start(p);
    const int32_t n = sd.pedigree_twin_finish(p) - first + 1;
    // Both vectors are indexed by the place in the pedigree, k = i - first, while code and phase
    // run over the whole study at i - 1.
    std::vector<unsigned> sets(static_cast<std::size_t>(n));
    std::vector<unsigned> seen(static_cast<std::size_t>(n), 0);
    for (int32_t k = 0; k < n; ++k) {
      const int32_t i = first + k;
      const bool female = sd.person(i).sex == cfg.female;
      sets[k] = allowed(code[i - 1], phase[i - 1], !autosomal && !female);
    }
    std::vector<int> g(static_cast<std::size_t>(n), 0);
    // Depth-first choice of one genotype per member, with inheritance tested only once all n are
    // set. That is at most 4^n assignments: 16384 for the seven members of the largest random
    // pedigree, so pedigrees must stay small.
    std::function<void(int32_t)> walk = [&](int32_t k) {
      if (k == n) {
        for (int32_t c = 0; c < n; ++c) {
          const int32_t i = first + c;
          const int32_t m = sd.mother(i);
          const int32_t f = sd.father(i);
          // A person without a mother is taken as a founder and not tested. For the others the
          // father is used unchecked, so a person needs both parents or neither, and both within
          // this pedigree's range.
          if (m == 0) continue;
          const int gm = g[m - first];
          const int gf = g[f - first];
          const int c1 = g[c] >> 1;
          const int c2 = g[c] & 1;
          // The high bit must be one of the mother's two alleles: a child with code 2 (maternal 1,
          // paternal 0) is refused under a mother with code 0.
          if (c1 != (gm >> 1) && c1 != (gm & 1)) return;
          // At an X-linked SNP a son gets nothing from his father, so his low bit is not compared
          // with the father's alleles.
          const bool check_father = autosomal || sd.person(i).sex == cfg.female;
          if (check_father && c2 != (gf >> 1) && c2 != (gf & 1)) return;
        }
        // Reached only if no child failed, so each member's genotype here has a full consistent
        // assignment behind it. The union is kept per member; which genotypes occurred together is
        // lost.
        for (int32_t c = 0; c < n; ++c) seen[c] |= 1u << g[c];
        return;
      }
      for (int v = 0; v < 4; ++v)
        if (sets[k] >> v & 1u) {
          g[k] = v;
          walk(k + 1);
        }
    };
    walk(0);
    // A consistent assignment marks a genotype for every member at once, so the first member's set
    // is empty exactly when all of them are.
    const bool consistent = seen[0] != 0;
    for (int32_t k = 0; k < n; ++k) {
      const int32_t i = first + k;
      if (!consistent) {
        code[i - 1] = 3;
        phase[i - 1] = 0;
      } else if (std::popcount(seen[k]) == 1) {
        // The bit's position is the phased code: a set of 0b1000 gives 3, so an unphased allele-2
        // homozygote changes from code 2 to code 3.
        code[i - 1] = static_cast<int8_t>(std::countr_zero(seen[k]));
        phase[i - 1] = 1;
      } else if (seen[k] == 0b0110) {
        code[i - 1] = 1;
        phase[i - 1] = 0;
      }
    }
  }
}

// Nuclear families and three-generation pedigrees of random size; persons p1, p2, ...
std::vector<Person> random_pedigrees(std::mt19937& rng, int32_t count) {
  std::vector<Person> persons;
  for (int32_t f = 1; f <= count; ++f) {
    const std::string ped = "F" + std::to_string(f);
    persons.push_back({ped, "dad", "0", "0", "M"});
    persons.push_back({ped, "mom", "0", "0", "F"});
    const int32_t children = 1 + static_cast<int32_t>(rng() % 3);
    for (int32_t c = 1; c <= children; ++c)
      persons.push_back({ped, "c" + std::to_string(c), "dad", "mom", rng() % 2 != 0 ? "M" : "F"});
    if (rng() % 2 == 0) {  // a third generation through a spouse of the first child
      // The children were appended last, so this index is c1. It has to be read before the spouse
      // is appended, which would shift it.
      const bool son = persons[persons.size() - static_cast<std::size_t>(children)].sex == "M";
      persons.push_back({ped, "sp", "0", "0", son ? "F" : "M"});
      persons.push_back({ped, "g1", son ? "c1" : "sp", son ? "sp" : "c1", rng() % 2 != 0 ? "M" : "F"});
    }
  }
  return persons;
}

// Codes of a genotype drop with some codes missing, some phased and a few errors.
void random_codes(std::mt19937& rng, bool autosomal, std::vector<int8_t>& code, std::vector<int8_t>& phase) {
  std::vector<int> g(static_cast<std::size_t>(cfg.people) + 1, 0);
  std::uniform_int_distribution<int> allele(0, 1);
  // The drop reads the parents' entries of g, so parents must come before their children in person
  // order; a later parent would still hold the initial 0.
  for (int32_t i = 1; i <= cfg.people; ++i) {
    const bool hemizygous = !autosomal && sd.person(i).sex == cfg.male;
    int m = allele(rng);
    // A hemizygous male carries his maternal allele in both bits, so before errors his genotype is
    // 0 or 3.
    int f = hemizygous ? m : allele(rng);
    if (sd.mother(i) != 0) {
      const int gm = g[sd.mother(i)];
      const int gf = g[sd.father(i)];
      m = allele(rng) != 0 ? gm >> 1 : gm & 1;
      f = hemizygous ? m : (allele(rng) != 0 ? gf >> 1 : gf & 1);
    }
    g[i] = 2 * m + f;
  }
  for (int32_t i = 1; i <= cfg.people; ++i) {
    // XOR with 1, 2 or 3 always changes the genotype, and can make a hemizygous male heterozygous.
    // Errors come after the whole drop, so children do not inherit them.
    if (rng() % 12 == 0) g[i] ^= 1 + static_cast<int>(rng() % 3);  // an error
    const unsigned r = rng() % 3;
    if (r == 0) {
      code[i - 1] = 3;
      phase[i - 1] = 0;
    } else if (r == 1) {
      code[i - 1] = static_cast<int8_t>(g[i]);
      phase[i - 1] = 1;
    } else {
      // Dropping the order leaves the allele-2 count: genotypes 1 and 2 both become 1, and 3
      // becomes 2.
      code[i - 1] = static_cast<int8_t>((g[i] >> 1) + (g[i] & 1));
      phase[i - 1] = 0;
    }
  }
}

TEST(FastPeel, AgreesWithTheBruteForceOracleOnRandomPedigrees) {
  // The fixed seed lets a failing round be repeated, but only by running the rounds before it too,
  // since all draw from this one generator.
  std::mt19937 rng(20240611);
  for (const bool autosomal : {true, false}) {
    for (int32_t round = 0; round < 100; ++round) {
      reset_constants();
      build_study({.persons = random_pedigrees(rng, 6), .stage = Stage::Structured});
      std::vector<int8_t> code(static_cast<std::size_t>(cfg.people));
      std::vector<int8_t> phase(static_cast<std::size_t>(cfg.people));
      random_codes(rng, autosomal, code, phase);
      // The oracle and fast_peel both rewrite their arguments in place, so the copies must be
      // taken before either runs.
      std::vector<int8_t> want_code = code;
      std::vector<int8_t> want_phase = phase;
      oracle(autosomal, want_code, want_phase);
      FastPeel(autosomal).fast_peel(code, phase);
      ASSERT_EQ(code, want_code) << (autosomal ? "autosomal" : "X-linked") << " round " << round;
      ASSERT_EQ(phase, want_phase) << (autosomal ? "autosomal" : "X-linked") << " round " << round;
    }
  }
}

struct FamilyCase {
  std::string what;
  bool autosomal;
  std::string child_sex;
  std::array<int, 3> code;   // father, mother, child
  std::array<int, 3> phase;
  std::array<int, 3> want_code;
  std::array<int, 3> want_phase;
};

TEST(FastPeel, SmallFamilies) {
  // In the first case the father can give only allele 2 and the mother only allele 1, so the
  // missing child is 2 x 0 + 1 = 1, phased, and the father's own 2 comes back as phased 3.
  const std::vector<FamilyCase> cases = {
      {"homozygous parents force the child's phase", true, "F", {2, 0, 3}, {0, 0, 0}, {3, 0, 1}, {1, 1, 1}},
      {"no inheritance explains the child", true, "F", {0, 0, 2}, {0, 0, 0}, {3, 3, 3}, {0, 0, 0}},
      {"a phased order that contradicts the family", true, "F", {0, 3, 1}, {1, 1, 1}, {3, 3, 3}, {0, 0, 0}},
      {"X-linked missing son: father does not constrain him", false, "M", {0, 1, 3}, {0, 0, 0}, {0, 1, 3}, {1, 0, 0}},
      {"X-linked son of a homozygous mother", false, "M", {0, 2, 3}, {0, 0, 0}, {0, 3, 3}, {1, 1, 1}},
      {"unphased heterozygous parents leave the missing child open", true, "F", {1, 1, 3}, {0, 0, 0}, {1, 1, 3}, {0, 0, 0}},
  };
  for (const FamilyCase& c : cases) {
    reset_constants();
    build_study({.persons = {{"P", "dad", "0", "0", "M"}, {"P", "mom", "0", "0", "F"}, {"P", "kid", "dad", "mom", c.child_sex}},
                 .stage = Stage::Structured});
    std::vector<int8_t> code(3);
    std::vector<int8_t> phase(3);
    // Looked up by name, so the table's father, mother, child order need not match the order of
    // persons in the study.
    const int32_t idx[3] = {person_index("P", "dad"), person_index("P", "mom"), person_index("P", "kid")};
    for (int k = 0; k < 3; ++k) {
      code[idx[k] - 1] = static_cast<int8_t>(c.code[k]);
      phase[idx[k] - 1] = static_cast<int8_t>(c.phase[k]);
    }
    FastPeel(c.autosomal).fast_peel(code, phase);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(code[idx[k] - 1], c.want_code[k]) << c.what << ", member " << k;
      EXPECT_EQ(phase[idx[k] - 1], c.want_phase[k]) << c.what << ", member " << k;
    }
  }
}

// Child k1 needs allele 1 from the father and k2 allele 2, which leaves him both heterozygous
// orders, 0b0110. The mother's two orders each fit as well, so nothing settles his phase.
TEST(FastPeel, MissingFatherOfOppositeHomozygotesBecomesAnUnphasedHeterozygote) {
  reset_constants();
  build_study({.persons = {{"P", "dad", "0", "0", "M"},
                           {"P", "mom", "0", "0", "F"},
                           {"P", "k1", "dad", "mom", "F"},
                           {"P", "k2", "dad", "mom", "F"},
                           {"Q", "lone", "0", "0", "F"}},
               .stage = Stage::Structured});
  std::vector<int8_t> code(5, 0);
  std::vector<int8_t> phase(5, 0);
  auto at = [](const char* ped, const char* who) { return static_cast<std::size_t>(person_index(ped, who) - 1); };
  code[at("P", "dad")] = 3;
  code[at("P", "mom")] = 1;
  code[at("P", "k1")] = 0;
  code[at("P", "k2")] = 2;
  code[at("Q", "lone")] = 1;  // in no family: the two heterozygous orders stay
  FastPeel(true).fast_peel(code, phase);
  EXPECT_EQ(code[at("P", "dad")], 1);
  EXPECT_EQ(phase[at("P", "dad")], 0);
  EXPECT_EQ(code[at("P", "k2")], 3);  // the unphased allele-2 homozygote comes back phased
  EXPECT_EQ(phase[at("P", "k2")], 1);
  EXPECT_EQ(code[at("Q", "lone")], 1);
  EXPECT_EQ(phase[at("Q", "lone")], 0);
}

}  // namespace
