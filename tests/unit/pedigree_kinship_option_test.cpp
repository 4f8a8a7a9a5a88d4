// The kinship option on pedigree data (option 10 without SNP files), run on the descent-graph case
// studies (tests/data/descent_graph/cases.txt): the printed local kinships of model 2 against the
// brute-force oracle tests/peers/descent_graph_reference.py, the model-3 statistics against the
// oracle's local kinships averaged over the points, the checks, the pedigrees left out, and the
// table handed back under fisher_option.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "../support/entry_run.h"
#include "../support/graph_case_test.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/core/tools.h"
#include "input/kinship.h"
#include "options/kinship/relatedness_option.h"
#include "support/complexity_skip.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::testing_support;

namespace {

// The oracle's multipoint local kinships, by (case, point, person, person), both orders.
const std::map<std::tuple<std::string, int, std::string, std::string>, double>& oracle() {
  static const auto table = [] {
    std::map<std::tuple<std::string, int, std::string, std::string>, double> out;
    for_each_keyed_line(descent_graph_data + "expected.txt", [&out](const std::string& key, std::istringstream& f) {
      if (key != "kinship") return;
      std::string name, mode, a, b;
      int point = 0;
      double value = 0.0;
      f >> name >> mode >> point >> a >> b >> value;
      if (mode != "multi") return;
      out[{name, point, a, b}] = value;
      out[{name, point, b, a}] = value;
    });
    return out;
  }();
  return table;
}

double oracle_kinship(const std::string& c, int point, const std::string& a, const std::string& b) {
  const auto it = oracle().find({c, point, a, b});
  if (it == oracle().end()) throw std::invalid_argument("no oracle value " + c + " " + a + " " + b);
  return it->second;
}

// Rows (point, pedigree number, pedigree name, person, person, value) of the model-2 tables.
std::vector<std::vector<std::string>> local_rows(const std::string& summary) { return table_rows(summary, 6); }

// The half of the last printed digit, and a margin for the oracle's own rounding.
constexpr double print_precision_5 = 0.5e-5 + 1e-12;
constexpr double print_precision_4 = 0.5e-4 + 1e-12;

struct PedigreeKinshipOption : GraphCaseTest {
  void build_cases(const std::vector<GraphCase>& pedigrees) {
    fresh_configuration();
    build_graph_cases(pedigrees, Stage::Ordered,
                      ::testing::TempDir() + "pedigree_kinship_" + std::to_string(::getpid()) + ".map");
  }
  // Runs the option with fresh output and summary files.
  void run_option(int32_t model, int32_t fisher = 0) {
    run.reset();
    run = std::make_unique<RunFiles>("pedigree_kinship");
    cfg.option = 10;
    cfg.model = model;
    cfg.fisher_option = fisher;
    testing_support::run_entry(relatedness_option::kinship_coefficients);
  }
  GraphCase changed(const std::string& name, const std::string& new_name, const std::string& person, int marker,
                    const std::string& genotype) {
    GraphCase c = graph_case(cases, name);
    c.name = new_name;
    for (GraphPerson& p : c.persons)
      if (p.name == person) p.genotypes.at(static_cast<std::size_t>(marker - 1)) = genotype;
    return c;
  }
};

}  // namespace

// Every model-2 row of every case, in point order and within a point in the packed order of the
// pedigree's persons, equals the oracle at print precision; a parent and a child of pedigree
// kinship 1/4 print 0.25 at every autosomal point. A pedigrees_skipped left from before is cleared.
TEST_F(PedigreeKinshipOption, LocalKinshipTablesEqualTheOracle) {
  for (const GraphCase& c : cases) {
    SCOPED_TRACE(c.name);
    build_cases({c});
    sd.run_status.pedigrees_skipped = 1;
    run_option(2);
    ASSERT_EQ(sd.run_status.stop_program, 0) << run->output();
    EXPECT_EQ(sd.run_status.finished_program, 1);
    EXPECT_EQ(sd.run_status.pedigrees_skipped, 0);
    EXPECT_FALSE(sd.kinship_coefficient.allocated());
    const std::vector<std::vector<std::string>> rows = local_rows(run->summary());
    ASSERT_EQ(static_cast<int64_t>(rows.size()), cfg.map_points * pairs(1));
    const bool autosomal = std::none_of(c.markers.begin(), c.markers.end(), [](const GraphMarker& m) { return m.xlinked; });
    FArray<double, 1> global(pairs(1));
    data_readers::kin_and_delta7(0, sd.pedigree_twin_finish(1), 1, global);
    std::size_t r = 0;
    for (int point = 1; point <= cfg.map_points; ++point)
      for (int32_t i = 1; i <= cfg.people; ++i)
        for (int32_t j = 1; j <= i; ++j, ++r) {
          const std::vector<std::string>& w = rows[r];
          const std::string a = sd.person(i).name.str();
          const std::string b = sd.person(j).name.str();
          ASSERT_EQ(w[0], std::to_string(point));
          EXPECT_EQ(w[1], "1");
          EXPECT_EQ(w[2], c.name);
          ASSERT_EQ(w[3] + " " + w[4], a + " " + b);
          const double printed = std::stod(w[5]);
          EXPECT_NEAR(printed, oracle_kinship(c.name, point, a, b), print_precision_5) << a << "-" << b << " " << point;
          // A parent who is not inbred and the child of an unrelated mate: 1/4 under every vector.
          if (autosomal && (sd.father(i) == j || sd.mother(i) == j) &&
              global(tools::locate_vector_index(i, j)) == 0.25) {
            EXPECT_EQ(w[5], "0.25000") << a << "-" << b;
          }
        }
  }
}

// The first table and the point-map list in full: the header repeated for every pedigree at every
// point, each block closed by a line holding one blank; the points with the sex-averaged cM.
TEST_F(PedigreeKinshipOption, LocalKinshipLayout) {
  build_cases({graph_case(cases, "NUC2")});
  run_option(2);
  ASSERT_EQ(sd.run_status.stop_program, 0) << run->output();
  const std::string summary = run->summary();
  const std::string block_head =
      "\n                 PEDIGREE          INDIVIDUALS       LOCAL KINSHIP\n"
      "   POINT      NUMBER   NAME      FIRST     SECOND     COEFFICIENT\n \n";
  EXPECT_EQ(summary.rfind("\n          PEDIGREE AND GENOTYPE-BASED LOCAL KINSHIP ESTIMATES\n"
                          "             FOR ALL PAIRS OF INDIVIDUALS IN EACH PEDIGREE.\n \n" + block_head,
                          0),
            0u);
  EXPECT_NE(summary.find("       1           1  NUC2       DAD       DAD          0.50000\n"), std::string::npos);
  EXPECT_NE(summary.find("       2           1  NUC2       K1        K1           0.50000\n \n" + block_head +
                         "       3           1  NUC2       DAD       DAD          0.50000\n"),
            std::string::npos)
      << summary;
  EXPECT_EQ(summary.substr(summary.size() - 3), "\n \n");
  EXPECT_NE(run->output().find("\n THE SUMMARY FILE CONTAINS THE GENOTYPE-BASED LOCAL KINSHIP COEFFICIENTS.\n"
                               "\n CORRESPONDENCE BETWEEN POINTS AND MAP:\n"
                               "\n           MARKER           CHR        NEUTER \n"
                               " POINT      NAME            NAME      MAP (cM)\n \n"
                               "    1      M1               1           0.0000\n"
                               "    2      M1+1             1           8.0000\n"
                               "    3      M2               1          16.0000\n"),
            std::string::npos)
      << run->output();
}

// With no marker typed every point gives the pedigree kinships of model 1 (an inbred loop here).
TEST_F(PedigreeKinshipOption, UntypedMarkersGiveThePedigreeKinshipsAtEveryPoint) {
  build_cases({graph_case(cases, "UNTYPED")});
  run_option(1);
  ASSERT_EQ(sd.run_status.stop_program, 0) << run->output();
  const std::vector<std::vector<std::string>> global = table_rows(run->summary(), 5);
  ASSERT_EQ(static_cast<int64_t>(global.size()), pairs(1));
  EXPECT_NE(run->summary().find(" PEDIGREE UNTYPED HAS AVERAGE INBREEDING COEFFICIENT 0.03571."), std::string::npos)
      << "K2, a child of full sibs, has F = 1/4 among 7 persons";
  run_option(2);
  ASSERT_EQ(sd.run_status.stop_program, 0) << run->output();
  const std::vector<std::vector<std::string>> local = local_rows(run->summary());
  ASSERT_EQ(local.size(), global.size() * static_cast<std::size_t>(cfg.map_points));
  for (std::size_t r = 0; r < local.size(); ++r) {
    const std::vector<std::string>& g = global[r % global.size()];
    EXPECT_EQ(local[r][3] + " " + local[r][4] + " " + local[r][5], g[2] + " " + g[3] + " " + g[4]);
  }
}

// The checks in their order, each stopping the run before anything is written.
TEST_F(PedigreeKinshipOption, ErrorsOfTheModelAndTheModelLoci) {
  const std::string loci = " *** ERROR *** THERE MUST BE AT LEAST 2 MODEL LOCI FOR THIS ANALYSIS.\n";
  const std::string dense =
      " *** ERROR *** IN THIS ANALYSIS OPTION, MODEL 4 IS ONLY AVAILABLE\n WHEN USING DENSE SNP DATA FROM SNP BINARY "
      "FILES.\n";
  const std::string model = " *** ERROR *** IN THIS ANALYSIS OPTION, MODEL MUST BE 1, 2, 3, OR 4.\n";
  const struct {
    int32_t model;
    int32_t model_loci;
    std::string message;
  } table[] = {{2, 1, loci}, {3, 1, loci}, {4, 1, loci}, {5, 1, loci}, {4, 2, dense},
               {0, 2, model}, {5, 2, model}, {-1, 0, model}};
  for (const auto& c : table) {
    SCOPED_TRACE("model " + std::to_string(c.model) + ", model loci " + std::to_string(c.model_loci));
    build_cases({graph_case(cases, "NUC2")});
    cfg.model_loci = c.model_loci;
    run_option(c.model);
    EXPECT_EQ(sd.run_status.stop_program, 1);
    EXPECT_EQ(sd.run_status.finished_program, 0);
    EXPECT_EQ(run->output(), "\n" + c.message + " PARLIX TERMINATED!\n");
    EXPECT_EQ(run->summary(), "");
    EXPECT_FALSE(sd.kinship_coefficient.allocated());
  }
}

// A pedigree whose genotypes are impossible is warned about by name and left out; the flags are
// reset and the next pedigree keeps its number.
TEST_F(PedigreeKinshipOption, ZeroLikelihoodPedigreeIsLeftOut) {
  build_cases({changed("NUC2", "BAD", "K1", 2, "2/2"), graph_case(cases, "NUC2")});
  run_option(2);
  ASSERT_EQ(sd.run_status.stop_program, 0) << run->output();
  EXPECT_NE(run->output().find("\n *** WARNING ***  PEDIGREE NAMED BAD HAS LIKELIHOOD ZERO.\n"
                               " KINSHIP COEFFICIENTS OMITTED!\n"),
            std::string::npos)
      << run->output();
  EXPECT_EQ(sd.run_status.inconsistent_pedigree, 0);
  EXPECT_EQ(sd.run_status.inconsistent_locus, 0);
  EXPECT_EQ(sd.run_status.pedigrees_skipped, 1);
  EXPECT_EQ(sd.run_status.finished_program, 1);
  const std::vector<std::vector<std::string>> rows = local_rows(run->summary());
  EXPECT_EQ(static_cast<int64_t>(rows.size()), cfg.map_points * pairs(2));
  for (const std::vector<std::string>& w : rows) EXPECT_EQ(w[1] + " " + w[2], "2 NUC2");
}

// A pedigree above min(MAXIMUM_ADJUSTED_MEIOSES, 31) adjusted meioses is left out without a word,
// and the skip report, screening by adjusted meioses, lists it: the option and the report apply
// the same limit, also when the keyword asks for more than the descent graphs take.
TEST_F(PedigreeKinshipOption, PedigreesAboveTheMeiosisLimitAreLeftOutForTheSkipReport) {
  GraphCase sibship = graph_case(cases, "UNTYPED");
  sibship.name = "SIBS17";
  sibship.persons.resize(2);  // the founders G1 and G2
  for (int k = 1; k <= 17; ++k)
    sibship.persons.push_back({"K" + std::to_string(k), "G1", "G2", k % 2 ? "M" : "F", "-", ".", ".", {".", "."}});
  for (const int32_t limit : {40, 20}) {
    SCOPED_TRACE("MAXIMUM_ADJUSTED_MEIOSES " + std::to_string(limit));
    build_cases({graph_case(cases, "UNTYPED"), sibship});
    cfg.maximum_adjusted_meioses = limit;
    run_option(3);
    ASSERT_EQ(sd.run_status.stop_program, 0) << run->output();
    EXPECT_EQ(sd.run_status.pedigrees_skipped, 1);
    EXPECT_EQ(run->output(), "") << "no warning of the descent graphs";
    for (const std::vector<std::string>& w : table_rows(run->summary(), 5)) EXPECT_EQ(w[1], "UNTYPED");
    cfg.likelihood_algorithm = 1;
    analysis_support::print_skipped_pedigrees();
    EXPECT_NE(run->output().find("     2     SIBS17       32\n"), std::string::npos) << run->output();
    EXPECT_EQ(run->output().find("UNTYPED"), std::string::npos);
  }
}

// Model 3: every pair of the pedigree is listed under each statistic (fewer pairs than
// MAXIMUM_KINSHIP_PAIRS), by decreasing absolute value, and each value is the statistic of the
// oracle's local kinships averaged over the points against the pedigree kinship; pairs of
// pedigree kinship 0 score 0. On an X-linked case the pedigree kinships are the X-linked ones.
TEST_F(PedigreeKinshipOption, DeviantPairsRankTheOraclesAverageAgainstThePedigreeKinship) {
  for (const char* name : {"HALF", "GEN3", "LOOP", "XLINK"}) {
    SCOPED_TRACE(name);
    build_cases({graph_case(cases, name)});
    const bool xlinked = std::string(name) == "XLINK";
    FArray<double, 1> global(pairs(1));
    data_readers::kin_and_delta7(xlinked ? 1 : 0, sd.pedigree_twin_finish(1), 1, global);
    cfg.maximum_kinship_pairs = 1000;
    run_option(3);
    ASSERT_EQ(sd.run_status.stop_program, 0) << run->output();
    EXPECT_EQ(sd.run_status.finished_program, 1);
    EXPECT_EQ(run->output(), "");
    const std::string summary = run->summary();
    ASSERT_EQ(summary.find("\n                     MOST DEVIANT RELATIVE PAIRS:\n\n\n STATISTIC NUMBER 1\n"
                           "\n     PEDIGREE          INDIVIDUALS         STATISTIC\n"
                           "  NUMBER   NAME      FIRST     SECOND        VALUE  \n \n"),
              0u)
        << summary;
    const std::vector<std::vector<std::string>> rows = table_rows(summary, 5);
    ASSERT_EQ(static_cast<int64_t>(rows.size()), 3 * pairs(1));
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const int s = static_cast<int>(r / static_cast<std::size_t>(pairs(1))) + 1;
      const std::vector<std::string>& w = rows[r];
      EXPECT_EQ(w[0] + " " + w[1], "1 " + std::string(name));
      const int64_t q = pair_position(1, w[2], w[3]);
      const double a = global(q);
      double b = 0.0;
      for (int point = 1; point <= cfg.map_points; ++point) b += oracle_kinship(name, point, w[2], w[3]);
      b /= cfg.map_points;
      const double expected = a <= 0.0 ? 0.0 : s == 1 ? b - a : s == 2 ? (b - a) / std::sqrt(a) : (b - a) / a;
      EXPECT_NEAR(std::stod(w[4]), expected, print_precision_4) << "statistic " << s << " " << w[2] << "-" << w[3];
      if (r % static_cast<std::size_t>(pairs(1)) != 0) {
        EXPECT_GE(std::fabs(std::stod(rows[r - 1][4])), std::fabs(std::stod(w[4]))) << "rank " << r;
      }
    }
  }
}

// With every pedigree left out the three listings have their headings and no row.
TEST_F(PedigreeKinshipOption, DeviantPairsWithoutPairs) {
  build_cases({graph_case(cases, "NUC2")});
  cfg.maximum_adjusted_meioses = 1;
  run_option(3);
  ASSERT_EQ(sd.run_status.stop_program, 0) << run->output();
  EXPECT_EQ(sd.run_status.pedigrees_skipped, 1);
  std::string listing;
  for (int s = 1; s <= 3; ++s)
    listing += "\n\n STATISTIC NUMBER " + std::to_string(s) +
               "\n\n     PEDIGREE          INDIVIDUALS         STATISTIC\n"
               "  NUMBER   NAME      FIRST     SECOND        VALUE  \n \n";
  EXPECT_EQ(run->summary(), "\n                     MOST DEVIANT RELATIVE PAIRS:\n" + listing);
}

// Under fisher_option models 1 and 2 write nothing and hand the filled table back (the local
// kinships equal to the oracle's); model 3 still writes its listing. finished_program stays unset.
TEST_F(PedigreeKinshipOption, FisherOptionKeepsTheTable) {
  const GraphCase& c = graph_case(cases, "GEN3");
  for (const int32_t model : {1, 2, 3}) {
    SCOPED_TRACE("model " + std::to_string(model));
    build_cases({c});
    cfg.verbose = 0;
    run_option(model, 1);
    ASSERT_EQ(sd.run_status.stop_program, 0) << run->output();
    EXPECT_EQ(sd.run_status.finished_program, 0);
    EXPECT_EQ(sd.run_status.pedigrees_skipped, 0);
    EXPECT_EQ(run->output(), "");
    ASSERT_TRUE(sd.kinship_coefficient.allocated());
    const int32_t points = model == 1 ? 0 : cfg.map_points;
    EXPECT_EQ(sd.kinship_coefficient.ubound(2), points);
    if (model == 3) {
      EXPECT_NE(run->summary().find("MOST DEVIANT RELATIVE PAIRS:"), std::string::npos);
      EXPECT_FALSE(sd.kinship_coefficient(1, 0).values.allocated());
      continue;
    }
    EXPECT_EQ(run->summary(), "");
    ASSERT_EQ(sd.kinship_coefficient(1, 0).values.size(), pairs(1));
    EXPECT_EQ(sd.kinship_coefficient(1, 0).values(pair_position(1, "G1", "C1")), 0.25);
    for (int32_t k = 1; k <= points; ++k) {
      const FArray<double, 1>& local = sd.kinship_coefficient(1, k).values;
      ASSERT_EQ(local.size(), pairs(1));
      for (const GraphPerson& a : c.persons)
        for (const GraphPerson& b : c.persons)
          EXPECT_NEAR(local(pair_position(1, a.name, b.name)), oracle_kinship(c.name, k, a.name, b.name), 1e-10);
    }
  }
}

// The X-linked flag comes from the first model locus; without any model locus the pedigrees are
// autosomal (a male founder's self kinship 1/2, not 1).
TEST_F(PedigreeKinshipOption, ChromosomeTypeOfTheFirstModelLocus) {
  for (const int32_t model_loci : {3, 0}) {
    build_cases({graph_case(cases, "XLINK")});
    cfg.model_loci = model_loci;
    run_option(1);
    ASSERT_EQ(sd.run_status.stop_program, 0) << run->output();
    const std::string self = model_loci > 0 ? "1.00000" : "0.50000";
    EXPECT_NE(run->summary().find("       1  XLINK      GF        GF           " + self + "\n"), std::string::npos)
        << run->summary();
  }
}
