// The kernel feature rows of a SNP set on hand-made studies: the inner products of the genotype
// classes per kernel, the square-root weights, untyped persons, missing genotypes, text genotypes
// and the columns the group does not use.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <string>
#include <vector>

#include "../support/study_builder.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "options/family_scan/group_dosage_option.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::testing_support;

namespace {

// One group of SNPs 1 and 2 in that chain order, with the given weights.
void make_group(int32_t kernel, double weight1, double weight2) {
  cfg.ibs_kernel = kernel;
  sd.snp_locus(1).weight = weight1;
  sd.snp_locus(2).weight = weight2;
  sd.snp_locus(1).next_in_group = 2;
  sd.snp_group.allocate(1);
  sd.snp_group(1).first_member = 1;
  sd.snp_group(1).size = 2;
}

// Persons 1..5: typed with codes hom1, het, hom2, missing (slots 1..4), then one untyped person.
void binary_group(int32_t kernel, double weight1, double weight2) {
  reset_constants();
  build_study({.persons = unrelated("MFMFM"), .snps = {"0123", "2103"}, .typed = "11110"});
  cfg.snp_binary_files = 1;
  make_group(kernel, weight1, weight2);
}

Eigen::MatrixXd features(int32_t extra_columns) {
  const int32_t c = group_dosage_option::kernel_columns(cfg.ibs_kernel);
  Eigen::MatrixXd g = Eigen::MatrixXd::Constant(cfg.people, 2 * c + extra_columns, 7.0);
  group_dosage_option::fetch_real_snpset_genotypes(1, g);
  return g;
}

TEST(GroupFeatures, InnerProductsOfTheGenotypeClassesPerKernel) {
  struct Case {
    int32_t kernel;
    int32_t columns;
    // Inner products hom1.hom1, hom1.het, hom1.hom2, het.het, het.hom2, hom2.hom2.
    std::vector<double> products;
  };
  const std::vector<Case> cases = {{1, 3, {1.0, 0.5, 0.0, 1.0, 0.5, 1.0}},
                                   {2, 2, {0.5, 0.5, 0.0, 1.0, 0.5, 0.5}},
                                   {3, 2, {1.0, 0.5, 0.0, 0.5, 0.5, 1.0}},
                                   {4, 2, {0.5, 0.0, -0.5, 0.5, 0.0, 0.5}}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.kernel);
    binary_group(k.kernel, 1.0, 1.0);
    ASSERT_EQ(group_dosage_option::kernel_columns(k.kernel), k.columns);
    const Eigen::MatrixXd g = features(3);
    // The first SNP's block: persons 1, 2, 3 are hom1, het, hom2; person 4 missing.
    const Eigen::MatrixXd block = g.leftCols(k.columns);
    const Eigen::MatrixXd gram = block.topRows(3) * block.topRows(3).transpose();
    const double products[] = {gram(0, 0), gram(0, 1), gram(0, 2), gram(1, 1), gram(1, 2), gram(2, 2)};
    for (int e = 0; e < 6; ++e) EXPECT_NEAR(products[e], k.products[static_cast<std::size_t>(e)], 1e-15) << e;
    EXPECT_EQ(block.row(3), block.row(1)) << "a missing genotype takes the heterozygote's row";
    // The second SNP's block is in chain order: codes hom2, het, hom1, missing.
    EXPECT_EQ(g.block(0, k.columns, 1, k.columns), block.row(2));
    EXPECT_EQ(g.block(2, k.columns, 1, k.columns), block.row(0));
    EXPECT_TRUE(g.row(4).isZero()) << "the untyped person";
    EXPECT_TRUE(g.rightCols(3).isZero()) << "columns beyond the group";
  }
}

TEST(GroupFeatures, BlocksScaledByTheRootOfTheWeight) {
  binary_group(1, 4.0, 0.0);
  const Eigen::MatrixXd g = features(0);
  const double s = 0.7071067811865476;
  EXPECT_EQ(g.block(0, 0, 3, 3),
            (Eigen::MatrixXd(3, 3) << -1.0, -1.0, 2 * s, -1.0, 1.0, 2 * s, 1.0, 1.0, 2 * s).finished());
  EXPECT_TRUE(g.rightCols(3).isZero()) << "weight 0 keeps its block, all zero";
}

TEST(GroupFeatures, TextGenotypesGiveTheBinaryRows) {
  for (int32_t kernel = 1; kernel <= 4; ++kernel) {
    SCOPED_TRACE(kernel);
    binary_group(kernel, 2.0, 1.0);
    const Eigen::MatrixXd binary = features(0);
    // The same persons as text genotypes of two SNP loci: hom1 1/1, het as the ordered 1|2 (second
    // allele negative), hom2 2/2, missing; the last person 2/1 (typed on text input).
    build_study({.loci = {{"S1", "A", {"1", "2"}, "", {0.5, 0.5}}, {"S2", "A", {"1", "2"}, "", {0.5, 0.5}}},
                 .persons = unrelated("MFMFM")});
    make_snps("AA");
    make_group(kernel, 2.0, 1.0);
    cfg.snp_binary_files = 0;
    sd.genotype.allocate(2, cfg.people, 2);
    sd.genotype.fill(0);
    const int first[2][5][2] = {{{1, 1}, {1, -2}, {2, 2}, {0, 0}, {2, 1}}, {{2, 2}, {2, 1}, {1, 1}, {0, 0}, {2, 1}}};
    for (int32_t locus = 1; locus <= 2; ++locus)
      for (int32_t i = 1; i <= 5; ++i)
        for (int32_t a = 1; a <= 2; ++a) sd.genotype(a, i, locus) = first[locus - 1][i - 1][a - 1];
    const Eigen::MatrixXd text = features(0);
    EXPECT_EQ(text.topRows(4), binary.topRows(4));
    EXPECT_EQ(text.row(4), binary.row(1)) << "a heterozygote";
  }
}

}  // namespace
