#include "input/kinship.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "../support/run_files.h"
#include "host/core/configuration_record.h"
#include "host/core/units.h"
#include "../support/study_builder.h"
#include "input/pedigree/pedigree_reader.h"
#include "../support/option_rules_installed.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::testing_support;
using data_readers::kin_and_delta7;

namespace {

using Row = Person;

std::string data_path(const std::string& file) { return std::string(PARLIX_TEST_DATA) + "/kinship/" + file; }
std::vector<Row> read_rows(const std::string& file) { return read_person_lines(data_path(file)); }

// The rows in the shared data with their name keys: ordered parents first (secondary co-twins at
// the end of the block), or in file order.
void load(const std::vector<Row>& rows, bool ordered) {
  build_study({.persons = rows, .stage = ordered ? Stage::Ordered : Stage::Stored, .name_keys = true});
}

struct Coefficients {
  FArray<double, 1> kinship;
  FArray<double, 1> delta7;
};

Coefficients compute(int32_t p, int32_t xlinked) {
  Coefficients c;
  c.kinship.allocate(pairs(p));
  c.delta7.allocate(pairs(p));
  kin_and_delta7(xlinked, sd.pedigree_twin_finish(p), sd.pedigree_start(p), c.kinship, c.delta7);
  return c;
}

std::vector<Row> reversed(std::vector<Row> rows) {
  std::reverse(rows.begin(), rows.end());
  return rows;
}

// The rows read by the pedigree reader under `option`, as a run does: with option 0 the reader
// orders every pedigree parents first, with option 25 it keeps the file order.
void read_by_the_reader(const std::vector<Row>& rows, int32_t option) {
  reset_constants();
  reset_shared_data();
  cfg.verbose = 0;
  cfg.option = option;
  testing_support::RunFiles out("kinship_reader");
  const std::string path = ::testing::TempDir() + "kinship_" + std::to_string(::getpid()) + ".ped";
  ASSERT_EQ(read_with_pedigree_reader(path, rows), 0) << out.output();
  ASSERT_EQ(cfg.individuals_permuted, option == 25 ? 0 : 1);
}

// The fixture pedigrees built directly, ordered parents first (secondary co-twins at the end of
// the block) and in reversed file order, every person before his parents and the co-twins in
// place; then the same read by the pedigree reader from a file written parents first or reversed.
struct Layout {
  const char* label;
  std::function<void(const std::vector<Row>&)> load;
};
const Layout layouts[] = {
    {"parents first", [](const std::vector<Row>& r) { load(r, true); }},
    {"persons before parents", [](const std::vector<Row>& r) { load(reversed(r), false); }},
    {"reader, parents first", [](const std::vector<Row>& r) { read_by_the_reader(r, 0); }},
    {"reader, persons before parents, reordered",
     [](const std::vector<Row>& r) { read_by_the_reader(reversed(r), 0); }},
    {"reader, persons before parents, option 25",
     [](const std::vector<Row>& r) { read_by_the_reader(reversed(r), 25); }},
};

struct KinshipTest : ::testing::Test {
  void SetUp() override {
    reset_constants();
    cfg.verbose = 0;
  }
  void TearDown() override {
    reset_shared_data();
    reset_constants();
  }
};

double fraction(const std::string& text) {
  const std::size_t slash = text.find('/');
  if (slash == std::string::npos) return std::stod(text);
  return std::stod(text.substr(0, slash)) / std::stod(text.substr(slash + 1));
}

}  // namespace

TEST_F(KinshipTest, TextbookRelationships) {
  constexpr double skip = -1.0;  // delta-7 not part of the case
  struct Case {
    const char* pedigree;
    int32_t xlinked;
    const char* a;
    const char* b;
    double kinship;
    double delta7;
  };
  const Case cases[] = {
      {"FAM", 0, "GF", "GF", 0.5, 1.0},        // self
      {"FAM", 0, "GF", "C1", 0.25, 0.0},       // parent-offspring
      {"FAM", 0, "C1", "C2", 0.25, 0.25},      // full sibs
      {"FAM", 0, "C1", "H", 0.125, 0.0},       // half sibs
      {"FAM", 0, "GM", "G2", 0.125, 0.0},      // grandparent-grandchild
      {"FAM", 0, "C2", "G1", 0.125, 0.0},      // avuncular
      {"FAM", 0, "G1", "G2", 0.0625, 0.0},     // first cousins
      {"FAM", 0, "GF", "GM", 0.0, 0.0},        // unrelated founders
      {"FAM", 0, "U", "G1", 0.0, 0.0},         // unrelated
      {"DFC", 0, "X", "Y", 0.125, 0.0625},     // double first cousins
      {"INB", 0, "Z", "Z", 0.625, 1.0},        // child of full sibs
      {"INB", 0, "Z", "K", 0.3125, 0.0},       // an inbred parent and his child
      {"MZ", 0, "T1", "T2", 0.5, 1.0},         // MZ twins
      {"MZ", 0, "T1", "N", 0.25, 0.0},         // the co-twin of a parent
      {"MZ", 0, "D", "T2", 0.25, 0.25},        // full sib of a secondary co-twin
      {"FMZ", 0, "R1", "R2", 0.5, 1.0},        // founders of one MZ set
      {"FMZ", 0, "R1", "J", 0.25, 0.0},        // a founder co-twin's nephew
      {"FMZ", 0, "E1", "E3", 0.5, 1.0},        // a set of three
      {"ONE", 0, "SOLO", "SOLO", 0.5, 1.0},    // one founder
      {"ONE", 1, "SOLO", "SOLO", 1.0, 1.0},    // an X-linked male founder
      {"XF", 1, "FA", "FA", 1.0, skip},        // X-linked male self
      {"XF", 1, "D1", "D1", 0.5, skip},        // X-linked female self
      {"XF", 1, "FA", "S1", 0.0, skip},        // father-son
      {"XF", 1, "MO", "S1", 0.5, skip},        // mother-son
      {"XF", 1, "FA", "D1", 0.5, skip},        // father-daughter
      {"XF", 1, "MO", "D1", 0.25, skip},       // mother-daughter
      {"XF", 1, "S1", "S2", 0.5, skip},        // brothers
      {"XF", 1, "D1", "D2", 0.375, skip},      // sisters
      {"XF", 1, "S1", "D1", 0.25, skip},       // brother-sister, brother first
      {"XF", 1, "D1", "S2", 0.25, skip},       // brother-sister, sister first
      {"FMZ", 1, "R1", "R2", 0.5, 1.0},        // female founder MZ set, X-linked
      {"MZ", 1, "T1", "T2", 1.0, 1.0},         // male MZ twins, X-linked
  };
  const std::vector<Row> rows = read_rows("pedigrees.txt");
  for (const Layout& layout : layouts) {
    layout.load(rows);
    if (::testing::Test::HasFatalFailure()) return;
    for (const Case& c : cases) {
      const int32_t p = pedigree_index(c.pedigree);
      const Coefficients got = compute(p, c.xlinked);
      const int64_t at = pair_position(p, c.a, c.b);
      EXPECT_EQ(got.kinship(at), c.kinship) << layout.label << " " << c.pedigree << " " << c.a << "-" << c.b;
      if (c.delta7 != skip) {
        EXPECT_EQ(got.delta7(at), c.delta7) << layout.label << " " << c.pedigree << " " << c.a << "-" << c.b;
      }
    }
  }
  EXPECT_EQ(sd.run_status.stop_program, 0);
}

// Every pair of every fixture pedigree, both inheritance modes, both layouts, against the exact
// values of the recursive definition (tests/peers/kinship_reference.py).
TEST_F(KinshipTest, AgreesExactlyWithTheRecursiveDefinition) {
  std::map<std::tuple<std::string, int, std::string, std::string>, std::pair<double, double>> expected;
  std::ifstream in(data_path("expected.txt"));
  ASSERT_TRUE(in);
  std::string line;
  std::size_t listed = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    ++listed;
    std::istringstream f(line);
    std::string ped, a, b, k, d;
    int x = 0;
    f >> ped >> x >> a >> b >> k >> d;
    expected[{ped, x, a, b}] = {fraction(k), fraction(d)};
    expected[{ped, x, b, a}] = {fraction(k), fraction(d)};
  }
  std::vector<Row> rows = read_rows("pedigrees.txt");
  const std::vector<Row> random = read_rows("random50.txt");
  ASSERT_EQ(random.size(), 50u);
  rows.insert(rows.end(), random.begin(), random.end());
  for (const Layout& layout : layouts) {
    layout.load(rows);
    if (::testing::Test::HasFatalFailure()) return;
    std::size_t checked = 0;
    for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
      for (int32_t x = 0; x <= 1; ++x) {
        const Coefficients got = compute(p, x);
        for (int32_t a = sd.pedigree_start(p); a <= sd.pedigree_twin_finish(p); ++a) {
          for (int32_t b = sd.pedigree_start(p); b <= a; ++b) {
            const auto key = std::make_tuple(sd.pedigree_summary(p).name.str(), static_cast<int>(x),
                                             sd.person(a).name.str(), sd.person(b).name.str());
            const auto it = expected.find(key);
            ASSERT_NE(it, expected.end());
            const int64_t at = tools::locate_vector_index(a, b, sd.pedigree_start(p) - 1);
            EXPECT_EQ(got.kinship(at), it->second.first) << layout.label << " " << std::get<0>(key) << " " << x
                                                          << " " << std::get<2>(key) << "-" << std::get<3>(key);
            EXPECT_EQ(got.delta7(at), it->second.second) << layout.label << " " << std::get<0>(key) << " " << x
                                                         << " " << std::get<2>(key) << "-" << std::get<3>(key);
            ++checked;
          }
        }
      }
    }
    EXPECT_EQ(checked, listed) << layout.label;
  }
}

namespace {

// A random pedigree of `size` persons (founders, children of any earlier man and woman, so with
// inbreeding and loops, and MZ sets of two or three), in random order.
std::vector<Row> random_pedigree(unsigned seed, int size) {
  std::mt19937 rng(seed);
  std::vector<Row> rows;
  auto name = [&] { return "R" + std::to_string(rows.size() + 1); };
  for (int i = 0; i < 10; ++i) rows.push_back({"RND", name(), "0", "0", i % 2 == 0 ? "M" : "F", "-"});
  int sets = 0;
  while (static_cast<int>(rows.size()) < size) {
    std::vector<std::string> males, females;
    for (const Row& r : rows) (r.sex == "M" ? males : females).push_back(r.person);
    const std::string father = males[rng() % males.size()];
    const std::string mother = females[rng() % females.size()];
    const std::string sex = rng() % 2 == 0 ? "M" : "F";
    const int copies = rng() % 8 == 0 ? 2 + static_cast<int>(rng() % 2) : 1;
    const std::string twin = copies > 1 ? "S" + std::to_string(++sets) : "-";
    for (int c = 0; c < copies; ++c) rows.push_back({"RND", name(), father, mother, sex, twin});
  }
  std::shuffle(rows.begin(), rows.end(), rng);
  return rows;
}

// Kinship by recursion on the parents of the later-born person (the one further from the
// founders, who cannot be an ancestor of the other); MZ co-twins stand for their set's first
// member.
class Oracle {
 public:
  Oracle(int32_t p, bool xlinked) : first_(sd.pedigree_start(p)), last_(sd.pedigree_twin_finish(p)), x_(xlinked) {}

  double kinship(int32_t a, int32_t b) {
    a = canonical(a);
    b = canonical(b);
    const auto key = std::make_pair(std::max(a, b), std::min(a, b));
    if (const auto it = memo_.find(key); it != memo_.end()) return it->second;
    double k = 0.0;
    if (a == b) {
      k = x_male(a) ? 1.0 : sd.father(a) == 0 ? 0.5 : 0.5 + 0.5 * kinship(sd.father(a), sd.mother(a));
    } else {
      if (depth(a) < depth(b)) std::swap(a, b);
      if (sd.father(a) != 0)
        k = x_male(a) ? kinship(sd.mother(a), b) : (kinship(sd.father(a), b) + kinship(sd.mother(a), b)) / 2;
    }
    memo_[key] = k;
    return k;
  }

 private:
  bool x_male(int32_t j) const { return x_ && sd.person(j).sex == cfg.male; }
  int32_t canonical(int32_t j) const {
    if (sd.person(j).twin_designator.is_blank()) return j;
    for (int32_t t = first_; t <= last_; ++t)
      if (sd.person(t).twin_designator == sd.person(j).twin_designator) return t;
    return j;
  }
  int depth(int32_t j) const {
    return sd.father(j) == 0 ? 0 : 1 + std::max(depth(sd.father(j)), depth(sd.mother(j)));
  }

  int32_t first_, last_;
  bool x_;
  std::map<std::pair<int32_t, int32_t>, double> memo_;
};

}  // namespace

TEST_F(KinshipTest, AgreesExactlyWithARecursiveOracleOnRandomPedigrees) {
  for (unsigned seed : {11u, 29u, 47u}) {
    load(random_pedigree(seed, 50), false);
    for (int32_t x = 0; x <= 1; ++x) {
      const Coefficients got = compute(1, x);
      Oracle oracle(1, x != 0);
      for (int32_t a = 1; a <= cfg.people; ++a)
        for (int32_t b = 1; b <= a; ++b)
          ASSERT_EQ(got.kinship(tools::locate_vector_index(a, b)), oracle.kinship(a, b))
              << "seed " << seed << " xlinked " << x << " " << sd.person(a).name.str() << "-"
              << sd.person(b).name.str();
    }
  }
}

TEST_F(KinshipTest, EntriesBeyondThePedigreeAreZeroedInKinshipAndUntouchedInDelta7) {
  load(read_rows("pedigrees.txt"), true);
  const int32_t p = pedigree_index("INB");
  const int64_t n = pairs(p);
  FArray<double, 1> kinship(n + 5), delta7(n + 5);
  kinship.fill(7.0);
  delta7.fill(7.0);
  kin_and_delta7(0, sd.pedigree_twin_finish(p), sd.pedigree_start(p), kinship, delta7);
  EXPECT_EQ(kinship(pair_position(p, "Z", "Z")), 0.625);
  for (int64_t k = n + 1; k <= n + 5; ++k) {
    EXPECT_EQ(kinship(k), 0.0);
    EXPECT_EQ(delta7(k), 7.0);
  }
  // Without delta-7 the kinship alone is computed.
  FArray<double, 1> alone(n);
  kin_and_delta7(0, sd.pedigree_twin_finish(p), sd.pedigree_start(p), alone);
  for (int64_t k = 1; k <= n; ++k) EXPECT_EQ(alone(k), kinship(k));
}

TEST_F(KinshipTest, APedigreeThatCannotBeCompletedStopsTheRun) {
  // A parent outside the block, and a cycle (each of A and B a parent of the other).
  struct Case {
    const char* label;
    std::vector<Row> rows;
  };
  const Case cases[] = {
      {"outside",
       {{"OTHER", "M1", "0", "0", "M", "-"}, {"FAR", "F1", "0", "0", "F", "-"}, {"FAR", "C", "0", "0", "M", "-"}}},
      {"cycle",
       {{"FAR", "P", "0", "0", "M", "-"}, {"FAR", "A", "P", "B", "F", "-"}, {"FAR", "B", "P", "A", "F", "-"}}},
  };
  for (const Case& c : cases) {
    reset_constants();
    cfg.verbose = 1;
    testing_support::RunFiles out("kinship_incomplete");
    load(c.rows, false);
    const int32_t p = pedigree_index("FAR");
    if (std::string(c.label) == "outside") {
      sd.father(3) = 1;  // C's father is the person of pedigree OTHER
      sd.mother(3) = 2;
    }
    FArray<double, 1> kinship(pairs(p)), delta7(pairs(p));
    delta7.fill(7.0);
    ::testing::internal::CaptureStdout();
    kin_and_delta7(0, sd.pedigree_twin_finish(p), sd.pedigree_start(p), kinship, delta7);
    const std::string expected =
        "\n *** ERROR *** KINSHIP COEFFICIENTS CANNOT BE COMPLETED IN PEDIGREE FAR.\n PARLIX TERMINATED!\n";
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), expected) << c.label;
    EXPECT_EQ(out.output(), expected) << c.label;
    EXPECT_EQ(sd.run_status.stop_program, 1) << c.label;
    for (double d : delta7) EXPECT_EQ(d, 7.0) << c.label;
  }
}
