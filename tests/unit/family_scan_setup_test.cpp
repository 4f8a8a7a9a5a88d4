// The per-pedigree set-up of the pedigree GWAS score tests on a hand-made study: a family of four
// (father, mother, two children, the second child not typed at the SNPs) and a pedigree whose
// only person has no trait value, one trait on a grand mean, classes ADDITIVE and ENVIRONMENTAL.
// The tableau is compared with V = Va 2Φ + Ve I written out by hand (2Φ: 1 on the diagonal, 1/2
// for parent and child and for sibs, 0 for the spouses), in the trait's scale s (the square root
// of the mean of V's diagonal, 1 without variance): with V_s = V / s^2 and r_s = r / s, -V_s^-1,
// the border V_s^-1 r_s, the corner -r'V^-1 r, and the inverse of the summed mean information
// 1'V_s^-1 1 (under the t model times (n + nu)/(n + nu + 2)).
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "host/core/configuration_record.h"
#include "scoring_fixture.h"
#include "engines/parameter_vector.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "options/family_scan/family_scan_prep_option.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

namespace parlix {
namespace {

using namespace testing_support;

const std::map<std::string, double> trait_of = {{"dad", 11.0}, {"mom", 9.5}, {"kid1", 12.25}};

void build_family() {
  fresh_configuration();
  build_study({.variables = variables(1),
               .persons = {{"F", "dad", "0", "0", "M", "", {}, {11.0}},
                           {"F", "mom", "0", "0", "F", "", {}, {9.5}},
                           {"F", "kid1", "dad", "mom", "M", "", {}, {12.25}},
                           {"F", "kid2", "dad", "mom", "F", "", {}, {14.0}},
                           {"E", "alone", "0", "0", "F", "", {}, {}}},
               .stage = Stage::Structured,
               .traits = {{.variable = 1}}});
  for (int32_t i = 1; i <= cfg.people; ++i) sd.person(i).typed_at_snps = sd.person(i).name.str() == "kid2" ? 0 : 1;
  set_covariance_classes({{"ADDITIVE", 1}, {"ENVIRONMENTAL", 1}});
}

double twice_kinship(const std::string& a, const std::string& b) {
  if (a == b) return 1.0;
  if ((a == "dad" && b == "mom") || (a == "mom" && b == "dad")) return 0.0;
  return 0.5;
}

struct Case {
  const char* what;
  double mean, additive, environmental;
  double nu = 0.0;  // > 0: the multivariate t model with these degrees of freedom
};

TEST(FamilyScanSetup, TableauAndMeanInformationMatchTheHandCovariances) {
  for (const Case& c : {Case{"both classes", 10.0, 2.0, 3.0}, Case{"no variance: every pivot floored", 10.5, 0.0, 0.0},
                        Case{"t model, information times (n + nu)/(n + nu + 2)", 10.0, 2.0, 3.0, 4.0}}) {
    SCOPED_TRACE(c.what);
    build_family();
    scoring_engine::ParameterVector null;
    if (c.nu > 0.0) {
      cfg.multivariate_normal = 0;
      null = set_par({c.mean, c.additive, c.environmental, c.nu});
    } else {
      null = set_par({c.mean, c.additive, c.environmental});
    }
    FArray<double, 2> inverse(1, 1);
    std::vector<double> trait_scale;
    int32_t error = 0;
    family_scan_prep_option::FrameObservations observations;
    family_scan_prep_option::snp_ped_gwas_setup(null.par, scoring_engine::make_scoring_model(cfg), FArray<double, 2>(),
                                                inverse, trait_scale, observations, error);
    ASSERT_EQ(error, 0);

    const pedigree_summary_type& family = sd.pedigree_summary(1);
    ASSERT_EQ(family.observations, 3);
    EXPECT_EQ(sd.pedigree_summary(2).observations, 0);
    std::vector<std::string> name;
    for (int32_t k = sd.pedigree_start(1); k <= sd.pedigree_twin_finish(1); ++k) {
      const int32_t i = std::abs(sd.perm_proband(k));
      EXPECT_EQ(family.trait_missing(1, k), sd.person(i).name.str() == "kid2");
      if (!family.trait_missing(1, k)) name.push_back(sd.person(i).name.str());
    }
    ASSERT_EQ(name.size(), 3u);
    Eigen::Matrix3d v;
    Eigen::Vector3d r;
    for (int a = 0; a < 3; ++a) {
      r(a) = trait_of.at(name[static_cast<std::size_t>(a)]) - c.mean;
      for (int b = 0; b < 3; ++b)
        v(a, b) = c.additive * twice_kinship(name[static_cast<std::size_t>(a)], name[static_cast<std::size_t>(b)]) +
                  (a == b ? c.environmental : 0.0);
    }
    const double variance = c.additive + c.environmental;
    const double scale = variance > 0.0 ? std::sqrt(variance) : 1.0;
    ASSERT_EQ(trait_scale.size(), 1u);
    EXPECT_NEAR(trait_scale[0], scale, 1e-15 * scale);
    v /= scale * scale;
    r /= scale;
    if (variance == 0.0) v = 1e-8 * Eigen::Matrix3d::Identity();
    const Eigen::Matrix3d v_inverse = v.inverse();
    const Eigen::Vector3d a = v_inverse * r;
    const double size = v_inverse.cwiseAbs().maxCoeff();
    const FArray<double, 2>& s = family.swept_tableau;
    for (int32_t y = 1; y <= 3; ++y) {
      EXPECT_EQ(family.mean_derivative(1, y), 1.0);
      EXPECT_NEAR(s(y, 4), a(y - 1), 1e-10 * size * (1.0 + r.cwiseAbs().maxCoeff()));
      for (int32_t z = 1; z <= 3; ++z) EXPECT_NEAR(s(y, z), -v_inverse(y - 1, z - 1), 1e-10 * size);
    }
    EXPECT_NEAR(s(4, 4), -r.dot(a), 1e-10 * std::abs(r.dot(a)));
    const double information = v_inverse.sum() * (c.nu > 0.0 ? (3.0 + c.nu) / (3.0 + c.nu + 2.0) : 1.0);
    EXPECT_NEAR(inverse(1, 1), 1.0 / information, 1e-10 / information);
  }
}

}  // namespace
}  // namespace parlix
