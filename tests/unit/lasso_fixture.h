// Fixtures of the lasso tests: a trait whose predictors are the grand mean and SNPs, the records
// that the SNP association option fills for the lasso, and the glmnet reference fits.
#pragma once

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../support/run_files.h"
#include "../support/study_builder.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/farray.h"
#include "host/core/structures.h"

// These helpers set up the configuration record themselves.
#define cfg configuration_record

namespace lasso_fixture {

using namespace parlix;

// The lasso records of a trait with `named` named predictors and `snps` SNPs: the grand mean
// (predictor 1: group 1 of weight 0, weight 0, retained) and named - 1 further ones (each its own
// group, weights 1); SNP s is predictor named + s, in its own SNP group s, with weights 1.
inline void set_up_lasso_records(int32_t named, int32_t snps) {
  cfg.snp_groups = snps;
  cfg.non_snp_groups = named;
  sd.non_snp_predictor.allocate(named);
  sd.non_snp_group.allocate(named);
  for (int32_t j = 1; j <= named; ++j) {
    sd.non_snp_predictor(j).group = j;
    sd.non_snp_group(j).size = 1;
    sd.non_snp_group(j).first_member = j;
  }
  sd.non_snp_predictor(1).weight = 0.0;
  sd.non_snp_predictor(1).retained = 1;
  sd.non_snp_group(1).weight = 0.0;
  sd.non_snp_group(1).retained = 1;
  cfg.retained_non_snp_predictors = 1;
  cfg.retained_non_snp_predictor.allocate(named);
  cfg.retained_non_snp_predictor(1) = 1;
  cfg.largest_retained_group_size = 1;
  sd.snp_group.allocate(snps);
  for (int32_t s = 1; s <= snps; ++s) {
    sd.snp_locus(s).group = s;
    sd.snp_group(s).size = 1;
    sd.snp_group(s).first_member = s;
  }
}

// A fresh configuration (the output file stays open, verbose 0) and a study of n persons, all
// typed at `snps` SNPs, with trait 1 of `named` named predictors (the grand mean first) and its
// lasso records. model 1 = linear.
inline void set_up(int32_t n, int32_t named, int32_t snps, int32_t model) {
  testing_support::fresh_configuration();
  cfg.model = model;
  std::vector<testing_support::Predictor> predictors(static_cast<std::size_t>(named));
  predictors[0].name = "GRAND";
  testing_support::build_study({.persons = testing_support::unrelated(testing_support::alternating_sexes(n)),
                                .traits = {{0, predictors}},
                                .snp_types = std::string(static_cast<std::size_t>(snps), 'A')});
  set_up_lasso_records(named, snps);
}

// Puts SNPs first..last into one SNP group (the group of `first`), chained in order; the other
// groups keep their numbers and become empty.
inline void group_snps(int32_t first, int32_t last) {
  const int32_t g = sd.snp_locus(first).group;
  sd.snp_group(g).size = last - first + 1;
  sd.snp_group(g).first_member = first;
  for (int32_t s = first; s <= last; ++s) {
    sd.snp_locus(s).group = g;
    sd.snp_locus(s).next_in_group = s < last ? s + 1 : 0;
    if (s != first) {
      sd.snp_group(s).size = 0;
      sd.snp_group(s).first_member = 0;
    }
  }
}

template <typename T>
FArray<T, 1> filled(int64_t n, T value) {
  FArray<T, 1> a(n);
  for (int64_t i = 1; i <= n; ++i) a(i) = value;
  return a;
}

// The glmnet reference of tests/peers/lasso_glmnet.R.
struct GlmnetFit {
  std::string family;
  bool weighted = false;
  int32_t excluded = 0;
  double lambda = 0.0;
  double intercept = 0.0;
  std::vector<double> beta;
};

struct GlmnetReference {
  int32_t n = 0;
  int32_t p = 0;
  std::vector<double> y_linear, y_case;
  std::vector<std::vector<double>> x;  // x[i][s], persons by SNPs
  std::vector<double> weights;
  std::map<std::string, double> lambda_max;
  std::vector<GlmnetFit> fits;
};

inline const GlmnetReference& glmnet_reference() {
  static const GlmnetReference ref = [] {
    GlmnetReference r;
    const std::string path = std::string(PARLIX_TEST_DATA) + "/lasso/glmnet_reference.tsv";
    parlix::testing_support::for_each_keyed_line(path, [&r](const std::string& key, std::istringstream& s) {
      auto numbers = [&s] {
        std::vector<double> v;
        double d;
        while (s >> d) v.push_back(d);
        return v;
      };
      if (key == "design") {
        s >> r.n >> r.p;
      } else if (key == "row") {
        auto v = numbers();
        r.y_linear.push_back(v[0]);
        r.y_case.push_back(v[1]);
        r.x.emplace_back(v.begin() + 2, v.end());
      } else if (key == "weights") {
        r.weights = numbers();
      } else if (key == "lambda_max") {
        std::string family;
        double value;
        s >> family >> value;
        r.lambda_max[family] = value;
      } else if (key == "fit") {
        GlmnetFit f;
        std::string weights;
        s >> f.family >> weights >> f.excluded >> f.lambda >> f.intercept;
        f.weighted = weights == "weighted";
        f.beta = numbers();
        r.fits.push_back(f);
      }
    });
    return r;
  }();
  return ref;
}

// The reference study as a lasso fixture: grand mean plus the reference SNPs, x with the grand
// mean column first, y the linear or case response.
inline void set_up_reference(bool linear, FArray<double, 2>& x, FArray<double, 1>& y) {
  const auto& r = glmnet_reference();
  set_up(r.n, 1, r.p, linear ? 1 : 2);
  x.allocate(r.n, r.p + 1);
  y.allocate(r.n);
  for (int32_t i = 1; i <= r.n; ++i) {
    x(i, 1) = 1.0;
    for (int32_t s = 1; s <= r.p; ++s) x(i, s + 1) = r.x[i - 1][s - 1];
    y(i) = linear ? r.y_linear[i - 1] : r.y_case[i - 1];
  }
}

}  // namespace lasso_fixture
