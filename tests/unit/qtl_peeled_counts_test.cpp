// The QTL scan's expected allele counts by peeling, on the single-marker fixtures of
// tests/data/peeling/ read through the driver's own steps: the counts against brute-force
// enumeration (tests/peers/qtl_expected_counts_reference.py wrote expected_counts.txt; loops,
// untyped members, an X-linked marker, MZ twins), settled persons, the complexity threshold,
// uninformative persons, and an inconsistent pedigree, with every person's pedigree index intact;
// genotypes that elimination finds inconsistent skip the locus with a warning.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "../support/peeling_fixture_study.h"
#include "../support/run_files.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "model/create_summation_sequence.h"
#include "options/qtl_scan/qtl_peeled_counts.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::testing_support;
using parlix::qtl_scan_option::PeelOutcome;

namespace {

// "fixture pedigree person" -> counts
const std::map<std::string, std::vector<double>>& reference() {
  static const std::map<std::string, std::vector<double>> r = [] {
    std::map<std::string, std::vector<double>> out;
    for_each_keyed_line(std::string(PARLIX_TEST_DATA) + "/peeling/expected_counts.txt",
                        [&out](const std::string&, std::istream& fields) {
                          std::string fixture, pedigree, person;
                          fields >> fixture >> pedigree >> person;
                          std::vector<double>& c = out[fixture + " " + pedigree + " " + person];
                          for (double x; fields >> x;) c.push_back(x);
                        });
    return out;
  }();
  return r;
}

class PeeledCounts : public PeelingFixtureStudy {
 protected:
  void TearDown() override {
    sd.expected_alleles.deallocate();
    PeelingFixtureStudy::TearDown();
  }

  // Reads the fixture as the scan finds it: model locus 1 of penetrance source 5, counts 0, par 1.
  void prepare(const std::string& fixture) {
    read_fixture(fixture);
    if (HasFatalFailure()) return;
    cfg.model_loci = 1;
    sd.locus(cfg.model_locus(1)).penetrance_source = 5;
    levels = sd.locus(cfg.model_locus(1)).alleles;
    sd.expected_alleles.allocate(levels, cfg.people);
    sd.expected_alleles.fill(0.0);
    par.allocate(levels);
    par.fill(1.0);
    uninformative.allocate(cfg.people);
    uninformative.fill(0);
    pedigree_index.clear();
    for (int32_t p = 1; p <= cfg.people; ++p) pedigree_index.push_back(sd.person(p).pedigree);
  }

  PeelOutcome peel() {
    return qtl_scan_option::peel_expected_counts(false, 1, sd.locus(cfg.model_locus(1)).name, uninformative, levels,
                                                 par);
  }

  void expect_pedigree_indices_intact() {
    for (int32_t p = 1; p <= cfg.people; ++p) EXPECT_EQ(sd.person(p).pedigree, pedigree_index[p - 1]) << p;
  }

  std::string key(const std::string& fixture, int32_t p) const {
    return fixture + " " + sd.person(p).pedigree_name.str() + " " + sd.person(p).name.str();
  }

  int32_t levels = 0;
  FArray<int32_t, 1> uninformative;
  FArray<double, 1> par;  // the allele weights
  std::vector<int32_t> pedigree_index;
};

TEST_F(PeeledCounts, EqualBruteForceEnumeration) {
  for (const std::string fixture : {"nuclear", "three_generation", "cousin_loop", "xlinked", "mz_twins"}) {
    SCOPED_TRACE(fixture);
    prepare(fixture);
    ASSERT_EQ(peel(), PeelOutcome::Counted) << output();
    for (int32_t p = 1; p <= cfg.people; ++p) {
      const std::vector<double>& expected = reference().at(key(fixture, p));
      ASSERT_EQ(static_cast<int32_t>(expected.size()), levels);
      for (int32_t a = 1; a <= levels; ++a)
        EXPECT_NEAR(sd.expected_alleles(a, p), expected[static_cast<std::size_t>(a - 1)], 1e-5)
            << key(fixture, p) << " allele " << a;
    }
    expect_pedigree_indices_intact();
  }
}

// A typed person's counts are whole numbers given directly: two copies for a homozygote, one for
// a hemizygous male, and none of an allele the genotype does not hold.
TEST_F(PeeledCounts, SettledGenotypesCountDirectly) {
  prepare("xlinked");
  ASSERT_EQ(peel(), PeelOutcome::Counted);
  for (int32_t p = 1; p <= cfg.people; ++p) {
    const genotype_set_type& g = sd.genotype_set(p, 1);
    const bool phases = g.genotypes == 2 && g.maternal_allele(1) == g.paternal_allele(2) &&
                        g.paternal_allele(1) == g.maternal_allele(2);
    if (g.genotypes != 1 && !phases) continue;
    for (int32_t a = 1; a <= levels; ++a)
      EXPECT_EQ(sd.expected_alleles(a, p), std::round(sd.expected_alleles(a, p))) << key("xlinked", p);
  }
}

// A pedigree whose peeling count equals the threshold is peeled; above it every count is absent.
// Uninformative persons keep 0 without a new pedigree file.
TEST_F(PeeledCounts, ComplexityThresholdAndUninformativePersons) {
  prepare("three_generation");
  ASSERT_EQ(peel(), PeelOutcome::Counted);
  const double count = sd.peeling_engine_count(1);
  create_summation_sequence::clean_up_computation();
  prepare("three_generation");
  cfg.complexity_threshold = count;
  ASSERT_EQ(peel(), PeelOutcome::Counted);
  int32_t unsettled = 0;
  for (int32_t p = 1; p <= cfg.people; ++p) {
    const std::vector<double>& expected = reference().at(key("three_generation", p));
    EXPECT_NEAR(sd.expected_alleles(1, p), expected[0], 1e-5) << key("three_generation", p);
    unsettled += sd.genotype_set(p, 1).genotypes > 2 ? 1 : 0;
  }
  ASSERT_GT(unsettled, 0);

  create_summation_sequence::clean_up_computation();
  prepare("three_generation");
  cfg.complexity_threshold = count - 1.0;
  uninformative(1) = 1;  // gp1, typed: without a new pedigree file he keeps 0
  ASSERT_EQ(peel(), PeelOutcome::Counted);
  for (int32_t a = 1; a <= levels; ++a) EXPECT_EQ(sd.expected_alleles(a, 1), 0.0);
  for (int32_t p = 2; p <= cfg.people; ++p) {
    if (sd.genotype_set(p, 1).genotypes <= 2) continue;
    for (int32_t a = 1; a <= levels; ++a) EXPECT_EQ(sd.expected_alleles(a, p), cfg.absent) << key("three_generation", p);
  }

  create_summation_sequence::clean_up_computation();
  prepare("three_generation");
  cfg.new_ped_file = "any.ped";
  uninformative.fill(1);
  ASSERT_EQ(peel(), PeelOutcome::Counted);
  for (int32_t p = 1; p <= cfg.people; ++p)
    EXPECT_NEAR(sd.expected_alleles(3, p), reference().at(key("three_generation", p))[2], 1e-5);
}

// A founder allele of frequency 0 makes the likelihood of the loop pedigree 0: the locus is
// skipped with the message, the flags are cleared and every pedigree index is back.
TEST_F(PeeledCounts, InconsistentPedigreeSkipsTheLocus) {
  prepare("cousin_loop");
  sd.locus(cfg.model_locus(1)).frequency(3, 1) = 0.0;  // sb is typed 1/3
  EXPECT_EQ(peel(), PeelOutcome::Skipped);
  EXPECT_NE(output().find(" PARLIX HAS SKIPPED LOCUS M1\n BECAUSE PEDIGREE L1\n HAS AN INCONSISTENCY.\n"),
            std::string::npos)
      << output();
  EXPECT_EQ(sd.run_status.inconsistent_pedigree, 0);
  EXPECT_EQ(sd.run_status.inconsistent_locus, 0);
  expect_pedigree_indices_intact();
}

// Genotypes that no transmission explains (c1 3/3, his mother sa 2/2): genotype elimination fails,
// the scan skips the locus and goes on, so the message is a warning that says so.
TEST_F(PeeledCounts, InconsistentGenotypesSkipTheLocusWithAWarning) {
  prepare("cousin_loop");
  for (int32_t p = 1; p <= cfg.people; ++p)
    if (sd.person(p).name == "c1") sd.genotype(1, p, cfg.model_locus(1)) = sd.genotype(2, p, cfg.model_locus(1)) = 3;
  EXPECT_EQ(peel(), PeelOutcome::Skipped);
  EXPECT_NE(output().find("\n *** WARNING *** THE GENOTYPES OF PEDIGREE L1 ARE INCONSISTENT AT LOCUS M1.\n"
                          " THE LOCUS IS SKIPPED.\n"),
            std::string::npos)
      << output();
  EXPECT_EQ(output().find("*** ERROR ***"), std::string::npos) << output();
  EXPECT_EQ(sd.run_status.stop_program, 0);
}

}  // namespace
