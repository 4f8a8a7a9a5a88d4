/*
 * Checks the filter that drops SNPs, and then persons, whose genotype success rate lies under the
 * limits in cfg, together with the report it prints. The tests first build persons and packed
 * genotypes in the shared record sd; the genotype counts that the filter relies on come from the
 * recoding step or, where that is bypassed, are set by hand. The filter then marks SNPs as
 * excluded, clears typed_at_snps for dropped persons and hands back how many it dropped. Each call
 * of output() returns only the text added since the one before, so successive filter runs can be
 * compared one by one.
 */
#include "input/snp_filters.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../support/run_files.h"
#include "../support/snp_fixture.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/core/units.h"
#include "input/snp_recoding.h"
#include "../support/option_rules_installed.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::testing_support;
using data_readers::filter_on_success_rates;

namespace {

struct SnpFilterTest : ::testing::Test {
  std::unique_ptr<RunFiles> files;
  // Both counts start at -1, a value that no comparison below accepts, so the filter has to set
  // them.
  int32_t persons_excluded = -1;
  int32_t snps_excluded = -1;
  std::size_t seen = 0;

  void SetUp() override {
    reset_constants();
    reset_shared_data();
    open_output_file();
  }
  void TearDown() override {
    files.reset();
    reset_constants();
    reset_shared_data();
  }
  void open_output_file() {
    // The old object must be gone before the new one is made; assigning alone would construct the
    // second while the first still exists under the same name.
    files.reset();
    files = std::make_unique<RunFiles>("snp_filter");
    cfg.verbose = 0;
    seen = 0;
  }
  // The output file since the last call.
  std::string output() {
    const std::string all = files->output();
    const std::string fresh = all.substr(seen);
    seen = all.size();
    return fresh;
  }
  void filter() { filter_on_success_rates({}, persons_excluded, snps_excluded); }
};

// A file text of n persons, '0' everywhere but missing ('.') for persons from..to (1-based).
std::string missing_at(int n, int from, int to) {
  std::string s(static_cast<std::size_t>(n), '0');
  for (int i = from; i <= to; ++i) s[i - 1] = '.';
  return s;
}

// Reads unphased file texts as the binary SNP reader would, giving counts and missing numbers.
void read_unphased(const std::string& types, const std::vector<std::string>& texts) {
  // The seeds come from cfg, so the configuration must have been set or reset before this call.
  rng_draws::WichmannHill stream(cfg.seed1, cfg.seed2, cfg.seed3);
  make_snps(types);
  cfg.all_unphased = 1;
  std::vector<Bytes> columns;
  // The texts are packed as file codes, since the recoding step below turns file codes into memory
  // codes and counts them on the way.
  for (const std::string& t : texts) columns.push_back(pack_file(t));
  set_snp_columns(columns);
  data_readers::recode_snp_genotypes(stream, 0);
}

}  // namespace

TEST_F(SnpFilterTest, ListsDroppedSnpsAndPersonsInTheOutputFile) {
  // 100 persons; SNP 1 misses 5 (rate 0.95, kept), SNP 2 misses 6 (0.94), SNP 3 (X) 10 and
  // SNP 5 50: three SNPs dropped. Persons 96-100 miss SNP 1, so among the two SNPs left they
  // reach 0.5; persons 1-10 and 11-60 only miss dropped SNPs and keep a rate of 1 by the recount.
  make_persons(std::string(100, 'F'));
  read_unphased("AAXAA", {missing_at(100, 96, 100), missing_at(100, 1, 6), missing_at(100, 1, 10),
                          std::string(100, '0'), missing_at(100, 11, 60)});
  // SNP 1 has 95 of 100 genotypes, exactly the limit, and stays: only a rate below the limit drops
  // a SNP.
  cfg.min_success_rate_per_snp = 0.95;
  // Two SNPs are left, so a person missing one of them has 1/2 = 0.5, under 0.6. Over all five
  // SNPs the same person would have 4/5 = 0.8 and stay, which shows that the SNP filter must run
  // first.
  cfg.min_success_rate_per_person = 0.6;
  filter();
  EXPECT_EQ(snps_excluded, 3);
  EXPECT_EQ(persons_excluded, 5);
  EXPECT_EQ(cfg.snps_to_analyze, 2);
  // SNP 3, the only X-linked one, was dropped, so the count has to follow.
  EXPECT_EQ(cfg.xlinked_snps, 0);
  std::string expected =
      "\n"
      " MINIMUM ALLOWED GENOTYPE SUCCESS RATE PER SNP IS CURRENTLY:   0.9500\n"
      " THE FOLLOWING SNPS ARE NOT ANALYZED DUE TO LOW GENOTYPING SUCCESS RATES.\n"
      "                           GENOTYPING \n"
      " SNP NAME                 SUCCESS RATE\n"
      " SNP2                        0.9400\n"
      " SNP3                        0.9000\n"
      " SNP5                        0.5000\n"
      "\n"
      " MINIMUM ALLOWED GENOTYPE SUCCESS RATE PER PERSON IS CURRENTLY:   0.6000\n"
      " THE FOLLOWING INDIVIDUALS ARE NOT ANALYZED DUE TO LOW GENOTYPING SUCCESS RATES.\n"
      " PEDIGREE    INDIVIDUAL    GENOTYPING \n"
      "   NAME         NAME      SUCCESS RATE\n";
  // Both name fields are padded to 13 characters, as PED100 is one longer than PED99.
  for (int i = 96; i <= 100; ++i) {
    const std::string ped = "PED" + std::to_string(i);
    const std::string id = "ID" + std::to_string(i);
    expected += " " + ped + std::string(13 - ped.size(), ' ') + id + std::string(13 - id.size(), ' ') + "  0.5000\n";
  }
  EXPECT_EQ(output(), expected);
  for (int i = 1; i <= 100; ++i) EXPECT_EQ(sd.person(i).typed_at_snps, i < 96 ? 1 : 0) << i;
  EXPECT_EQ(sd.person(3).missing_snps, 0);  // recounted over the kept SNPs
  EXPECT_EQ(sd.person(97).missing_snps, 1);

  // A second call keeps what was dropped and drops nothing more.
  filter();
  // The counts handed back cover the current call only, while snps_to_analyze keeps the total left
  // after both.
  EXPECT_EQ(snps_excluded, 0);
  EXPECT_EQ(persons_excluded, 0);
  EXPECT_EQ(cfg.snps_to_analyze, 2);
}

TEST_F(SnpFilterTest, LimitsOfZeroWriteNothingAndUnmetLimitsSaySo) {
  make_persons(std::string(10, 'M'));
  // Person 1 misses SNP 1, which gives the SNP a rate of 9/10 and the person one of 1/2. Both are
  // above the limits of 0.5 and 0.25 used in the second half, so the report says that none falls
  // below.
  read_unphased("AA", {missing_at(10, 1, 1), std::string(10, '0')});
  cfg.min_success_rate_per_snp = 0.0;
  cfg.min_success_rate_per_person = 0.0;
  filter();
  EXPECT_EQ(snps_excluded, 0);
  EXPECT_EQ(persons_excluded, 0);
  // With limits of zero not even the headings are printed.
  EXPECT_EQ(output(), "");

  cfg.min_success_rate_per_snp = 0.5;
  cfg.min_success_rate_per_person = 0.25;
  filter();
  EXPECT_EQ(output(),
            "\n NONE OF THE INPUT SNPS  HAVE A GENOTYPE SUCCESS RATE LESS THAN   0.5000\n"
            "\n NONE OF THE INDIVIDUALS HAVE A GENOTYPE SUCCESS RATE LESS THAN   0.2500\n");
}

TEST_F(SnpFilterTest, ZoomAndMajorLocusWarningsAppearOncePerRun) {
  struct Case {
    int32_t option, model;
    bool zoom;  // the zoom SNP is dropped (else the major-locus SNP)
    std::string warning;
  };
  const std::string zoom = "\n *** WARNING *** THE ZOOM SNP NAMED: RS9\n WAS NOT ANALYZED DUE TO LOW GENOTYPE SUCCESS RATE.\n";
  const std::string major =
      "\n *** WARNING *** THE MAJOR LOCUS NAMED: MAJ\n WAS FILTERED DUE TO LOW GENOTYPE SUCCESS RATE.\n";
  // The warning depends on option and model together: the zoom SNP is announced for option 23 with
  // model 2 and option 27 with model 1, but not the other way round. The major locus is announced
  // for option 28 and not for 24.
  const std::vector<Case> cases = {{23, 2, true, zoom}, {23, 1, true, ""}, {27, 1, true, zoom},
                                   {27, 2, true, ""},   {28, 1, false, major}, {24, 1, false, ""}};
  const std::string list_head =
      "\n MINIMUM ALLOWED GENOTYPE SUCCESS RATE PER SNP IS CURRENTLY:   0.9000\n"
      " THE FOLLOWING SNPS ARE NOT ANALYZED DUE TO LOW GENOTYPING SUCCESS RATES.\n"
      "                           GENOTYPING \n"
      " SNP NAME                 SUCCESS RATE\n";
  for (const Case& c : cases) {
    reset_constants();
    reset_shared_data();
    open_output_file();
    cfg.option = c.option;
    cfg.model = c.model;
    cfg.zoom_snp_name = "RS9";
    cfg.major_locus_name = "MAJ";
    make_persons("MFMF");
    // SNPs 1 and 2 have genotypes for two of four persons, a rate of 0.5 under the limit of 0.9,
    // and both are dropped; SNP 3 is complete and stays.
    read_unphased("AAA", {"..00", "..00", "0000"});
    cfg.min_success_rate_per_snp = 0.9;
    (c.zoom ? cfg.zoom_snp : cfg.major_snp) = 1;
    filter();
    const std::string what = std::to_string(c.option) + "/" + std::to_string(c.model);
    EXPECT_EQ(output(), list_head + " SNP1                        0.5000\n SNP2                        0.5000\n" +
                            c.warning)
        << what;
    // The number of the dropped SNP is cleared in every case, also where no warning is printed, so
    // later code cannot go on using it.
    EXPECT_EQ(cfg.zoom_snp, 0) << what;
    EXPECT_EQ(cfg.major_snp, 0) << what;
    // Another dropped zoom or major-locus SNP in a later call is not announced again.
    if (!c.warning.empty()) {
      // SNP 2 is taken back in and made the special SNP, so the next call drops it again. It is
      // listed once more, without the warning; SNP 1 is still excluded and does not reappear in
      // the list.
      sd.snp_locus(2).excluded = 0;
      (c.zoom ? cfg.zoom_snp : cfg.major_snp) = 2;
      filter();
      EXPECT_EQ(output(), list_head + " SNP2                        0.5000\n") << what;
    }
    files.reset();
  }
}

TEST_F(SnpFilterTest, RecountFollowsTheCoding) {
  // Two SNPs, the first dropped; person 1 is missing at SNP 2 in every coding's own way.
  struct Case {
    std::string coding;
    int32_t persons_dropped;
  };
  // Code 3 means missing for an unphased slot but the genotype 2|2 for a phased one. Only SNP 2 is
  // left after the SNP filter, so person 1 has a rate of 0 in the first reading and is dropped,
  // and a rate of 1 in the second and stays.
  for (const Case& c : std::vector<Case>{{"unphased", 1}, {"mixed", 0}, {"mixed_unphased_slot", 1}, {"phased", 0}}) {
    reset_shared_data();
    // Both flags are cleared first because the configuration is not reset between the cases; mixed
    // data are the case with neither flag set.
    cfg.all_unphased = 0;
    cfg.all_phased = 0;
    make_persons("FFFF");
    make_snps("AA");
    if (c.coding == "unphased") {
      cfg.all_unphased = 1;
      set_snp_columns({pack_codes("3333"), pack_codes("3000")});
    } else if (c.coding == "phased") {
      cfg.all_phased = 1;
      set_snp_columns({pack_codes("3333"), pack_codes("3000")});
    } else {
      // Slot 1 of SNP 2 holds code 3: phased 2|2 (not missing) or unphased missing.
      const bool phased_slot = c.coding == "mixed";
      set_snp_columns({pack_codes("3333"), pack_codes("3000")}, {pack_phases("0000"), pack_phases(phased_slot ? "1000" : "0000")});
    }
    // The columns were stored directly, without the recoding step that counts genotypes. Four
    // missing of four persons gives SNP 1 a rate of 0, and so it is the SNP dropped at the limit
    // of 0.5.
    sd.snp_locus(1).genotype_count(4) = 4;
    cfg.min_success_rate_per_snp = 0.5;
    cfg.min_success_rate_per_person = 0.75;
    filter();
    EXPECT_EQ(snps_excluded, 1) << c.coding;
    EXPECT_EQ(persons_excluded, c.persons_dropped) << c.coding;
    EXPECT_EQ(sd.person(1).typed_at_snps, c.persons_dropped == 1 ? 0 : 1) << c.coding;
    output();
  }
}
