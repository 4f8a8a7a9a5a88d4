// The imputation option on small studies in memory (model 0 writes no file): the start-up
// warnings and error, the representation change, the fill-in of every missing genotype in both
// modes and window sizes, typed and untyped persons interleaved, the codes that the families
// force, and the window report and haplotype listing of haplotype mode.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../support/entry_run.h"
#include "../support/run_files.h"
#include "../support/snp_fixture.h"
#include "../support/study_builder.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/snp_packing.h"
#include "host/core/structures.h"
#include "host/core/units.h"
#include "options/fill_in/fill_in_option.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::testing_support;
using parlix::fill_in_option::genotype_haplotype_imputation;

namespace {

struct FillInOption : ::testing::Test {
  RunFiles files{"fill_in_option"};
  void SetUp() override { fresh_configuration(); }
  void TearDown() override {
    reset_constants();
    reset_shared_data();
  }
  // A study as the reader leaves it: unphased codes, autosomal SNPs, some genotype missing.
  void study(const std::vector<Person>& persons, const std::vector<std::string>& snps, const std::string& typed = "",
             int32_t model = 0, int32_t flanking = 1) {
    build_study({.persons = persons, .stage = Stage::Structured, .snps = snps, .typed = typed});
    cfg.all_snps_autosomal = 1;
    cfg.missing_snp_bit_data = 1;
    cfg.model = model;
    cfg.flanking_snps = flanking;
  }
  static std::vector<Person> trio() {
    return {{"T", "dad", "0", "0", "M"}, {"T", "mom", "0", "0", "F"}, {"T", "kid", "dad", "mom", "F"}};
  }
};

TEST_F(FillInOption, NoMissingGenotypesWarnAfterTheRepresentationChange) {
  study(trio(), {"012", "111"}, "", 1);
  cfg.missing_snp_bit_data = 0;
  sd.run_status.finished_program = 0;
  testing_support::run_entry(genotype_haplotype_imputation);
  EXPECT_NE(files.output().find(" *** WARNING *** SINCE THE INPUT INCLUDED NO MISSING SNP GENOTYPES,\n"
                                " NO SNP GENOTYPE IMPUTATION ANALYSIS WAS PERFORMED.\n"),
            std::string::npos);
  EXPECT_EQ(cfg.all_unphased, 0);
  EXPECT_EQ(cfg.all_phased, 0);
  ASSERT_TRUE(sd.snp_bit_phase.allocated());
  EXPECT_EQ(snp_phases(1), "000");
  EXPECT_EQ(sd.run_status.finished_program, 0);
  EXPECT_EQ(sd.run_status.stop_program, 0);
}

TEST_F(FillInOption, AllPhasedDataWarnInHaplotypeMode) {
  study(trio(), {"012"}, "", 2);
  cfg.all_unphased = 0;
  cfg.all_phased = 1;
  testing_support::run_entry(genotype_haplotype_imputation);
  EXPECT_NE(files.output().find(" *** WARNING *** SINCE ALL SNP GENOTYPES IN THE INPUT WERE PHASED,"), std::string::npos);
  EXPECT_EQ(snp_codes(1), "012");
}

TEST_F(FillInOption, MixedChromosomeTypesStop) {
  study(trio(), {"013"}, "", 1);
  cfg.all_snps_autosomal = 0;
  testing_support::run_entry(genotype_haplotype_imputation);
  EXPECT_NE(files.output().find(" EITHER ALL SNPS MUST BE AUTOSOMAL OR ALL MUST BE X-LINKED.\n"), std::string::npos);
  EXPECT_EQ(sd.run_status.stop_program, 1);
  EXPECT_EQ(snp_codes(1), "013");
}

TEST_F(FillInOption, ModelThreeChangesNothing) {
  study(trio(), {"013"}, "", 3);
  testing_support::run_entry(genotype_haplotype_imputation);
  EXPECT_EQ(cfg.all_unphased, 1);
  EXPECT_FALSE(sd.snp_bit_phase.allocated());
  EXPECT_EQ(snp_codes(1), "013");
  EXPECT_EQ(cfg.missing_snp_bit_data, 1);
}

// Ten unrelated persons at six SNPs in perfect LD (the allele-2 counts P at SNPs 1 to 3 and
// 2 - P at SNPs 4 and 5), one genotype missing at each, and a SNP nobody has: every missing
// genotype is filled in whatever the window (one SNP, three, or wider than the data), the
// observed ones stay, and with a neighbour in the window the LD gives the truth.
TEST_F(FillInOption, FillsEveryMissingGenotype) {
  const std::vector<std::string> truth = {"0120120122", "0120120122", "0120120122", "2102102100", "2102102100",
                                          "0000000000"};
  const std::vector<std::string> snps = {"0120120123", "0120120132", "3120120122", "3102102100", "2102302100",
                                         "3333333333"};
  for (const int32_t model : {0, 2}) {
    for (const int32_t flanking : {0, 1, 5}) {
      fresh_configuration();
      study(unrelated("MFMFMFMFMF"), snps, "", model, flanking);
      testing_support::run_entry(genotype_haplotype_imputation);
      const std::string what = "model " + std::to_string(model) + ", flanking " + std::to_string(flanking);
      for (int32_t s = 1; s <= 6; ++s) {
        const std::string codes = snp_codes(s);
        for (std::size_t k = 0; k < codes.size(); ++k) {
          const char observed = snps[static_cast<std::size_t>(s - 1)][k];
          const int c = codes[k] - '0';
          // Phased codes 2 x maternal + paternal carry the allele count in their two bits.
          const int count = model == 0 ? c : (c >> 1) + (c & 1);
          const std::string where = what + ", SNP " + std::to_string(s) + ", slot " + std::to_string(k + 1);
          if (model == 0) {
            EXPECT_LE(c, 2) << where;
          }
          if (observed != '3' || s == 6 || flanking >= 1) {
            EXPECT_EQ(count, truth[static_cast<std::size_t>(s - 1)][k] - '0') << where;
          }
        }
      }
      EXPECT_EQ(cfg.missing_snp_bit_data, 0);
      EXPECT_EQ(cfg.all_phased, model == 2 ? 1 : 0);
      EXPECT_EQ(sd.run_status.finished_program, 0) << "model 0 keeps the result in memory";
    }
  }
}

TEST_F(FillInOption, UntypedPersonsTakePartButAreNeverWritten) {
  // Persons 2, 4 and 7 are not typed: the typed slots are persons 1, 3, 5, 6, 8.
  study(unrelated("MFMFMFMF"), {"00222", "00223", "12121"}, "10101101", 0, 1);
  testing_support::run_entry(genotype_haplotype_imputation);
  EXPECT_EQ(snp_codes(1), "00222");
  EXPECT_EQ(snp_codes(2), "00222");
  EXPECT_EQ(snp_codes(3), "12121");
  for (int32_t s = 1; s <= 3; ++s) EXPECT_EQ(sd.snp_bit(2, s) >> 2, 0) << "no pair after slot 5 was written";
}

TEST_F(FillInOption, FamiliesForceCodesIntoTheData) {
  // SNP 1: the mother is heterozygous, the children opposite homozygotes: the missing father is a
  // heterozygote of unknown phase, written as code 1; the children come back phased (the
  // allele-2 homozygote as phased code 3). SNP 2: homozygous parents phase both children 1|0.
  const std::vector<Person> family = {{"F", "dad", "0", "0", "M"},
                                      {"F", "mom", "0", "0", "F"},
                                      {"F", "k1", "dad", "mom", "F"},
                                      {"F", "k2", "dad", "mom", "M"}};
  study(family, {"3102", "0211"}, "", 0, 0);
  testing_support::run_entry(genotype_haplotype_imputation);
  EXPECT_EQ(snp_codes(1), "1103");
  EXPECT_EQ(snp_phases(1), "0011");
  EXPECT_EQ(snp_codes(2), "0322");
  EXPECT_EQ(snp_phases(2), "1111");
}

TEST_F(FillInOption, InconsistentPedigreeIsFilledInWithUnphasedCodes) {
  // All-phased data with an untyped person become mixed, every typed genotype marked phased. At
  // SNP 1 the child's alleles come from neither parent: the whole family is filled in, and the
  // codes written are unphased, their phase bits cleared.
  std::vector<Person> persons = trio();
  persons.push_back({"U", "other", "0", "0", "F"});
  study(persons, {"003", "000"}, "1110", 0, 0);
  cfg.all_unphased = 0;
  cfg.all_phased = 1;
  testing_support::run_entry(genotype_haplotype_imputation);
  EXPECT_EQ(snp_phases(1), "000");
  for (const char c : snp_codes(1)) EXPECT_LE(c, '2');
  EXPECT_EQ(snp_phases(2), "111");
  EXPECT_EQ(snp_codes(2), "000");
}

TEST_F(FillInOption, HaplotypeModeReportsAroundTheZoomSnp) {
  study(unrelated("MFMF"), {"0121", "0123", "2103"}, "", 2, 1);
  cfg.zoom_snp = 2;
  cfg.zoom_snp_name = "SNP2";
  testing_support::run_entry(genotype_haplotype_imputation);
  const std::string summary = files.summary();
  EXPECT_NE(summary.find("\n MARKER WINDOW CENTERED AROUND SNP SNP2\n \n   SNP NUMBER     SNP NAME \n"
                         "         1        SNP1\n         2        SNP2  <-\n         3        SNP3\n"),
            std::string::npos)
      << summary;
  EXPECT_NE(summary.find(" HAPLOTYPE    FREQUENCY         HAPLOTYPE\n   NUMBER \n        1    0."), std::string::npos);
  EXPECT_NE(summary.find("\n BEST HAPLOTYPES AROUND SNP SNP2\n \n PEDIGREE     PERSON            HAPLOTYPES\n"
                         "   NAME        NAME \n"),
            std::string::npos);
  // The listing: maternal then paternal alleles of SNPs 1..3 for each person, then a blank line;
  // ID1 (0, 0, 2) is 001|001, ID2 (1, 1, 1) one of two phasings.
  EXPECT_NE(summary.find("\n PED1         ID1             001\n PED1         ID1             001\n \n PED2"),
            std::string::npos)
      << summary;
}

TEST_F(FillInOption, DataFileThatCannotBeWrittenStops) {
  study(unrelated("MFMF"), {"0123", "0121"}, "", 1, 1);
  cfg.first_included_snp = 1;
  cfg.last_included_snp = 2;
  cfg.snps_to_analyze = 2;
  const std::string snp_def = ::testing::TempDir() + "fill_in_write_error.snpdef";
  ASSERT_EQ(io::open(new_snp_def_unit, snp_def, io::Status::Replace), 0);
  cfg.new_snp_data_file = "lost.bin";  // unit 73 is not open
  testing_support::run_entry(genotype_haplotype_imputation);
  EXPECT_NE(files.output().find(" *** ERROR *** PROBLEM WRITING THE NEW SNP DATA FILE lost.bin\n PARLIX TERMINATED!"),
            std::string::npos);
  EXPECT_EQ(sd.run_status.stop_program, 1);
  EXPECT_EQ(sd.run_status.finished_program, 0);
  EXPECT_FALSE(io::is_open(new_snp_def_unit));
  EXPECT_NE(slurp(snp_def).find("  = NUMBER OF SNPS LISTED HERE.\nSNP1"), std::string::npos) << "kept";
  std::remove(snp_def.c_str());
}

TEST_F(FillInOption, NoReportsWithoutZoomSnp) {
  study(unrelated("MFMF"), {"0121", "0123", "2103"}, "", 2, 1);
  testing_support::run_entry(genotype_haplotype_imputation);
  EXPECT_EQ(files.summary(), "");
}

}  // namespace
