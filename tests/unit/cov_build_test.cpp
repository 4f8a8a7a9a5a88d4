// The covariance of simulated trait values against numpy on two pedigrees read by the pedigree
// reader (tests/peers/simulation_covariance_reference.py, values checked in under
// tests/data/trait_simulation/): the class matrices come from the checked-in parameter file
// through its reader, the coefficient vectors from the host's own kinship routine.
#include <gtest/gtest.h>
#include <unistd.h>

#include <Eigen/Dense>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "../support/run_files.h"
#include "../support/study_builder.h"
#include "engines/strain_records.h"
#include "host/core/configuration_record.h"
#include "host/core/tools.h"
#include "options/trait_simulation/cov_build_option.h"
#include "options/trait_simulation/trait_sim_setup_option.h"
#include "scoring_fixture.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::testing_support;
using cov_build_option::assemble_covariance;

namespace {

// What the trait simulation's covariance reads, as the option holds it, and the strain records.
cov_build_option::SimulationCovariance simulation;
scoring_engine::StrainRecords strain_records;

const std::string data = std::string(PARLIX_TEST_DATA) + "/trait_simulation/";
constexpr int32_t strains = 2;
constexpr int32_t dosage_parameter = 3;

std::vector<std::string> lines_of(const std::string& file) { return reference_lines(data + file); }

// Factors HOUSE (the households) and STRAIN (strains B6 and DBA), traits LDL and HDL; the
// persons read by the pedigree reader; the strain sharing as the host would fill it.
void load_study() {
  fresh_configuration();
  simulation = {};
  strain_records = {};
  simulation.strain = &strain_records;
  std::vector<Person> persons;
  for (const std::string& line : lines_of("persons.txt")) {
    std::istringstream in(line);
    Person p;
    std::string house;
    double ldl = 0.0, hdl = 0.0;
    in >> p.pedigree >> p.person >> p.father >> p.mother >> p.sex >> p.twin >> house >> ldl >> hdl;
    p.phenotypes = {house == "-" ? "" : house, ""};
    p.values = {ldl, hdl};
    persons.push_back(p);
  }
  build_study({.factors = {{"HOUSE"}, {"STRAIN", "A", {"B6", "DBA"}}}, .variables = {{"LDL"}, {"HDL"}}});
  RunFiles out("cov_build_reader");
  const std::string path = ::testing::TempDir() + "cov_build_" + std::to_string(::getpid()) + ".ped";
  ASSERT_EQ(read_with_pedigree_reader(path, persons), 0) << out.output();
  ASSERT_EQ(cfg.pedigrees, 2);
  add_traits({{1}, {2}});
  cfg.group_factor_number = 1;
  cfg.population_factor_number = 2;
  cfg.populations = strains;
  strain_records.strain.allocate(cfg.pedigrees);
  for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
    const Bounds persons_of(sd.pedigree_start(p), sd.pedigree_twin_finish(p));
    strain_records.strain(p).sharing.allocate(strains, strains, persons_of, persons_of);
  }
  store_strain_sharing(lines_of("sharing.txt"), strain_records);
}

// The classes with zeroed matrices (2 x 2, or 4 x 4 for INBRED-STRAIN) and par(3) the dosage.
void set_classes(const ClassList& classes, double dosage) {
  set_covariance_classes(classes);
  simulation.xx_additive_parameter = dosage_parameter;
  simulation.par = set_par({0.0, 0.0, dosage}).par;
  simulation.simulation_covariance.allocate(cfg.covariance_classes);
  for (int32_t j = 1; j <= cfg.covariance_classes; ++j) {
    const int32_t n = cfg.covariance_component(j) == "INBRED-STRAIN" ? 2 * strains : 2;
    simulation.simulation_covariance(j).matrix.allocate(n, n);
    simulation.simulation_covariance(j).matrix.fill(0.0);
  }
}

double covariance(int32_t p, const std::string& a, int32_t s, const std::string& b, int32_t t) {
  const int32_t i = person_index(p, a), k = person_index(p, b);
  return assemble_covariance(cfg, simulation, make_pedigree_view(p), {i, k}, {s, t}, pair_position(p, a, b));
}

struct CovBuildTest : ::testing::Test {
  void SetUp() override { load_study(); }
  void TearDown() override { io::close_all(); }
};

TEST_F(CovBuildTest, EveryPairOfValuesMatchesNumpyAndEachPedigreeMatrixIsPositiveSemiDefinite) {
  // The host's class order: the classes with coefficient vectors, then HOUSEHOLD, then ENVIRONMENTAL.
  set_classes({{"ADDITIVE", 2}, {"X-ADDITIVE", 2}, {"INBRED-STRAIN", 4}, {"HOUSEHOLD", 2}, {"ENVIRONMENTAL", 2}}, 0.2);
  {
    RunFiles out("cov_build_parameters");
    cfg.simulation_file = data + "parameters.txt";
    cfg.model = 2;  // model 1 reads no covariance effects
    FArray<double, 3> genotype_effect(2, 1, 1);
    ASSERT_EQ(trait_sim_setup_option::read_simulation_parameters(cfg, 0, genotype_effect, simulation.par,
                                                                 simulation.simulation_covariance),
              0)
        << out.output();
  }
  std::map<std::tuple<std::string, std::string, int32_t, std::string, int32_t>, double> expected;
  for (const std::string& line : lines_of("covariances.txt")) {
    std::istringstream in(line);
    std::string pedigree, a, b;
    int32_t s = 0, t = 0;
    double v = 0.0;
    in >> pedigree >> a >> s >> b >> t >> v;
    expected[{pedigree, a, s, b, t}] = v;
  }
  std::size_t compared = 0;
  for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
    const std::string pedigree = sd.pedigree_summary(p).name.str();
    const int32_t first = sd.pedigree_start(p), n = sd.pedigree_twin_finish(p) - first + 1;
    Eigen::MatrixXd omega(2 * n, 2 * n);
    for (int32_t i = 0; i < n; ++i)
      for (int32_t s = 1; s <= 2; ++s)
        for (int32_t k = 0; k < n; ++k)
          for (int32_t t = 1; t <= 2; ++t) {
            const std::string a = sd.person(first + i).name.str(), b = sd.person(first + k).name.str();
            const double got = covariance(p, a, s, b, t);
            omega(2 * i + s - 1, 2 * k + t - 1) = got;
            EXPECT_NEAR(got, expected.at({pedigree, a, s, b, t}), 1e-12) << pedigree << " " << a << s << " " << b << t;
            ++compared;
          }
    EXPECT_EQ((omega - omega.transpose()).cwiseAbs().maxCoeff(), 0.0) << pedigree;
    EXPECT_GT(Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd>(omega).eigenvalues().minCoeff(), -1e-12) << pedigree;
  }
  EXPECT_EQ(compared, expected.size());
}

TEST_F(CovBuildTest, ClassCoefficientsOfOnePair) {
  struct Case {
    std::string name;
    ClassList classes;
    int32_t group_factor;
    std::string a, b;    // persons of FAM1
    double coefficient;  // the pair's coefficient in the class's vector
    double want;         // the covariance of trait 1 with trait 2
  };
  constexpr double v12 = 0.5;  // every class matrix: V(1, 2)
  const std::vector<Case> cases = {
      {"NoClasses", {}, 1, "kid1", "kid1", 0.0, 0.0},
      {"EnvironmentalSamePerson", {{"ENVIRONMENTAL", 2}}, 1, "kid1", "kid1", 0.0, v12},
      {"EnvironmentalTwoPersons", {{"ENVIRONMENTAL", 2}}, 1, "kid1", "dad", 0.0, 0.0},
      // dad and kid1 share household H2; kid2's is blank.
      {"HouseholdShared", {{"HOUSEHOLD", 2}}, 1, "dad", "kid1", 0.0, v12},
      {"HouseholdBlank", {{"HOUSEHOLD", 2}}, 1, "kid2", "kid2", 0.0, v12},
      {"HouseholdBlankTwoPersons", {{"HOUSEHOLD", 2}}, 1, "kid2", "dad", 0.0, 0.0},
      {"HouseholdWithoutGroupFactorTwoPersons", {{"HOUSEHOLD", 2}}, 0, "dad", "kid1", 0.0, 0.0},
      {"HouseholdWithoutGroupFactorSamePerson", {{"HOUSEHOLD", 2}}, 0, "dad", "dad", 0.0, v12},
      {"XAdditiveDiagonalTakesTheDosage", {{"X-ADDITIVE", 2}}, 1, "kid1", "kid1", 0.5, 0.6 * v12},
      {"XAdditiveTwoPersons", {{"X-ADDITIVE", 2}}, 1, "kid1", "dad", 0.5, 0.5 * v12},
      {"XQtlKeepsItsCoefficientOnTheDiagonal", {{"X-QTL", 2}}, 1, "kid1", "kid1", 0.5, 0.5 * v12},
      {"DominanceTakesItsCoefficient", {{"DOMINANCE", 2}}, 1, "kid1", "kid2", 0.25, 0.25 * v12},
  };
  const int32_t p = pedigree_index("FAM1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set_classes(c.classes, 0.2);
    cfg.group_factor_number = c.group_factor;
    for (int32_t j = 1; j <= cfg.covariance_classes; ++j) {
      simulation.simulation_covariance(j).matrix(1, 2) = simulation.simulation_covariance(j).matrix(2, 1) = v12;
      // HOUSEHOLD and ENVIRONMENTAL come after the classes with coefficient vectors, without one.
      if (sd.coefficient.allocated() && j <= sd.coefficient.ubound(2))
        sd.coefficient(p, j).values(pair_position(p, c.a, c.b)) = c.coefficient;
    }
    EXPECT_DOUBLE_EQ(covariance(p, c.a, 1, c.b, 2), c.want);
  }
}

TEST_F(CovBuildTest, InbredStrainAddsTheProductOfEveryPairOfStrains) {
  set_classes({{"INBRED-STRAIN", 4}}, 0.0);
  const int32_t p = pedigree_index("FAM2");
  FArray<double, 2>& m = simulation.simulation_covariance(1).matrix;
  // Trait 1 with strains 1, 2 are rows 1, 2; trait 2 with strains 1, 2 columns 3, 4.
  m(1, 3) = 2.0, m(1, 4) = 3.0, m(2, 3) = 5.0, m(2, 4) = 7.0;
  const int32_t a = person_index(p, "c3"), b = person_index(p, "g");
  FArray<double, 4>& g = strain_records.strain(p).sharing;
  g(1, 1, a, b) = 0.5, g(1, 2, a, b) = 0.25, g(2, 1, a, b) = 0.125, g(2, 2, a, b) = 1.0;
  EXPECT_DOUBLE_EQ(covariance(p, "c3", 1, "g", 2), 2.0 * 0.5 + 3.0 * 0.25 + 5.0 * 0.125 + 7.0 * 1.0);
}

}  // namespace
