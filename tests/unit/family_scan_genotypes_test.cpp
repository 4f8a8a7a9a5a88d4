// Genotype scores and minor-allele counts of the pedigree GWAS on hand-made studies: packed binary
// columns (study builder) and a text pedigree's genotype array. Random fill-ins are compared with
// a plain transcription of the Wichmann-Hill generator.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "../support/run_files.h"
#include "../support/study_builder.h"
#include "host/core/configuration_record.h"
#include "options/family_scan/family_scan_entry_checks.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "options/family_scan/family_scan_weights.h"
#include "options/family_scan/marker_dosage_option.h"
#include "options/family_scan/minor_tally_option.h"
#include "probability/rng_draws.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::testing_support;
using marker_dosage_option::GenotypeCounts;

namespace {

struct PlainStream {
  int32_t s1, s2, s3;
  double uniform() {
    s1 = (171 * s1) % 30269;
    s2 = (172 * s2) % 30307;
    s3 = (170 * s3) % 30323;
    return std::fmod(s1 / 30269.0 + s2 / 30307.0 + s3 / 30323.0, 1.0);
  }
};

double fill_two(PlainStream& s, double p) {
  const double u1 = s.uniform();
  const double u2 = s.uniform();
  return (u1 <= p && u2 <= p) ? -1.0 : (u1 > p && u2 > p) ? 1.0 : 0.0;
}

// One pedigree in file order: FA, MO, an untyped founder U, C1 (male) and C2 (female), children
// of FA and MO. The four typed slots hold the codes of `codes`.
void binary_study(const std::string& codes, const std::string& type = "A", double p = 0.3) {
  reset_constants();
  build_study({.persons = {{"F1", "FA", "0", "0", "M"},
                           {"F1", "MO", "0", "0", "F"},
                           {"F1", "U", "0", "0", "M"},
                           {"F1", "C1", "FA", "MO", "M"},
                           {"F1", "C2", "FA", "MO", "F"}},
               .snp_types = type == "A" || type == "X" ? type : "A",
               .snps = {codes},
               .typed = "11011"});
  if (type != "A" && type != "X") sd.snp_locus(1).chromosome_type = type;
  sd.snp_locus(1).allele1_frequency = p;
  cfg.snp_binary_files = 1;
}

struct Fetched {
  std::vector<double> score;
  std::vector<int32_t> code;
  GenotypeCounts counts;
};

Fetched fetch(rng_draws::WichmannHill& stream, int32_t founders_only) {
  FArray<double, 1> score(cfg.people);
  FArray<int32_t, 1> code;
  GenotypeCounts counts{};
  marker_dosage_option::fetch_real_snp_genotypes(stream, founders_only, 1, score, counts, &code);
  return {std::vector<double>(score.begin(), score.end()), std::vector<int32_t>(code.begin(), code.end()), counts};
}

TEST(GenotypeScores, BinaryColumnsWithoutFillIn) {
  struct Case {
    const char* what;
    int32_t founders_only;
    std::vector<double> score;
    std::vector<int32_t> code;
    GenotypeCounts counts;
  };
  // The untyped founder neither moves the slot cursor nor counts.
  const std::vector<Case> cases = {
      {"everybody", 2, {-1, 0, 2, 1, 2}, {-1, 0, 2, 1, 2}, {1, 1, 1, 1}},
      {"founders only", 1, {-1, 0, 2, 2, 2}, {-1, 0, 2, 2, 2}, {1, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    binary_study("0123");
    rng_draws::WichmannHill stream(5, 6, 7);
    const Fetched f = fetch(stream, c.founders_only);
    EXPECT_EQ(f.score, c.score);
    EXPECT_EQ(f.code, c.code);
    EXPECT_EQ(f.counts, c.counts);
    EXPECT_EQ(stream.seeds(), (std::array<int32_t, 3>{5, 6, 7}));
  }
}

TEST(GenotypeScores, FillInDrawsInPersonOrderByChromosomeType) {
  struct Case {
    const char* what;
    std::string type;
    std::string codes;  // slots FA MO C1 C2
    int draws_c1;       // uniforms drawn for C1 (male) and C2 (female) when missing
    int draws_c2;
  };
  const std::vector<Case> cases = {
      {"autosomal, both children missing", "A", "0133", 2, 2},
      {"Z counts as autosomal", "Z", "0133", 2, 2},
      {"X-linked: one draw for the male, two for the female", "X", "0133", 1, 2},
      {"other chromosome type draws nothing", "M", "0133", 0, 0},
  };
  for (double p : {0.3, 0.9}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " p=" + std::to_string(p));
      binary_study(c.codes, c.type, p);
      rng_draws::WichmannHill stream(1234, 2345, 3456);
      const Fetched f = fetch(stream, 0);
      PlainStream plain{1234, 2345, 3456};
      double c1 = 2.0;
      double c2 = 2.0;
      if (c.draws_c1 == 2) c1 = fill_two(plain, p);
      if (c.draws_c1 == 1) c1 = plain.uniform() <= p ? -1.0 : 1.0;
      if (c.draws_c2 == 2) c2 = fill_two(plain, p);
      EXPECT_EQ(f.score, (std::vector<double>{-1, 0, 2, c1, c2}));
      EXPECT_EQ(f.code, (std::vector<int32_t>{-1, 0, 2, 2, 2}));
      EXPECT_EQ(f.counts, (GenotypeCounts{1, 1, 0, 2}));
      EXPECT_EQ(stream.seeds(), (std::array<int32_t, 3>{plain.s1, plain.s2, plain.s3}));
    }
  }
}

TEST(GenotypeScores, XLinkedMaleFillInIsNeverHeterozygous) {
  binary_study("0133", "X", 0.5);
  rng_draws::WichmannHill stream(77, 88, 99);
  for (int k = 0; k < 200; ++k) EXPECT_NE(fetch(stream, 0).score[3], 0.0);
}

// Text genotypes of one SNP locus for five unrelated persons.
void text_study(const std::vector<std::pair<int, int>>& genotypes, double p) {
  reset_constants();
  build_study({.loci = {{"S1", "A", {"1", "2"}, "", {p, 1.0 - p}}},
               .persons = unrelated(std::string(genotypes.size(), 'F'))});
  locus_type& l = sd.locus(1);
  // Ordered genotypes 1|1, 1|2, 2|1, 2|2.
  l.genotype_allele.allocate(2, 4);
  const int alleles[4][2] = {{1, 1}, {1, 2}, {2, 1}, {2, 2}};
  for (int g = 1; g <= 4; ++g)
    for (int a = 1; a <= 2; ++a) l.genotype_allele(a, g) = alleles[g - 1][a - 1];
  sd.genotype.allocate(2, cfg.people, 1);
  for (int32_t i = 1; i <= cfg.people; ++i) {
    sd.genotype(1, i, 1) = genotypes[static_cast<std::size_t>(i - 1)].first;
    sd.genotype(2, i, 1) = genotypes[static_cast<std::size_t>(i - 1)].second;
  }
  cfg.snp_binary_files = 0;
}

TEST(GenotypeScores, TextGenotypesIncludingOrderedHeterozygotesAndRanges) {
  // 1/1; 2/1; 1|2 held with its second allele negative; a range whose first ordered genotype is
  // 2|2; missing.
  text_study({{1, 1}, {2, 1}, {1, -2}, {-4, 0}, {0, 0}}, 0.6);
  rng_draws::WichmannHill stream(10, 20, 30);
  const Fetched f = fetch(stream, 0);
  PlainStream plain{10, 20, 30};
  const double filled = fill_two(plain, 0.6);
  EXPECT_EQ(f.score, (std::vector<double>{-1, 0, 0, 1, filled}));
  EXPECT_EQ(f.code, (std::vector<int32_t>{-1, 0, 0, 1, 2}));
  EXPECT_EQ(f.counts, (GenotypeCounts{1, 2, 1, 1}));
  EXPECT_EQ(stream.seeds()[0], plain.s1);
}

// Trait flags of the single pedigree of the binary study: trait 1 present for everybody typed,
// trait 2 missing at the positions listed.
void set_trait_flags(const std::vector<int32_t>& trait2_missing) {
  cfg.quantitative_traits = 2;
  pedigree_summary_type& s = sd.pedigree_summary(1);
  s.trait_missing.allocate(Bounds(1, 2), Bounds(sd.pedigree_start(1), sd.pedigree_twin_finish(1)));
  s.trait_missing.fill(false);
  s.trait_missing(1, 3) = true;  // the untyped founder
  s.trait_missing(2, 3) = true;
  for (int32_t l : trait2_missing) s.trait_missing(2, l) = true;
}

std::vector<int32_t> minor_counts() {
  rng_draws::WichmannHill stream(cfg.seed1, cfg.seed2, cfg.seed3);
  FArray<double, 1> score(cfg.people);
  FArray<int32_t, 1> code;
  GenotypeCounts counts{};
  marker_dosage_option::fetch_real_snp_genotypes(stream, 0, 1, score, counts, &code);
  std::vector<int32_t> count(3, -7);
  minor_tally_option::count_minor_alleles(1, code, count);
  // The counts from the packed column agree.
  const minor_tally_option::MinorAlleleTally tally;
  EXPECT_TRUE(tally.usable());
  std::vector<int32_t> from_column(3, -7);
  tally.count(1, from_column);
  EXPECT_EQ(from_column, count);
  return count;
}

TEST(MinorAlleleCounts, MinorAlleleByFrequencyAndChromosomeType) {
  struct Case {
    const char* what;
    std::string type;
    double p;
    std::string codes;  // FA MO C1 C2
    std::vector<int32_t> count;
  };
  // Trait 2 is missing for C1 (position 4). The third entry is zeroed.
  const std::vector<Case> cases = {
      {"allele 1 minor", "A", 0.3, "0123", {3, 3, 0}},
      {"p 0.5: allele 1 minor", "A", 0.5, "0123", {3, 3, 0}},
      {"allele 2 minor", "A", 0.7, "0123", {3, 1, 0}},
      {"X-linked male homozygote counts 1", "X", 0.7, "1021", {3, 2, 0}},
      {"X-linked female homozygote counts 2", "X", 0.7, "1012", {4, 3, 0}},
      {"other type counts heterozygotes only", "M", 0.7, "1121", {3, 3, 0}},
      {"filled-in genotypes count nothing", "A", 0.7, "3333", {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    binary_study(c.codes, c.type, c.p);
    set_trait_flags({4});
    EXPECT_EQ(minor_counts(), c.count);
  }
}

TEST(MinorAlleleCounts, FlagsFollowThePersonOfEachPosition) {
  binary_study("0122", "A", 0.7);
  // Positions 4 and 5 hold C2 and C1: the flag at position 4 now belongs to C2.
  sd.perm_proband(4) = -5;
  sd.perm_proband(5) = 4;
  set_trait_flags({4});
  EXPECT_EQ(minor_counts(), (std::vector<int32_t>{5, 3, 0}));
}

// SNP-set weights from the founders' minor-allele frequency q: 1/sqrt(4q(1 - q)), 1 for q = 0.
// Ten founders, then a child of the first two whose genotype would change q if it were counted.
TEST(SnpWeights, FromTheFoundersMinorAlleleFrequency) {
  struct Case {
    const char* what;
    std::string codes;  // ten founders, then the child
    std::string type;
    double weight_before;
    int32_t fixed;
    double weight_after;
  };
  const std::vector<Case> cases = {
      {"q 0.5", "11111111112", "A", 1.0, 0, 1.0},
      {"q 0.25", "11111000002", "A", 1.0, 0, 1.0 / std::sqrt(0.75)},
      {"q 0.1 (allele 1 minor)", "22222222112", "A", 1.0, 0, 1.0 / std::sqrt(0.36)},
      {"monomorphic founders", "00000000002", "A", 1.0, 0, 1.0},
      {"no typed founder", "33333333332", "A", 3.0, 0, 1.0},
      {"Z as autosomal", "11111000002", "Z", 1.0, 0, 1.0 / std::sqrt(0.75)},
      {"weight 0 kept", "11111000002", "A", 0.0, 0, 0.0},
      {"negative weight kept", "11111000002", "A", -2.0, 0, -2.0},
      {"fixed weight kept", "11111000002", "A", 2.5, 1, 2.5},
      {"other chromosome type kept", "11111000002", "M", 2.5, 0, 2.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset_constants();
    std::vector<Person> persons;
    for (int k = 1; k <= 10; ++k) persons.push_back({"F1", "A" + std::to_string(k), "0", "0", k % 2 ? "M" : "F"});
    persons.push_back({"F1", "KID", "A1", "A2", "M"});
    build_study({.persons = persons, .snp_types = "A", .snps = {c.codes}});
    cfg.snp_binary_files = 1;
    cfg.total_snps = 1;
    snp_locus_type& snp = sd.snp_locus(1);
    snp.chromosome_type = c.type;
    snp.weight = c.weight_before;
    snp.weight_fixed = c.fixed;
    FArray<double, 1> score(cfg.people);
    family_scan_option::weight_snps_by_founder_frequency(score);
    EXPECT_NEAR(snp.weight, c.weight_after, 1e-14);
  }
}

// The control file keeps IBS_KERNEL within 1 to 4; the option checks it again for model 2.
TEST(EntryChecks, KernelOutsideOneToFourIsRefusedAndNothingIsConverted) {
  reset_constants();
  binary_study("0123");
  cfg.all_unphased = 1;
  cfg.binary_snps = 1;
  cfg.quantitative_traits = 1;
  cfg.model = 2;
  cfg.ibs_kernel = 5;
  cfg.verbose = 0;
  RunFiles run("family_scan_kernel");
  EXPECT_FALSE(family_scan_option::pass_entry_checks());
  EXPECT_NE(run.output().find("\n *** ERROR *** FOR PEDIGREE-BASED GWAS ANALYSIS\n"
                              " THE ONLY VALID KERNEL DESIGNATIONS ARE 1, 2, 3, AND 4.\n PARLIX TERMINATED!\n"),
            std::string::npos)
      << run.output();
  reset_constants();
  reset_shared_data();
}

}  // namespace
