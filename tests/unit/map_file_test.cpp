/*
 * Each test writes a small map as text to a file, has it read and turned into analysis points,
 * then checks the arrays left in the shared data and the text sent to the output. The fixture
 * declares the loci and the model list, and the tests set units, interior point counts and echo in
 * the configuration before the build, which reads them there. Positions stay in the file's own
 * unit in one array and are held in Morgans in another, both indexed by scale (male, female,
 * average) and then by point. The cases cover unit conversion, interior points, a missing map,
 * rejected files and model loci listed out of map order.
 */
#include "host/input_data/map_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "definition_test_support.h"
#include "host/core/configuration_record.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;

namespace {

class MapFile : public testing_support::DefinitionTest {
 protected:
  // Loci M1 (chromosome 1), M2 (1), M3 (2) and OTHER (1); model loci M1, M2, M3.
  void SetUp() override {
    DefinitionTest::SetUp();
    const char* names[] = {"M1", "M2", "M3", "OTHER"};
    const char* chromosomes[] = {"1", "1", "2", "1"};
    cfg.loci = cfg.phenotypes = 4;
    sd.locus.allocate(4);
    for (int i = 1; i <= 4; ++i) {
      sd.locus(i).name = names[i - 1];
      sd.locus(i).short_name = names[i - 1];
      sd.locus(i).chromosome = chromosomes[i - 1];
    }
    // OTHER has a locus entry but stays out of the model list, so its map line can be shown to add
    // no point.
    cfg.model_loci = 3;
    cfg.model_locus.allocate(3);
    for (int k = 1; k <= 3; ++k) cfg.model_locus(k) = k;
  }

  // The points are built only after a clean read. The result starts at -1, so a reader that never
  // set it could not pass for success (0) or for a reported fault (1).
  int32_t read(const std::string& content) {
    cfg.map_file = write_file("test.map", content);
    int32_t error = -1;
    input_data::read_map_file(error);
    if (error == 0) input_data::build_map_points(error);
    return error;
  }
};

TEST_F(MapFile, PositionsOfTheModelLociInMorgans) {
  ASSERT_EQ(read("! marker chromosome position [male female]\n"
                 "OTHER 1 3\n"      // not a model locus
                 "M2 1 20 18 22\n"  // sex-specific positions; the average is their mean
                 "UNKNOWN 9 x\n"    // names no model locus, so it is never read
                 "M1, chr1, 10\n"
                 "M3 2 5.5\n"),
            0)
      << output();
  EXPECT_EQ(cfg.map_points, 3);
  // Rows are points and columns are male, female, average, while the file gives the average first:
  // "20 18 22" becomes 0.18, 0.22, 0.2. A single position, as for M1, serves all three.
  const std::vector<std::vector<double>> expected = {{0.1, 0.1, 0.1}, {0.18, 0.22, 0.2}, {0.055, 0.055, 0.055}};
  for (int p = 1; p <= 3; ++p)
    for (int r = 1; r <= 3; ++r) EXPECT_DOUBLE_EQ(sd.map_distance(r, p), expected[p - 1][r - 1]) << p << " " << r;
  EXPECT_DOUBLE_EQ(sd.map_position(1, 2), 18.0);
  EXPECT_TRUE(sd.map_name(2) == "M2");
  EXPECT_TRUE(sd.map_chrom_name(1) == "chr1");
  EXPECT_EQ(sd.interval_specific_points.size(), 2);
  EXPECT_EQ(sd.interval_specific_points(1), 0);
  // M2 stands before M1 in the file, yet no warning appears: map order is judged by position, not
  // by line order.
  EXPECT_EQ(output(), "");
}

TEST_F(MapFile, UnitsConvertToMorgans) {
  struct Case {
    std::string units;
    double mb_per_cm;
    std::string position;
  };
  // Every case is one centimorgan.
  const std::vector<Case> cases = {
      {"CENTIMORGANS", 1, "1"}, {"CM", 1, "1"},       {"K-CM", 1, "1"},   {"KOSAMBI-CENTIMORGANS", 1, "1"},
      {"MORGANS", 1, "0.01"},   {"M", 1, "0.01"},     {"K-M", 1, "0.01"}, {"KOSAMBI-MORGANS", 1, "0.01"},
      {"BASES", 1, "1000000"},  {"BP", 2, "2000000"}, {"KB", 1, "1000"},  {"KILOBASES", 0.5, "500"},
      {"MB", 1, "1"},           {"MEGABASES", 3, "3"}};
  for (const Case& c : cases) {
    cfg.map_distance_units = c.units;
    cfg.mb_per_cm = c.mb_per_cm;
    ASSERT_EQ(read("M1 1 " + c.position + "\nM2 1 0\nM3 2 0\n"), 0) << c.units;
    // M2 at 0 comes before M1 on the map, so the point of M1 is looked up rather than taken as 1.
    // For BP with 2 Mb per cM, 2000000 bases are 2 Mb, hence 1 cM or 0.01 Morgans.
    EXPECT_NEAR(sd.map_distance(3, sd.model_locus_point(1)), 0.01, 1e-15) << c.units;
  }
}

TEST_F(MapFile, InteriorPointsBetweenModelLociOfOneChromosome) {
  cfg.points_per_interval = 2;
  ASSERT_EQ(read("M1 1 10\nM2 1 22.5 20 25\nM3 2 5\n"), 0) << output();
  EXPECT_EQ(cfg.map_points, 5);
  EXPECT_EQ(sd.interval_specific_points(1), 2);
  EXPECT_EQ(sd.interval_specific_points(2), 0);  // M2 and M3 lie on different chromosomes
  const std::vector<std::string> names = {"M1", "M1+1", "M1+2", "M2", "M3"};
  for (int p = 1; p <= 5; ++p) EXPECT_TRUE(sd.map_name(p) == names[p - 1]) << p;
  EXPECT_TRUE(sd.map_chrom_name(3) == "1");
  // Two interior points cut the interval into thirds, on each scale separately. The average runs
  // from 10 to 22.5, so M1+1 lies at about 14.17; the female scale runs from 10 to 25, so M1+2
  // lies at 20, or 0.2 Morgans.
  EXPECT_DOUBLE_EQ(sd.map_position(3, 2), 10.0 + 12.5 / 3.0);
  EXPECT_DOUBLE_EQ(sd.map_position(1, 3), 10.0 + 2.0 * 10.0 / 3.0);
  EXPECT_DOUBLE_EQ(sd.map_distance(2, 3), (10.0 + 2.0 * 15.0 / 3.0) / 100.0);
}

TEST_F(MapFile, WithoutAMapEveryModelLocusIsOnePointAtZero) {
  // A nonzero count shows that no interior points are made when there is no map to place them on.
  cfg.points_per_interval = 3;
  int32_t error = -1;
  input_data::build_map_points(error);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(cfg.map_points, 3);
  EXPECT_TRUE(sd.map_name(3) == "M3");
  EXPECT_TRUE(sd.map_chrom_name(3) == "2");
  EXPECT_EQ(sd.map_distance(3, 2), 0.0);
  EXPECT_EQ(sd.interval_specific_points(1), 0);
}

TEST_F(MapFile, Faults) {
  struct Case {
    std::string units;
    std::string content;
    std::string reason;
  };
  // The fifth case puts the huge value last, in the female position, so a range check of the
  // average alone would miss it.
  const std::vector<Case> cases = {
      {"CM", "M1 1 1\nM3 2 1\n", " THE MODEL LOCUS M2 HAS NO LINE IN THE MAP FILE."},
      {"CM", "M1 1 1\nM2 1 2\nM3 2 3\nM2 1 2\n",
       " ON LINE 4: THE MODEL LOCUS M2 HAS A SECOND LINE (THE FIRST IS LINE 2)."},
      {"CM", "M1 1 one\nM2 1 2\nM3 2 3\n", " ON LINE 1: THE POSITION one OF M1 CANNOT BE READ."},
      {"CM", "M1 1 1e308\nM2 1 -1.7D308\nM3 2 3\n", " ON LINE 1: THE POSITION 1e308 OF M1 IS OUTSIDE -1E15 TO 1E15."},
      {"CM", "M1 1 0 0 1.7e308\nM2 1 2\nM3 2 3\n", " ON LINE 1: THE POSITION 1.7e308 OF M1 IS OUTSIDE -1E15 TO 1E15."},
      {"CM", "M1 1 1 2\nM2 1 2\nM3 2 3\n",
       " ON LINE 1: A MAP LINE HOLDS A NAME, A CHROMOSOME AND ONE OR THREE POSITIONS."},
      {"RF", "M1 1 0.1\nM2 1 0.2\nM3 2 0.3\n",
       " MAP POSITIONS CANNOT BE GIVEN IN THE MAP_DISTANCE_UNITS RECOMBINATION-FRACTIONS."},
  };
  for (const Case& c : cases) {
    cfg.map_distance_units = c.units == "RF" ? "RECOMBINATION-FRACTIONS" : c.units;
    // Every case ends with this flag at 1, so without the reset the check at the end of the loop
    // could pass on the value left by the case before.
    sd.run_status.stop_program = 0;
    // The output grows from case to case; only the text after this length belongs to the current
    // one.
    const std::size_t before = output().size();
    EXPECT_EQ(read(c.content), 1) << c.content;
    const std::string message = output().substr(before);
    EXPECT_NE(message.find(" *** ERROR *** IN THE MAP FILE " + cfg.map_file.str() + "\n" + c.reason), std::string::npos)
        << message;
    EXPECT_NE(message.find(" PARLIX TERMINATED!"), std::string::npos);
    EXPECT_EQ(sd.run_status.stop_program, 1);
  }
}

// The list M1, M2, M3, OTHER with M1 and M2 out of map order and chromosome 1 interrupted by M3:
// the warning names the two neighbours, and the points run along the map all the same, chromosome
// 1 (the first listed) whole and in map order, with the interval points between map neighbours.
TEST_F(MapFile, ModelLociOutOfMapOrderGiveAWarningAndThePointsFollowTheMap) {
  cfg.model_loci = 4;
  cfg.model_locus.allocate(4);
  for (int k = 1; k <= 4; ++k) cfg.model_locus(k) = k;
  cfg.points_per_interval = 1;
  ASSERT_EQ(read("M1 1 30\nM2 1 20\nM3 2 5\nOTHER 1 25\n"), 0);
  EXPECT_NE(output().find(" *** WARNING *** IN THE MAP FILE " + cfg.map_file.str() +
                          "\n ON LINE 2: THE MODEL LOCI M1 AND M2 ARE NOT IN MAP ORDER."),
            std::string::npos)
      << output();
  // Four loci plus one interior point in each of the two intervals on chromosome 1; the step from
  // M1 to M3 changes chromosome and gets none.
  ASSERT_EQ(cfg.map_points, 6);
  const std::vector<std::string> names = {"M2", "M2+1", "OTHER", "OTHER+1", "M1", "M3"};
  const std::vector<double> positions = {20, 22.5, 25, 27.5, 30, 5};
  for (int p = 1; p <= 6; ++p) {
    EXPECT_TRUE(sd.map_name(p) == names[p - 1]) << p << " " << sd.map_name(p).str();
    EXPECT_DOUBLE_EQ(sd.map_position(3, p), positions[p - 1]) << p;
  }
  // The first two lists run in opposite directions: order gives the model locus at each map place
  // (2, 4, 1, 3 is M2, OTHER, M1, M3), point gives the point of each model locus, so M1 is point
  // 5. The inner counts follow map intervals, not the model list.
  const std::vector<int32_t> order = {2, 4, 1, 3}, point = {5, 1, 6, 3}, inner = {1, 1, 0};
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ(sd.map_order(i), order[i - 1]) << i;
    EXPECT_EQ(sd.model_locus_point(i), point[i - 1]) << i;
  }
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(sd.interval_specific_points(i), inner[i - 1]) << i;
}

TEST_F(MapFile, EchoListsThePoints) {
  cfg.echo = 2;
  ASSERT_EQ(read("M1 1 10\nM2 1 22.5 20 25\nM3 2 5\n"), 0);
  // The echo prints male, female, average, although the map line gave the average 22.5 first.
  EXPECT_NE(output().find("      2  M2               1      20.0000   25.0000   22.5000"), std::string::npos)
      << output();
}

}  // namespace
