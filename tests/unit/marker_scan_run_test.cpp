// A whole option-24 run in process (the driver's run sequence) on the case-control study of
// tests/peers/option24_fixture.py where one person has no trait value: the host removes that
// person before the option, so the person list, the SNP slots and the marginal results are those
// of the same study without the person.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../support/snp_fixture.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/snp_range.h"
#include "host/core/structures.h"
#include "driver/run.h"
#include "options/marker_scan/marker_scan_stages.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

namespace fs = std::filesystem;
using namespace parlix;
using namespace parlix::marker_scan_option;
using namespace parlix::testing_support;

namespace {

const std::string fixtures = std::string(PARLIX_TEST_DATA) + "/snp/option24/";
constexpr int dropped = 100;  // the person (line of the pedigree file) without a trait value

std::vector<std::string> lines_of(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Code texts per SNP ('3' missing) from the study's code table.
std::vector<std::string> study_codes() {
  std::vector<std::string> snps;
  for (const std::string& line : lines_of(fixtures + "cc.codes")) {
    std::istringstream f(line);
    std::string codes;
    for (std::string t; f >> t;) codes += t == "NA" ? '3' : t[0];
    snps.push_back(codes);
  }
  return snps;
}

struct MarkerScanWholeRunTest : ::testing::Test {
  fs::path dir = fs::path(::testing::TempDir()) / "marker_scan_whole_run";
  void SetUp() override {
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy_file(fixtures + "study.def", dir / "study.def");
    fs::copy_file(fixtures + "cc.snpdef", dir / "cc.snpdef");
  }
  void TearDown() override {
    fs::remove_all(dir);
    reset_constants();
    reset_shared_data();
  }

  // Runs option 24 on the pedigree and SNP data files given; returns the exit status.
  int run(const std::string& ped, const std::string& bed) {
    const fs::path control = dir / "scan.ctl";
    std::ofstream(control) << "OPTION = 24\nMODEL = 2\nLOCUS_FILE = " << (dir / "study.def").string()
                           << "\nSNP_DEF_FILE = " << (dir / "cc.snpdef").string() << "\nSNP_DATA_FILE = " << bed
                           << "\nPEDIGREE_FILE = " << ped << "\nOUTPUT_FILE = " << (dir / "scan.out").string()
                           << "\nPLOT_FILE = " << (dir / "scan.csv").string()
                           << "\nQUANTITATIVE_TRAIT = TRAIT\nVERBOSE = 0\nSNP_DOMINANCE_MODEL = 3\n";
    return driver::run(control.string());
  }

  // What the run's SNP read returned for a later pass, rebuilt from what the run left: a read that
  // kept no array drew its fill-ins from the configured seeds, and no filter dropped a SNP after it.
  static data_readers::SnpReplay replay_of_run() {
    data_readers::SnpReplay replay;
    replay.streamed = !sd.snp_bit.allocated();
    if (!replay.streamed) return replay;
    replay.seeds = {cfg.seed1, cfg.seed2, cfg.seed3};
    replay.fill_missing = cfg.fill_missing;
    for (const int32_t k : snps_read()) replay.recoded.push_back(sd.snp_locus(k).excluded == 0 ? 1 : 0);
    return replay;
  }

  // The marginal results on the data the run left behind.
  MarkerScanRun marginal_results() {
    rng_draws::WichmannHill stream(cfg.seed1, cfg.seed2, cfg.seed3);
    MarkerScanRun scan;
    scan.linear_model = 0;
    set_up_predictors(scan);
    run_marginal_tests(stream, replay_of_run(), scan);
    return scan;
  }
};

}  // namespace

TEST_F(MarkerScanWholeRunTest, PersonWithoutTraitValueLeavesBeforeTheOption) {
  const std::vector<std::string> ped = lines_of(fixtures + "cc.ped");
  const std::vector<std::string> snps = study_codes();
  const int n = static_cast<int>(ped.size());

  // The study with person `dropped` lacking a trait value.
  {
    std::ofstream out(dir / "missing.ped");
    for (int i = 1; i <= n; ++i) {
      std::string line = ped[static_cast<std::size_t>(i - 1)];
      if (i == dropped) line = line.substr(0, line.rfind(' ')) + " .";
      out << line << "\n";
    }
  }
  ASSERT_EQ(run((dir / "missing.ped").string(), fixtures + "cc.bed"), 0);
  EXPECT_EQ(cfg.people, n - 1);
  EXPECT_EQ(cfg.total_typed_at_snps, n - 1);
  for (int32_t i = 1; i <= cfg.people; ++i) ASSERT_EQ(sd.person(i).typed_at_snps, 1) << i;
  EXPECT_EQ(sd.person(dropped).pedigree_name.str(), ped[dropped].substr(0, ped[dropped].find(' ')));
  // Every kept person reads its own genotypes through the slot walk.
  std::vector<std::string> kept(snps.size());
  for (std::size_t k = 0; k < snps.size(); ++k) {
    kept[k] = snps[k];
    kept[k].erase(static_cast<std::size_t>(dropped - 1), 1);
    ASSERT_EQ(snp_codes(static_cast<int64_t>(k + 1)), kept[k]) << k + 1;
  }
  const MarkerScanRun with_missing = marginal_results();
  ASSERT_EQ(sd.run_status.stop_program, 0);

  // The same study without the person at all.
  {
    std::ofstream out(dir / "without.ped");
    for (int i = 1; i <= n; ++i)
      if (i != dropped) out << ped[static_cast<std::size_t>(i - 1)] << "\n";
    Bytes bed = unphased_header;
    for (const std::string& codes : kept) {
      std::string file_text = codes;
      std::replace(file_text.begin(), file_text.end(), '3', '.');
      const Bytes column = pack_file(file_text);
      bed.insert(bed.end(), column.begin(), column.end());
    }
    write_file((dir / "without.bed").string(), bed);
  }
  reset_constants();
  reset_shared_data();
  ASSERT_EQ(run((dir / "without.ped").string(), (dir / "without.bed").string()), 0);
  const MarkerScanRun without = marginal_results();
  ASSERT_EQ(without.candidate_predictor_count, with_missing.candidate_predictor_count);
  for (int32_t j = 1; j <= without.candidate_predictor_count; ++j) {
    EXPECT_EQ(with_missing.marginal_pvalue(j), without.marginal_pvalue(j)) << j;
    EXPECT_EQ(with_missing.estimate(j), without.estimate(j)) << j;
    EXPECT_EQ(with_missing.snp_model(j), without.snp_model(j)) << j;
  }
}
