#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "input/map_distance.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;

namespace {

struct MapDistanceTest : ::testing::Test {
  void SetUp() override { reset_constants(); }
  void TearDown() override { reset_constants(); }
  double rf(const char* units, double distance, double mb_per_cm = 1.0) {
    cfg.map_distance_units = units;
    return data_readers::rf_conversion(mb_per_cm, distance);
  }
};

}  // namespace

// Every spelling against the closed forms evaluated in 40-digit arithmetic
// (tests/peers/map_distance_reference.py).
TEST_F(MapDistanceTest, SixteenSpellingsAgreeWithTheClosedForms) {
  std::ifstream in(std::string(PARLIX_TEST_DATA) + "/map_distance/rf_reference.tsv");
  ASSERT_TRUE(in) << "missing reference table";
  std::string line;
  std::getline(in, line);  // header
  int rows = 0;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string units;
    double mb_per_cm = 0, distance = 0, want = 0;
    fields >> units >> mb_per_cm >> distance >> want;
    const double got = rf(units.c_str(), distance, mb_per_cm);
    // 1 - exp(-2m) cancels for small m: allow a few units in the last place of the difference.
    EXPECT_NEAR(got, want, 1e-13 * want) << line;
    ++rows;
  }
  EXPECT_GT(rows, 0);
}

TEST_F(MapDistanceTest, WorkedValues) {
  EXPECT_EQ(rf("BP", 1.0e6), rf("CM", 1.0));
  EXPECT_NEAR(rf("CM", 1.0), 0.5 * (1.0 - std::exp(-0.02)), 1e-17);
  EXPECT_NEAR(rf("CM", 50.0), 0.316060279414279, 1e-15);
  EXPECT_NEAR(rf("K-CM", 50.0), 0.380797077977882, 1e-15);
  for (const char* u : {"BASES", "BP", "KB", "KILOBASES", "MB", "MEGABASES", "CENTIMORGANS", "CM", "M", "MORGANS",
                        "K-CM", "KOSAMBI-CENTIMORGANS", "K-M", "KOSAMBI-MORGANS", "RECOMBINATION-FRACTIONS", "RF"})
    EXPECT_EQ(rf(u, 0.0), 0.0) << u;
  EXPECT_EQ(rf("RF", 0.7), 0.7);
  EXPECT_EQ(rf("RECOMBINATION-FRACTIONS", 0.7), 0.7);
}

TEST_F(MapDistanceTest, LongDistancesApproachOneHalf) {
  const double haldane = rf("M", 20.0);
  EXPECT_LE(haldane, 0.5);
  EXPECT_GT(haldane, 0.5 - 1e-15);
  // exp(4m) overflows a double here; the fraction is still one half.
  EXPECT_EQ(rf("K-M", 1.0e4), 0.5);
  EXPECT_EQ(rf("KOSAMBI-CENTIMORGANS", 1.0e300), 0.5);
}

TEST_F(MapDistanceTest, SpellingsAreExact) {
  EXPECT_TRUE(std::isnan(rf("rf", 0.25)));
  EXPECT_TRUE(std::isnan(rf("CENTIMORGAN", 10.0)));
  EXPECT_TRUE(std::isnan(rf(" CM", 10.0)));
  EXPECT_EQ(rf("CM   ", 10.0), rf("CM", 10.0));
}
