// The equilibrium option on hand-built studies: the entries and codes of each kind of window, the
// permutation tests' draws per sample and their edge values, and the windows on several threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "../support/study_builder.h"
#include "../support/thread_counts.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "input/genotype_decoding.h"
#include "input/pedigree/phenotype_summary.h"
#include "options/equilibrium/equilibrium_entries.h"
#include "options/equilibrium/equilibrium_permutation.h"
#include "options/equilibrium/hwe_ld_option.h"
#include "probability/rng_draws.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::testing_support;
namespace eq = parlix::hwe_ld_option;
using analysis_support::DataMode;

// F1 (2 copies) a female, F2 (3 copies) a male, at a locus of 4 alleles and an X-linked SNP:
// copies repeat a person, haplotype windows double the entries and give a male at the X-linked
// locus no second haplotype; one-locus windows and genotype mode code (a2 - 1) * A + a1 with
// a1 <= a2 and leave the male missing at the X-linked locus; only one-locus windows count the
// typed entries and homozygotes.
TEST(EquilibriumEntries, CodesOfEachKindOfWindow) {
  struct Case {
    std::string separator;  // ordered (|) or unordered (/) genotypes
    DataMode mode;
    int32_t width;
    std::vector<std::vector<int32_t>> codes;  // per entry: the codes at L4 and LX
    std::vector<int32_t> typed, homozygotes;  // per model locus
  };
  const std::vector<Case> cases = {
      {"|", DataMode::haplotype, 2,
       {{3, 1}, {1, 2}, {3, 1}, {1, 2}, {2, 2}, {2, 0}, {2, 2}, {2, 0}, {2, 2}, {2, 0}}, {0, 0}, {0, 0}},
      {"/", DataMode::genotype, 2, {{9, 3}, {9, 3}, {6, 0}, {6, 0}, {6, 0}}, {0, 0}, {0, 0}},
      {"/", DataMode::genotype, 1, {{9, 3}, {9, 3}, {6, 0}, {6, 0}, {6, 0}}, {5, 2}, {3, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.mode)) + " width " + std::to_string(c.width));
    fresh_configuration();
    const std::string& x = c.separator;
    const std::vector<Person> people = {{"F1", "A", "0", "0", "F", "", {"3" + x + "1", "1" + x + "2"}},
                                        {"F2", "B", "0", "0", "M", "", {"2" + x + "2", "2" + x + "2"}}};
    build_study({.loci = {marker("L4", 4), marker("LX", 2, "X")}, .persons = people,
                 .pedigrees = {{"F1", 2}, {"F2", 3}}});
    for (int32_t j = 1; j <= cfg.phenotypes; ++j) data_readers::summarise_phenotype_column(j);
    data_readers::set_genotype();
    set_model_loci({1, 2});
    eq::EquilibriumEntries e;
    cfg.pedigree = 0;
    eq::collect_entries(c.mode, c.width, FArray<int32_t, 1>{}, e);
    ASSERT_EQ(e.entries, static_cast<int32_t>(c.codes.size()));
    for (int32_t d = 1; d <= e.entries; ++d) {
      EXPECT_EQ(e.data_vector(1, d), c.codes[d - 1][0]) << "entry " << d;
      EXPECT_EQ(e.data_vector(2, d), c.codes[d - 1][1]) << "entry " << d;
    }
    for (int32_t j = 1; j <= 2; ++j) {
      EXPECT_EQ(e.typed_count(j), c.typed[j - 1]) << "locus " << j;
      EXPECT_EQ(e.homozygote_count(j), c.homozygotes[j - 1]) << "locus " << j;
    }
    EXPECT_EQ(cfg.pedigree, 0) << "the walk leaves the pedigree cursor alone";
  }
}

// A sample of several-locus windows draws m - 1 uniforms for each position but the last, a
// single-locus sample 2m - 1; no complete entry gives p = 1 without drawing, and one sample gives a
// p of 0 or 1 with no error.
TEST(EquilibriumPermutation, DrawsPerSampleAndEdgeValues) {
  struct Case {
    bool single;
    int32_t width;
    std::vector<int32_t> rows;
    int32_t samples;
    int32_t draws;
  };
  const std::vector<Case> cases = {
      {false, 3, {1, 2, 1, 2, 2, 1, 1, 1, 2, 2, 1, 2, 1, 2, 1}, 7, 7 * 2 * 4},
      {true, 2, {0, 1, 1, 1, 0, 0, 0, 1, 1, 1}, 7, 7 * 9},
      {false, 2, {}, 5, 0},
      {true, 2, {}, 5, 0},
      {false, 2, {1, 1, 1, 2, 2, 1, 2, 2}, 1, 3},
      {true, 2, {0, 0, 0, 1, 1, 1}, 1, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows.size()) + (c.single ? " single" : " several") + " samples " +
                 std::to_string(c.samples));
    rng_draws::WichmannHill stream(101, 202, 303);
    rng_draws::WichmannHill direct(101, 202, 303);
    for (int32_t k = 0; k < c.draws; ++k) direct.uniform();
    std::vector<int32_t> rows = c.rows;
    const int32_t m = static_cast<int32_t>(rows.size()) / c.width;
    eq::EquilibriumWorkspace workspace(std::max(m, 1), c.width);
    const eq::PermutationResult r =
        c.single ? eq::allele_permutation_test(rows, 2, c.samples, stream, workspace)
                 : eq::locus_permutation_test(rows, c.width, c.samples, stream, workspace);
    EXPECT_EQ(stream.seeds(), direct.seeds());
    EXPECT_EQ(c.single ? eq::allele_permutation_draws(m, c.samples) : eq::locus_permutation_draws(m, c.width, c.samples),
              c.draws);
    if (m == 0) {
      EXPECT_EQ(r.p, 1.0);
    }
    if (c.samples == 1) {
      EXPECT_TRUE(r.p == 0.0 || r.p == 1.0) << r.p;
    }
    if (r.p == 0.0 || r.p == 1.0) {
      EXPECT_EQ(r.error, 0.0);
    }
  }
}

// The windows run in blocks on the run's threads, each block on a copy of the stream jumped to its
// first draw. On 1, 2 and 7 threads the summary is the same, and the run leaves the seeds that the
// draws of every window in order leave: samples * (2m - 1) a single locus, samples * (width - 1) *
// (m - 1) a window of several.
TEST(EquilibriumWindows, EveryThreadCountGivesTheSameSummaryAndSeeds) {
  // Each locus misses a person or two, so the windows have different sizes m.
  const std::vector<std::vector<std::string>> genotypes = {{"1/1", "1/2", ""},    {"1/2", "", "2/2"},
                                                           {"2/2", "1/1", "1/2"}, {"1/2", "1/2", "1/1"},
                                                           {"1/1", "2/2", "1/2"}, {"", "1/2", "2/2"},
                                                           {"1/2", "1/1", ""}};
  struct Case {
    int32_t model;
    int32_t width;
    int32_t windows;
    int32_t draws_per_sample;  // summed over the windows
  };
  const Case cases[] = {
      {1, 1, 3, 11 + 11 + 9},  // m = 6, 6, 5
      {1, 2, 2, 4 + 3},        // L1-L2 m = 5, L2-L3 m = 4
      {2, 2, 3, 4 + 3 + 3},    // pairs (1, 2), (1, 3), (2, 3): m = 5, 4, 4
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("model " + std::to_string(c.model) + ", width " + std::to_string(c.width));
    const std::string one_thread = summary_on_every_thread_count(
        [&] {
          fresh_configuration();
          std::vector<Person> people = unrelated(std::string(genotypes.size(), 'F'));
          for (std::size_t i = 0; i < genotypes.size(); ++i) people[i].phenotypes = genotypes[i];
          std::vector<Column> loci = {marker("L1", 2), marker("L2", 2), marker("L3", 2)};
          for (Column& l : loci) l.frequencies = {0.5, 0.5};
          build_study({.loci = loci, .persons = people});
          for (int32_t j = 1; j <= cfg.phenotypes; ++j) data_readers::summarise_phenotype_column(j);
          data_readers::set_genotype();
          set_model_loci({1, 2, 3});
          cfg.model = c.model;
          cfg.markers_included = c.width;
          cfg.samples = 40;
        },
        eq::genetic_equilibrium, 40 * c.draws_per_sample);
    std::size_t rows = 0;  // lines that start with a locus name
    for (std::size_t at = one_thread.find("\n L"); at != std::string::npos; at = one_thread.find("\n L", at + 1))
      rows += std::isdigit(static_cast<unsigned char>(one_thread[at + 3])) ? 1 : 0;
    EXPECT_EQ(rows, static_cast<std::size_t>(c.windows)) << one_thread;
  }
}
