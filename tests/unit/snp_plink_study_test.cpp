// The PLINK-made study of tests/peers/snp_plink_reference.py read through the binary SNP reader
// and compared with PLINK's own counts, missingness and allele dosages on the same data.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../support/run_files.h"
#include "../support/snp_fixture.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/core/units.h"
#include "host/input_data/snp_definition.h"
#include "input/snp_binary_reader.h"
#include "input/snp_filters.h"
#include "probability/rng_draws.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::testing_support;

namespace {

struct PlinkStudyTest : ::testing::Test {
  std::unique_ptr<RunFiles> files;
  void SetUp() override {
    reset_constants();
    files = std::make_unique<RunFiles>("snp_plink_study");
    cfg.verbose = 0;
    const std::string dir = plink_study_dir();
    build_study({.persons = read_person_lines(dir + "study.ped")});
    cfg.snp_def_file = dir + "study.snpdef";
    int32_t error = 0;
    input_data::read_snp_definition_file(error);
    ASSERT_EQ(error, 0);
    cfg.snp_data_file = dir + "study.bed";
    int32_t data_status = 99;
    int32_t phase_status = 99;
    rng_draws::WichmannHill stream(cfg.seed1, cfg.seed2, cfg.seed3);
    replay = data_readers::read_snp_binary_data(stream, 0, 0, data_status, phase_status);
    ASSERT_EQ(data_status, 0);
    ASSERT_EQ(phase_status, 0);
  }
  // What the read returned for a later pass over the data file.
  data_readers::SnpReplay replay;
  void TearDown() override {
    files.reset();
    reset_constants();
    reset_shared_data();
  }
};

}  // namespace

TEST_F(PlinkStudyTest, CountsAndFrequenciesEqualPlinkFreqx) {
  // CHR SNP A1 A2 C(HOM A1) C(HET) C(HOM A2) C(HAP A1) C(HAP A2) C(MISSING), with male X
  // heterozygotes already set missing.
  const auto rows = read_table(plink_study_dir() + "dx.frqx");
  ASSERT_EQ(static_cast<int32_t>(rows.size()), cfg.binary_snps);
  for (int32_t k = 1; k <= cfg.binary_snps; ++k) {
    const auto& r = rows[k - 1];
    const snp_locus_type& s = sd.snp_locus(k);
    ASSERT_EQ(s.name, r[1]);
    ASSERT_EQ(s.allele1_name, r[2]);
    const int32_t c1 = 2 * std::stoi(r[4]) + std::stoi(r[7]);
    const int32_t c2 = 2 * std::stoi(r[5]);
    const int32_t c3 = 2 * std::stoi(r[6]) + std::stoi(r[8]);
    const int32_t c4 = std::stoi(r[9]);
    EXPECT_EQ(s.genotype_count.v, (std::array<int32_t, 4>{c1, c2, c3, c4})) << s.name.str();
    EXPECT_DOUBLE_EQ(s.allele1_frequency, (c1 + c2 / 2.0) / (c1 + c2 + c3)) << s.name.str();
  }
  EXPECT_EQ(cfg.heterozygote_xlinked_males, 1);
  EXPECT_EQ(cfg.missing_snp_bit_data, 1);
}

TEST_F(PlinkStudyTest, MissingCountsEqualPlinkMissing) {
  const auto snps = read_table(plink_study_dir() + "dx.lmiss");  // CHR SNP N_MISS N_GENO F_MISS
  ASSERT_EQ(static_cast<int32_t>(snps.size()), cfg.binary_snps);
  for (int32_t k = 1; k <= cfg.binary_snps; ++k)
    EXPECT_EQ(sd.snp_locus(k).genotype_count(4), std::stoi(snps[k - 1][2])) << k;
  const auto persons = read_table(plink_study_dir() + "dx.imiss");  // FID IID MISS_PHENO N_MISS ...
  ASSERT_EQ(static_cast<int32_t>(persons.size()), cfg.people);
  for (int32_t i = 1; i <= cfg.people; ++i) {
    ASSERT_EQ(sd.person(i).name, persons[i - 1][1]);
    EXPECT_EQ(sd.person(i).missing_snps, std::stoi(persons[i - 1][3])) << i;
  }
}

TEST_F(PlinkStudyTest, MemoryCodesEqualPlinkDosages) {
  // dx.raw (--recode A): FID IID PAT MAT SEX PHENOTYPE, then one column "name_allele" per SNP of
  // a subset holding the count of the named allele, NA when missing.
  std::ifstream in(plink_study_dir() + "dx.raw");
  std::string line;
  std::getline(in, line);
  std::istringstream header(line);
  std::vector<std::string> columns;
  for (std::string t; header >> t;) columns.push_back(t);
  std::map<std::string, int32_t> index;
  for (int32_t k = 1; k <= cfg.binary_snps; ++k) index[sd.snp_locus(k).name.str()] = k;

  struct Column {
    int32_t snp;
    bool counts_allele1;
  };
  std::vector<Column> snps;
  for (std::size_t c = 6; c < columns.size(); ++c) {
    const std::size_t cut = columns[c].rfind('_');
    const int32_t k = index.at(columns[c].substr(0, cut));
    snps.push_back({k, sd.snp_locus(k).allele1_name == columns[c].substr(cut + 1)});
  }
  ASSERT_GT(snps.size(), 300u);
  int32_t slot = 0;
  while (std::getline(in, line)) {
    ++slot;
    std::istringstream f(line);
    std::vector<std::string> v;
    for (std::string t; f >> t;) v.push_back(t);
    ASSERT_EQ(v.size(), columns.size());
    for (std::size_t c = 0; c < snps.size(); ++c) {
      const std::string& dose = v[c + 6];
      const int32_t expected = dose == "NA"               ? 3
                               : snps[c].counts_allele1 ? 2 - std::stoi(dose)
                                                        : std::stoi(dose);
      ASSERT_EQ(snp_genotype_code(sd.snp_bit.ptr(1, snps[c].snp), slot), expected)
          << "person " << slot << " " << columns[c + 6];
    }
  }
  EXPECT_EQ(slot, cfg.people);
}

TEST_F(PlinkStudyTest, FiltersDropWhatPlinkGenoAndMindDrop) {
  // g.bim: the SNPs that --geno 0.055 keeps; gm.fam: the persons that --mind 0.105 then keeps.
  // Both files have no header: the second field of each line names a SNP or a person.
  const auto second_fields = [](const std::string& path) {
    std::set<std::string> names;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
      std::istringstream f(line);
      std::string first, second;
      if (f >> first >> second) names.insert(second);
    }
    return names;
  };
  const std::set<std::string> kept_snps = second_fields(plink_study_dir() + "g.bim");
  const std::set<std::string> kept_persons = second_fields(plink_study_dir() + "gm.fam");
  cfg.min_success_rate_per_snp = 0.945;
  cfg.min_success_rate_per_person = 0.895;
  int32_t persons_excluded = 0;
  int32_t snps_excluded = 0;
  data_readers::filter_on_success_rates(replay, persons_excluded, snps_excluded);
  EXPECT_EQ(snps_excluded, cfg.binary_snps - static_cast<int32_t>(kept_snps.size()));
  EXPECT_EQ(cfg.snps_to_analyze, static_cast<int32_t>(kept_snps.size()));
  for (int32_t k = 1; k <= cfg.binary_snps; ++k)
    EXPECT_EQ(sd.snp_locus(k).excluded, kept_snps.count(sd.snp_locus(k).name.str()) ? 0 : 1) << k;
  EXPECT_EQ(persons_excluded, cfg.people - static_cast<int32_t>(kept_persons.size()));
  EXPECT_GT(persons_excluded, 0);
  for (int32_t i = 1; i <= cfg.people; ++i)
    EXPECT_EQ(sd.person(i).typed_at_snps, kept_persons.count(sd.person(i).name.str()) ? 1 : 0) << i;
}
