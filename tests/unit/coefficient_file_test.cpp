#include "input/coefficient_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "host/core/configuration_record.h"
#include "input/coefficient_messages.h"
#include "input/kinship.h"
#include "../support/companion_names.h"
#include "../support/run_files.h"
#include "../support/study_builder.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::testing_support;
using data_readers::check_positions;
using data_readers::read_coefficient_data;

namespace {

// FAM1: parents F, M and their children A, B. TWINS: parents P, Q, MZ twins T1, T2 and their
// sister S; T2, the secondary co-twin, stands at the end of the block.
const std::vector<Person> study = {
    {"FAM1", "F", "0", "0", "M", "-"},  {"FAM1", "M", "0", "0", "F", "-"},  {"FAM1", "A", "F", "M", "M", "-"},
    {"FAM1", "B", "F", "M", "F", "-"},  {"TWINS", "P", "0", "0", "M", "-"}, {"TWINS", "Q", "0", "0", "F", "-"},
    {"TWINS", "T1", "P", "Q", "M", "X"}, {"TWINS", "S", "P", "Q", "F", "-"}, {"TWINS", "T2", "P", "Q", "M", "X"},
};

// The conditional kinship coefficients of good.ikef at map point x are these values + x/64;
// pairs that the file does not list are 0. T2 is not in the file: it takes T1's values.
double file_kinship(const std::string& pedigree, std::string a, std::string b, int x) {
  static const std::map<std::tuple<std::string, std::string, std::string>, double> listed = {
      {{"FAM1", "B", "B"}, 0.5},    {{"FAM1", "A", "A"}, 0.5},    {{"FAM1", "M", "M"}, 0.5},
      {{"FAM1", "F", "F"}, 0.5},    {{"FAM1", "A", "F"}, 0.25},   {{"FAM1", "A", "M"}, 0.25},
      {{"FAM1", "B", "F"}, 0.25},   {{"FAM1", "F", "M"}, 0.0625}, {{"FAM1", "A", "B"}, 0.3125},
      {{"TWINS", "S", "S"}, 0.5},   {{"TWINS", "T1", "T1"}, 0.5}, {{"TWINS", "P", "P"}, 0.5},
      {{"TWINS", "Q", "Q"}, 0.5},   {{"TWINS", "P", "T1"}, 0.25}, {{"TWINS", "Q", "T1"}, 0.25},
      {{"TWINS", "P", "S"}, 0.25},  {{"TWINS", "Q", "S"}, 0.25},  {{"TWINS", "S", "T1"}, 0.375},
  };
  if (a == "T2") a = "T1";
  if (b == "T2") b = "T1";
  if (b < a) std::swap(a, b);
  const auto it = listed.find({pedigree, a, b});
  return it == listed.end() ? 0.0 : it->second + x / 64.0;
}

struct CoefficientFileTest : ::testing::Test {
  std::filesystem::path old_directory;
  std::unique_ptr<testing_support::RunFiles> out;

  void SetUp() override {
    reset_constants();
    cfg.verbose = 0;
    out = std::make_unique<testing_support::RunFiles>("coefficient_file_test");
    old_directory = std::filesystem::current_path();
    // The files name their map files relative to the folder of the kinship fixtures.
    std::filesystem::current_path(std::string(PARLIX_TEST_DATA) + "/kinship/");
    build_study({.persons = study, .stage = Stage::Ordered, .name_keys = true});
    set_map_points(3);
    cfg.coefficient_file = "good.ikef";
    cfg.covariance_classes = 5;
    cfg.additive_component = 1;
    cfg.dominance_component = 2;
    cfg.qtl_component = 3;
    cfg.x_linked_additive_component = 4;
    cfg.environmental_component = 5;
  }
  void TearDown() override {
    io::close(coefficient_unit);
    io::close(map_position_unit);
    out.reset();
    std::filesystem::current_path(old_directory);
    reset_shared_data();
    reset_constants();
  }

  // Map points at 0, 10 and 25 cM (male), 0, 12 and 30 cM (female), markers M1, M2, M3.
  static void set_map_points(int32_t points) {
    const double male[] = {0.0, 0.1, 0.25}, female[] = {0.0, 0.12, 0.3};
    cfg.map_points = points;
    sd.map_name.allocate(points);
    sd.map_distance.allocate(3, points);
    for (int32_t x = 1; x <= points; ++x) {
      sd.map_name(x) = "M" + std::to_string(x);
      sd.map_distance(1, x) = male[x - 1];
      sd.map_distance(2, x) = female[x - 1];
      sd.map_distance(3, x) = (male[x - 1] + female[x - 1]) / 2;
    }
  }

  static double coefficient(const std::string& pedigree, int32_t c, const std::string& a, const std::string& b) {
    const int32_t p = pedigree_index(pedigree);
    return sd.coefficient(p, c).values(pair_position(p, a, b));
  }

  // Column c of every pedigree equals f(pedigree, a, b) for every pair.
  template <typename F>
  static void expect_column(int32_t c, F f, const std::string& label) {
    for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
      const std::string ped = sd.pedigree_summary(p).name.str();
      for (int32_t a = sd.pedigree_start(p); a <= sd.pedigree_twin_finish(p); ++a)
        for (int32_t b = sd.pedigree_start(p); b <= a; ++b) {
          const std::string na = sd.person(a).name.str(), nb = sd.person(b).name.str();
          EXPECT_EQ(coefficient(ped, c, na, nb), f(ped, na, nb)) << label << " column " << c << " " << ped << " "
                                                                   << na << "-" << nb;
        }
    }
  }

  // The pedigree-derived coefficients, computed here pair by pair.
  static double derived(int32_t xlinked, bool delta, const std::string& ped, const std::string& a,
                        const std::string& b) {
    const int32_t p = pedigree_index(ped);
    FArray<double, 1> k(pairs(p)), d(pairs(p));
    data_readers::kin_and_delta7(xlinked, sd.pedigree_twin_finish(p), sd.pedigree_start(p), k, d);
    return (delta ? d : k)(pair_position(p, a, b));
  }

  // Runs the reader and returns what it wrote; error and stop_program must both be 1.
  std::string failing_run(int32_t point, const std::string& label) {
    int32_t error = 0;
    read_coefficient_data(point, 0, error);
    EXPECT_EQ(error, 1) << label;
    EXPECT_EQ(sd.run_status.stop_program, 1) << label;
    return out->output();
  }
};

}  // namespace

TEST_F(CoefficientFileTest, BuildsThePedigreeColumnsAndLoadsTheQtlColumnAtEveryPoint) {
  for (int32_t point = 1; point <= 3; ++point) {
    int32_t error = 7;
    read_coefficient_data(point, point == 3 ? 1 : 0, error);
    ASSERT_EQ(error, 0);
    const std::string label = "point " + std::to_string(point);
    ASSERT_EQ(sd.coefficient.size(2), 4);  // five classes less the environmental one
    expect_column(1, [](auto& p, auto& a, auto& b) { return 2 * derived(0, false, p, a, b); }, label);
    expect_column(2, [](auto& p, auto& a, auto& b) { return derived(0, true, p, a, b); }, label);
    expect_column(4, [](auto& p, auto& a, auto& b) { return derived(1, false, p, a, b); }, label);
    expect_column(3, [point](auto& p, auto& a, auto& b) { return 2 * file_kinship(p, a, b, point); }, label);
    EXPECT_EQ(io::is_open(coefficient_unit), point < 3) << label;
  }
  // A few of the values spelled out.
  EXPECT_EQ(coefficient("FAM1", 1, "F", "A"), 0.5);
  EXPECT_EQ(coefficient("TWINS", 2, "T1", "T2"), 1.0);
  EXPECT_EQ(coefficient("FAM1", 4, "F", "A"), 0.0);  // X-linked father-son
  EXPECT_EQ(coefficient("FAM1", 4, "A", "A"), 1.0);  // X-linked male self
  EXPECT_EQ(coefficient("FAM1", 3, "A", "B"), 2 * (0.3125 + 3 / 64.0));  // (2, 1) then (1, 2): the later
  EXPECT_EQ(coefficient("FAM1", 3, "M", "B"), 0.0);                      // not listed
  EXPECT_EQ(coefficient("TWINS", 3, "T1", "T2"), 2 * (0.5 + 3 / 64.0));  // the primary's diagonal
  EXPECT_EQ(coefficient("TWINS", 3, "S", "T2"), 2 * (0.375 + 3 / 64.0));
  EXPECT_EQ(out->output(), "");
  EXPECT_EQ(sd.run_status.stop_program, 0);
}

TEST_F(CoefficientFileTest, ASecondCallForPointOneNeitherRereadsTheHeaderNorRebuilds) {
  int32_t error = 0;
  read_coefficient_data(1, 0, error);
  ASSERT_EQ(error, 0);
  sd.coefficient(1, 1).values(1) = -9.0;
  cfg.coefficient_file = "errors/old_version.ikef";  // unit 31 stays on good.ikef
  read_coefficient_data(1, 0, error);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(sd.coefficient(1, 1).values(1), -9.0);
  EXPECT_EQ(out->output(), "");
}

TEST_F(CoefficientFileTest, WithoutAQtlClassNoFileIsOpenedAndLaterPointsDoNothing) {
  cfg.qtl_component = 0;
  cfg.covariance_classes = 4;  // additive 1, dominance 2, X-linked additive 4; no column 3 kind
  cfg.coefficient_file = "absent.ikef";
  int32_t error = 0;
  read_coefficient_data(1, 0, error);
  ASSERT_EQ(error, 0);
  EXPECT_FALSE(io::is_open(coefficient_unit));
  EXPECT_EQ(coefficient("FAM1", 1, "A", "B"), 0.5);
  EXPECT_EQ(coefficient("FAM1", 3, "A", "B"), 0.0);  // a column of no kind stays 0
  sd.coefficient(1, 1).values(1) = -9.0;
  read_coefficient_data(2, 1, error);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(sd.coefficient(1, 1).values(1), -9.0);
  EXPECT_EQ(out->output(), "");
}

TEST_F(CoefficientFileTest, WithoutAFileTheQtlColumnTakesKinshipEstimatesOrKeepsThePedigreeKinship) {
  cfg.coefficient_file = "";
  // Estimates of the relatedness options for FAM1 at point 2 only.
  sd.kinship_coefficient.allocate(cfg.pedigrees, Bounds(0, 3));
  FArray<double, 1>& estimate = sd.kinship_coefficient(pedigree_index("FAM1"), 2).values;
  estimate.allocate(10);
  for (int64_t k = 1; k <= 10; ++k) estimate(k) = k / 32.0;
  int32_t error = 0;
  for (int32_t point = 1; point <= 3; ++point) {
    read_coefficient_data(point, point == 3 ? 1 : 0, error);
    ASSERT_EQ(error, 0);
    const std::string label = "point " + std::to_string(point);
    expect_column(3, [point](auto& p, auto& a, auto& b) {
      if (p == "FAM1" && point >= 2)
        return 2 * (tools::locate_vector_index(person_index(1, a), person_index(1, b)) / 32.0);
      return 2 * derived(0, false, p, a, b);
    }, label);
  }
  // X-linked QTL: the column starts as the X-linked kinship, not doubled.
  reset_shared_data();
  build_study({.persons = study, .stage = Stage::Ordered, .name_keys = true});
  cfg.x_linked_qtl_component = 1;
  read_coefficient_data(1, 0, error);
  ASSERT_EQ(error, 0);
  expect_column(3, [](auto& p, auto& a, auto& b) { return derived(1, false, p, a, b); }, "X-linked QTL");
  EXPECT_EQ(out->output(), "");
}

TEST_F(CoefficientFileTest, KinshipEstimatesReplaceTheFileValues) {
  sd.kinship_coefficient.allocate(cfg.pedigrees, Bounds(0, 3));
  FArray<double, 1>& estimate = sd.kinship_coefficient(pedigree_index("TWINS"), 1).values;
  estimate.allocate(15);
  estimate.fill(0.125);
  int32_t error = 0;
  read_coefficient_data(1, 0, error);
  ASSERT_EQ(error, 0);
  expect_column(3, [](auto& p, auto& a, auto& b) { return p == "TWINS" ? 0.25 : 2 * file_kinship(p, a, b, 1); },
                "estimate");
}

TEST_F(CoefficientFileTest, APedigreeTheFileDoesNotListAtAPointKeepsItsLastValues) {
  cfg.coefficient_file = "partial.ikef";  // TWINS listed at points 1 and 2 only
  int32_t error = 0;
  for (int32_t point = 1; point <= 3; ++point) {
    read_coefficient_data(point, point == 3 ? 1 : 0, error);
    ASSERT_EQ(error, 0) << out->output();
    expect_column(3, [point](auto& p, auto& a, auto& b) {
      return 2 * file_kinship(p, a, b, p == "TWINS" ? std::min(point, 2) : point);
    }, "point " + std::to_string(point));
  }
}

TEST_F(CoefficientFileTest, HeaderVariants) {
  const std::string good_map = std::filesystem::absolute("good.map").string();
  std::ifstream in("good.ikef");
  std::string line, data;
  std::getline(in, line);
  std::getline(in, line);
  while (std::getline(in, line)) data += line + "\n";
  struct Case {
    const char* header;
    bool passes;
  };
  const Case cases[] = {
      {"IKEF version 1.1.1", true},
      {"  IKEFversion1.1.1 from the generating application", true},
      {"IKEFversion1.1.1 ! a comment", true},
      {"IKEFversion1.1.2", false},
      {"ikefversion1.1.1", false},
      {"! IKEFversion1.1.1", false},
  };
  const std::string path = ::testing::TempDir() + "header_variant.ikef";
  for (const Case& c : cases) {
    std::ofstream(path) << c.header << "\n" << good_map << "  ! the map\n" << data;
    cfg.coefficient_file = path;
    sd.run_status.stop_program = 0;
    io::close(coefficient_unit);
    sd.coefficient.deallocate();
    int32_t error = 0;
    read_coefficient_data(1, 1, error);
    EXPECT_EQ(error, c.passes ? 0 : 1) << c.header;
    if (c.passes) {
      EXPECT_EQ(coefficient("FAM1", 3, "A", "B"), 2 * (0.3125 + 1 / 64.0)) << c.header;
    } else {
      EXPECT_EQ(out->output(),
                "\n *** ERROR *** THE KINSHIP COEFFICIENT INPUT FILE IS NOT IN IKEF 1.1.1 FORMAT.\n"
                " PLEASE CHECK YOU ARE USING THE LATEST VERSION OF THE GENERATING APPLICATION,\n")
          << c.header;
      out.reset();
      out = std::make_unique<testing_support::RunFiles>("coefficient_file_test");
    }
  }
  std::remove(path.c_str());
}

TEST_F(CoefficientFileTest, FileErrors) {
  struct Case {
    const char* file;
    const char* message;
  };
  const Case cases[] = {
      {"errors/none.ikef", "\n *** ERROR *** THE COEFFICIENT FILE errors/none.ikef\n DOES NOT EXIST OR IS EMPTY.\n"},
      {"errors/old_version.ikef",
       "\n *** ERROR *** THE KINSHIP COEFFICIENT INPUT FILE IS NOT IN IKEF 1.1.1 FORMAT.\n"
       " PLEASE CHECK YOU ARE USING THE LATEST VERSION OF THE GENERATING APPLICATION,\n"},
      {"errors/no_data.ikef",
       "\n *** ERROR *** THE COEFFICIENT FILE errors/no_data.ikef\n IS EMPTY, OR CLOSE TO IT.\n"},
      {"errors/first_label.ikef",
       "\n *** ERROR *** THE KINSHIP COEFFICIENT INPUT FILE\n REACHED AN UNEXPECTED POSITION LABEL IN LINE:\n"
       "FAM1 F F 1 1 2 0 1 0.5\n"},
      {"errors/unknown_pedigree.ikef",
       "\n *** ERROR *** THE COEFFICIENT FILE CONTAINS THE UNKNOWN PEDIGREE:\nNOPE    \n"
       " ON LINE 3 OF THE COEFFICIENT FILE errors/unknown_pedigree.ikef.\n"},
      {"errors/number_above_size.ikef",
       "\n *** ERROR *** THE COEFFICIENT FILE CONTAINS TOO MANY INDIVIDUALS IN THE PEDIGREE:\nFAM1    \n"},
      {"errors/number_zero.ikef",
       "\n *** ERROR *** THE COEFFICIENT FILE CONTAINS NON-POSITIVE INDICES IN THE PEDIGREE:\nFAM1    \n"},
      {"errors/number_two_names.ikef",
       "\n *** ERROR *** THE COEFFICIENT FILE CONTAINS INCONSISTENT NAMES IN THE PEDIGREE:\nFAM1    \n"},
      {"errors/later_label.ikef",
       "\n *** ERROR *** THE KINSHIP COEFFICIENT FILE\n REACHED AN UNEXPECTED POSITION LABEL IN LINE:\n"
       "FAM1 M M 2 2 2 0 1 0.5\n"},
      {"errors/too_few.ikef",
       "\n *** ERROR *** THE COEFFICIENT FILE CONTAINS TOO FEW INDIVIDUALS IN THE PEDIGREE:\nFAM1    \n"
       " IN LINES 3 TO 5 OF THE COEFFICIENT FILE errors/too_few.ikef\n"},
      // A pedigree whose lines stand in two blocks is named with both, whether its first block
      // falls short of its persons or not.
      {"errors/split.ikef",
       "\n *** ERROR *** THE COEFFICIENT FILE errors/split.ikef HOLDS THE PEDIGREE FAM1\n"
       " IN TWO BLOCKS, FROM LINE 3 AND FROM LINE 9: THE LINES OF A PEDIGREE MUST STAND TOGETHER.\n"},
      {"errors/split_every_person.ikef",
       "\n *** ERROR *** THE COEFFICIENT FILE errors/split_every_person.ikef HOLDS THE PEDIGREE FAM1\n"
       " IN TWO BLOCKS, FROM LINE 3 AND FROM LINE 11: THE LINES OF A PEDIGREE MUST STAND TOGETHER.\n"},
      {"errors/first_never_named.ikef",
       "\n *** ERROR *** THE COEFFICIENT FILE DOES NOT CONTAIN AN INDIVIDUAL NUMBER    1\n WITHIN PEDIGREE: FAM1\n"},
      // The names of the numbers are not those of the persons: the message says where the file
      // differs, a name of no person, a number on no line or a person of no number.
      {"errors/person_missing.ikef",
       "\n *** ERROR *** THE COEFFICIENT FILE CONTAINS\n UNKNOWN INDIVIDUALS WITHIN PEDIGREE FAM1\n"
       " THIS MAY BE DUE TO DIFFERENCES IN TWIN SETS WITHIN THIS PEDIGREE.\n"
       " NUMBER 3 STANDS ON NONE OF LINES 3 TO 5 OF THE COEFFICIENT FILE errors/person_missing.ikef.\n"},
      {"errors/person_unknown.ikef",
       "\n *** ERROR *** THE COEFFICIENT FILE CONTAINS\n UNKNOWN INDIVIDUALS WITHIN PEDIGREE FAM1\n"
       " THIS MAY BE DUE TO DIFFERENCES IN TWIN SETS WITHIN THIS PEDIGREE.\n"
       " Z (NUMBER 4) ON LINE 6 OF THE COEFFICIENT FILE errors/person_unknown.ikef IS NOT A PERSON OF THE PEDIGREE.\n"},
      {"errors/person_twice.ikef",
       "\n *** ERROR *** THE COEFFICIENT FILE CONTAINS\n UNKNOWN INDIVIDUALS WITHIN PEDIGREE FAM1\n"
       " THIS MAY BE DUE TO DIFFERENCES IN TWIN SETS WITHIN THIS PEDIGREE.\n"
       " PERSON B HAS NO NUMBER IN LINES 3 TO 6 OF THE COEFFICIENT FILE errors/person_twice.ikef.\n"},
      // A person without the line of his kinship with himself would keep 0 there: refused, also
      // the primary of an MZ twin set.
      {"errors/no_self.ikef",
       "\n *** ERROR *** THE COEFFICIENT FILE errors/no_self.ikef LACKS THE LINE OF A PERSON WITH HIMSELF\n"
       " IN PEDIGREE FAM1: PERSON A (NUMBER 3). NONE OF LINES 3 TO 6 BEGINS FAM1 A A 3 3.\n"},
      // The same for the last person of a file cut before his line with himself.
      {"errors/cut_before_last_self.ikef",
       "\n *** ERROR *** THE COEFFICIENT FILE errors/cut_before_last_self.ikef LACKS THE LINE OF A PERSON WITH "
       "HIMSELF\n IN PEDIGREE FAM1: PERSON B (NUMBER 4). NONE OF LINES 3 TO 7 BEGINS FAM1 B B 4 4.\n"},
      {"errors/twins_without_diagonal.ikef",
       "\n *** ERROR *** THE COEFFICIENT FILE errors/twins_without_diagonal.ikef LACKS THE LINE OF A PERSON WITH "
       "HIMSELF\n IN PEDIGREE TWINS: PERSON T1 (NUMBER 2). NONE OF LINES 3 TO 6 BEGINS TWINS T1 T1 2 2.\n"},
  };
  for (const int32_t checking : {0, 1}) {
    for (const Case& c : cases) {
      reset_shared_data();
      build_study({.persons = study, .stage = Stage::Ordered, .name_keys = true});
      set_map_points(1);
      cfg.standard_data_checking = checking;
      sd.run_status.stop_program = 0;
      cfg.coefficient_file = c.file;
      io::close(coefficient_unit);
      out.reset();
      out = std::make_unique<testing_support::RunFiles>("coefficient_file_test");
      EXPECT_EQ(failing_run(1, c.file), c.message) << c.file << " checking " << checking;
    }
  }
}

// Values that would enter the model as zeros or as read: each stops the reading with a message
// naming the file, the line and the value.
TEST_F(CoefficientFileTest, ValuesThatCannotBeUsedAreRefused) {
  struct Case {
    const char* line_4;  // the data line that replaces "TWINS S S 1 1 2 0.0 1.0 0.53125" at point 2
    const char* fault;
  };
  const Case cases[] = {
      {"TWINS S S 1 1 2 0.0 1.0 abc", "THE VALUE abc IS NOT A FINITE NUMBER."},
      {"TWINS S S 1 1 2 0.0 1.0 NaN", "THE VALUE NaN IS NOT A FINITE NUMBER."},
      {"TWINS S S 1 1 2 0.0 1.0 inf", "THE VALUE inf IS NOT A FINITE NUMBER."},
      {"TWINS S S 1 1 2 0.0 1.0 1e400", "THE VALUE 1e400 IS NOT A FINITE NUMBER."},
      {"TWINS S S 1 1 2 0.0 1.0 -5", "THE KINSHIP COEFFICIENT -5 IS OUTSIDE THE RANGE 0 TO 1."},
      {"TWINS S S 1 1 2 0.0 1.0 1.0001", "THE KINSHIP COEFFICIENT 1.0001 IS OUTSIDE THE RANGE 0 TO 1."},
      {"TWINS S S 1 1 2 0.0 1.0 0", "THE KINSHIP COEFFICIENT 0 OF PERSON S WITH HIMSELF IS NOT ABOVE 0."},
      {"TWINS S S 1 1 2 zero 1.0 0.5", "THE VALUE zero IS NOT A FINITE NUMBER."},
      {"TWINS S S one 1 2 0.0 1.0 0.5", "THE VALUE one IS NOT AN INTEGER."},
      {"TWINS S S 1 1 2 0.0 1.0", "THE LINE HOLDS 8 VALUES INSTEAD OF 9."},
      {"TWINS S S 1 1 2 0.0,, 0.5", "VALUE 8 IS EMPTY."},
      // A decimal comma would make two values of one.
      {"TWINS S S 1 1 2 0.0 1.0 0,53125",
       "THE NUMBER 0,53125 IS WRITTEN WITH A DECIMAL COMMA, WHICH SEPARATES TWO VALUES: WRITE 0.53125."},
      {"TWINS S S 1 1 2 0,0 1.0 0.53125",
       "THE NUMBER 0,0 IS WRITTEN WITH A DECIMAL COMMA, WHICH SEPARATES TWO VALUES: WRITE 0.0."},
      // Saved with commas between the values, a decimal comma makes a value too many (read as
      // written, the line would give S the coefficient 0 with himself); saved with semicolons, the
      // line is one name.
      {"TWINS,S,S,1,1,2,0.0,1.0,0,53125",
       "THE LINE HOLDS 10 VALUES SEPARATED BY COMMAS, 1 MORE THAN THE 9 IT TAKES: A DECIMAL COMMA (0,5 FOR 0.5) MAY BE "
       "THE CAUSE."},
      {"TWINS;S;S;1;1;2;0.0;1.0;0,53125",
       "THE VALUE TWINS;S;S;1;1;2;0.0;1.0;0 HOLDS A SEMICOLON, WHICH SEPARATES NO VALUES: SEPARATE VALUES BY BLANKS OR "
       "COMMAS, WITH DECIMAL POINTS."},
  };
  const std::string good = slurp("good.ikef");
  const std::string path = ::testing::TempDir() + std::to_string(::getpid()) + "_values.ikef";
  for (const Case& c : cases) {
    std::string text = good;
    const std::string old_line = "TWINS S S 1 1 2 0.0 1.0 0.53125";
    text.replace(text.find(old_line), old_line.size(), c.line_4);
    // The map file is named relative to the fixtures, where the reading runs.
    std::ofstream(path) << text;
    reset_shared_data();
    build_study({.persons = study, .stage = Stage::Ordered, .name_keys = true});
    set_map_points(3);
    sd.run_status.stop_program = 0;
    cfg.coefficient_file = path;
    io::close(coefficient_unit);
    out.reset();
    out = std::make_unique<testing_support::RunFiles>("coefficient_file_test");
    int32_t error = 0;
    read_coefficient_data(1, 0, error);
    ASSERT_EQ(error, 0) << c.line_4;
    EXPECT_EQ(failing_run(2, c.line_4),
              "\n *** ERROR *** IN THE COEFFICIENT FILE " + path + "\n ON LINE 4: " + c.fault + "\n");
  }
}

// Lines without data, as editors and spreadsheets leave them (a blank last line, blank or comment
// lines anywhere, CR-LF line ends, tabs after the map-position file's name), are no data: each
// file reads as good.ikef and good.map do, with or without a cleaned copy.
TEST_F(CoefficientFileTest, LinesWithoutDataAndTabsAroundTheMapFileNameAreNotRead) {
  const std::string map = std::filesystem::absolute("good.map").string();
  const std::string good = slurp("good.ikef");
  const std::string data = good.substr(good.find("TWINS"));
  const std::string first_lines = "IKEFversion1.1.1\n" + map + "\n";
  const std::string map_text = slurp("good.map");
  struct Case {
    const char* what;
    std::string ikef;
    std::string map;  // "": good.map
  };
  std::string crlf;
  for (const char c : "\n" + first_lines + data + "\n") crlf += c == '\n' ? "\r\n" : std::string(1, c);
  const std::string middle =
      data.substr(0, data.find("FAM1")) + "\n  \t\n! FAM1 follows\n" + data.substr(data.find("FAM1"));
  const Case cases[] = {
      {"a blank last line", first_lines + data + "\n", ""},
      {"blank lines at the end", first_lines + data + "\n \n\t\n", ""},
      {"blank and comment lines before, between and after", "\n! made today\n" + first_lines + "\n" + middle + "\n",
       ""},
      {"CR-LF line ends and a blank last line", crlf, ""},
      {"tabs around the map file's name", "IKEFversion1.1.1\n\t" + map + "\t\t\n" + data, ""},
      {"a map file with a blank last line", "", map_text + "\n"},
      {"a map file with blank and comment lines", "", "\n" + map_text.substr(0, map_text.find("2 CHR1")) +
                                                         "  ! the next point\n\n" +
                                                         map_text.substr(map_text.find("2 CHR1")) + "\t\n"},
  };
  const std::string ikef_path = ::testing::TempDir() + std::to_string(::getpid()) + "_lines.ikef";
  const std::string map_path = ::testing::TempDir() + std::to_string(::getpid()) + "_lines.map";
  for (const int32_t checking : {0, 1}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (checking ? ", checked copy" : ""));
      std::string ikef = c.ikef;
      if (!c.map.empty()) {
        std::ofstream(map_path) << c.map;
        ikef = "IKEFversion1.1.1\n" + map_path + "\n" + data;
      }
      std::ofstream(ikef_path) << ikef;
      reset_shared_data();
      build_study({.persons = study, .stage = Stage::Ordered, .name_keys = true});
      set_map_points(3);
      cfg.standard_data_checking = checking;
      cfg.coefficient_file = ikef_path;
      sd.run_status.stop_program = 0;
      io::close(coefficient_unit);
      for (int32_t point = 1; point <= 3; ++point) {
        int32_t error = 0;
        read_coefficient_data(point, point == 3 ? 1 : 0, error);
        ASSERT_EQ(error, 0) << out->output();
        expect_column(3, [point](auto& p, auto& a, auto& b) { return 2 * file_kinship(p, a, b, point); },
                      "point " + std::to_string(point));
      }
    }
  }
  std::remove(ikef_path.c_str());
  std::remove(map_path.c_str());
}

// Random pedigree and person names of letters of 1 to 4 bytes (tests/peers/companion_names.py,
// seeded): the file names each person as the pedigree file writes him, in up to 10 bytes, and the
// study holds the names the pedigree file keeps, which Python's UTF-8 decoder gives for 8 bytes.
// The reader keeps every name so too: each coefficient lands on its pair. Three seeds of 12
// pedigrees: 144 names, 480 pairs.
TEST_F(CoefficientFileTest, NamesBeyondAsciiAreKeptAsThePedigreeFileKeepsThem) {
  for (const int seed : {1, 2, 3}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) /
                                      ("names_" + std::to_string(::getpid()) + "_" + std::to_string(seed));
    const NamedStudy named = named_study(dir, seed, 12);
    ASSERT_TRUE(named.made);
    std::vector<Person> persons;
    for (const NamedPerson& p : named.persons) persons.push_back({p.pedigree, p.name, p.father, p.mother, p.sex, "-"});
    ASSERT_EQ(named.pairs.size(), 120u);
    reset_shared_data();
    build_study({.persons = persons, .stage = Stage::Ordered, .name_keys = true});
    set_map_points(1);
    std::filesystem::current_path(dir);  // the file names its map-position file s.pos
    cfg.coefficient_file = "s.ikef";
    io::close(coefficient_unit);
    int32_t error = 0;
    read_coefficient_data(1, 1, error);
    ASSERT_EQ(error, 0) << out->output();
    for (const NamedPair& pair : named.pairs)
      EXPECT_EQ(coefficient(pair.pedigree, 3, pair.first, pair.second), 2 * pair.kinship)
          << pair.first << " " << pair.second;
    std::filesystem::current_path(std::string(PARLIX_TEST_DATA) + "/kinship/");
    std::filesystem::remove_all(dir);
  }
}

TEST_F(CoefficientFileTest, MessagesGoToTheTerminalWhenVerbose) {
  cfg.verbose = 1;
  cfg.coefficient_file = "errors/unknown_pedigree.ikef";
  set_map_points(1);
  ::testing::internal::CaptureStdout();
  const std::string written = failing_run(1, "verbose");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), written);
  EXPECT_EQ(written, "\n *** ERROR *** THE COEFFICIENT FILE CONTAINS THE UNKNOWN PEDIGREE:\nNOPE    \n"
                     " ON LINE 3 OF THE COEFFICIENT FILE errors/unknown_pedigree.ikef.\n");
}

// Read failures, the limits on pairs and pedigrees and a twin without his coefficient with himself,
// which no small file reaches: by wording.
TEST_F(CoefficientFileTest, MessagesThatNoSmallFileTriggers) {
  using data_readers::CoefficientMessage;
  data_readers::write_coefficient_message(CoefficientMessage::ReadFailure, "study.ikef  ");
  data_readers::write_coefficient_message(CoefficientMessage::TooManyPairs, "BIG     ");
  data_readers::write_coefficient_message(CoefficientMessage::TooManyPedigrees);
  // A file that lacks the line of a twin with himself is refused for that line first.
  data_readers::write_coefficient_message(CoefficientMessage::TwinsWithoutDiagonal, "TWINS   ");
  EXPECT_EQ(out->output(),
            "\n *** ERROR *** THERE WAS A SYSTEM ERROR WHILE READING THE FILE study.ikef\n"
            "\n *** ERROR *** THE COEFFICIENT FILE CONTAINS TOO MANY PAIRS OF INDIVIDUALS IN THE PEDIGREE:\nBIG     \n"
            "\n *** ERROR *** THE COEFFICIENT FILE HAS TOO MANY PEDIGREES.\n"
            "\n *** ERROR *** MISSING CONDITIONAL KINSHIP COEFFICIENTS FOR TWINS\n IN PEDIGREE TWINS   .\n");
}

TEST_F(CoefficientFileTest, MapPositionFile) {
  struct Case {
    const char* file;
    const char* message;  // empty: the file passes
  };
  const Case cases[] = {
      {"good.map", ""},
      {"near.map", ""},  // 0.0009 cM off, comments, quoted names with blanks
      {"errors/none.map", "\n *** ERROR *** THE MAP_POSITION FILE errors/none.map\n DOES NOT EXIST OR IS EMPTY.\n"},
      {"errors/short.map",
       "\n *** ERROR *** THE MAP_POSITION FILE: errors/short.map\n"
       " HAS REACHED THE END OF THE FILE BEFORE POSITION NUMBER:    3\n"
       " INSTEAD OF AFTER THE EXPECTED POSITION NUMBER:    3\n"},
      {"errors", "\n *** ERROR *** THE MAP_POSITION FILE errors\n IS A DIRECTORY.\n"},
      {"errors/position_number.map",
       "\n *** ERROR *** THE MAP_POSITION FILE: errors/position_number.map\n CONTAINS THE POSITION NUMBER:    3\n"
       " INSTEAD OF THE EXPECTED POSITION NUMBER:    2\n"},
      {"errors/male_distance.map",
       "\n *** ERROR *** IN THE MAP_POSITION FILE: errors/male_distance.map\n AT POSITION NUMBER:    2\n"
       " THE MALE DISTANCE IS:   0.100011\n INSTEAD OF THE EXPECTED DISTANCE:   0.100000\n"},
      {"errors/female_distance.map",
       "\n *** ERROR *** IN THE MAP_POSITION FILE: errors/female_distance.map\n AT POSITION NUMBER:    3\n"
       " THE FEMALE DISTANCE IS:   0.299989\n INSTEAD OF THE EXPECTED DISTANCE:   0.300000\n"},
      {"errors/marker_name.map",
       "\n *** ERROR *** IN THE MAP_POSITION FILE: errors/marker_name.map\n AT POSITION NUMBER:    2\n"
       " THE MARKER NAME IS: M2X             \n INSTEAD OF THE EXPECTED NAME: M2              \n"},
      // "abc" would read as the expected 0 cM.
      {"errors/unreadable_position.map",
       "\n *** ERROR *** IN THE MAP_POSITION FILE: errors/unreadable_position.map\n"
       " ON LINE 1: THE VALUE abc IS NOT A FINITE NUMBER.\n"},
      {"errors/long.map",
       "\n *** ERROR *** THE MAP_POSITION FILE: errors/long.map\n"
       " DOES NOT END IMMEDIATELY AFTER POSITION NUMBER:    3\n"},
  };
  for (const Case& c : cases) {
    sd.run_status.stop_program = 0;
    out.reset();
    out = std::make_unique<testing_support::RunFiles>("coefficient_file_test");
    int32_t status = 0;
    check_positions(FileName(c.file), status);
    EXPECT_EQ(out->output(), c.message) << c.file;
    const bool passes = std::string(c.message).empty();
    EXPECT_EQ(sd.run_status.stop_program, passes ? 0 : 1) << c.file;
    if (passes) {
      EXPECT_FALSE(io::is_open(map_position_unit)) << c.file;
    }
    io::close(map_position_unit);
  }
  // Through the reader: a map-position file that fails stops the run.
  sd.run_status.stop_program = 0;
  out.reset();
  out = std::make_unique<testing_support::RunFiles>("coefficient_file_test");
  const std::string path = ::testing::TempDir() + "long_map.ikef";
  std::ofstream(path) << "IKEFversion1.1.1\n" << std::filesystem::absolute("errors/long.map").string() << "\n";
  cfg.coefficient_file = path;
  EXPECT_NE(failing_run(1, "map through the reader").find("DOES NOT END IMMEDIATELY"), std::string::npos);
  std::remove(path.c_str());
}

TEST_F(CoefficientFileTest, APedigreeWhoseKinshipCannotBeCompletedStopsTheBuild) {
  build_study({.persons = {{"LOOP", "P", "0", "0", "M", "-"},
                           {"LOOP", "A", "P", "B", "F", "-"},
                           {"LOOP", "B", "P", "A", "F", "-"}},
               .name_keys = true});
  cfg.coefficient_file = "";
  EXPECT_EQ(failing_run(1, "cycle"),
            "\n *** ERROR *** KINSHIP COEFFICIENTS CANNOT BE COMPLETED IN PEDIGREE LOOP.\n PARLIX TERMINATED!\n");
}
