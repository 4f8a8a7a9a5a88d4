// The reference fits of tests/data/polygenic/polygenic_fit_reference.txt (written by
// tests/peers/polygenic_fit.R): per case the number of trait values, base R's maximum
// log-likelihood (with the term -(n/2) ln 2π) and its estimates and standard errors
// (b0 b_sex Va Ve [nu]).
#pragma once

#include <istream>
#include <string>
#include <vector>

#include "run_files.h"

namespace parlix::testing_support {

struct PolygenicFitReference {
  double n = 0.0;
  double loglik = 0.0;
  std::vector<double> estimates;
  std::vector<double> se;
};

inline PolygenicFitReference polygenic_fit_reference(const std::string& name) {
  PolygenicFitReference r;
  for_each_keyed_line(std::string(PARLIX_TEST_DATA) + "/polygenic/polygenic_fit_reference.txt",
                      [&](const std::string& c, std::istream& in) {
                        if (c != name) return;
                        std::string what;
                        in >> what;
                        std::vector<double> v;
                        for (double x; in >> x;) v.push_back(x);
                        if (what == "n") r.n = v.at(0);
                        if (what == "loglik") r.loglik = v.at(0);
                        if (what == "estimates") r.estimates = v;
                        if (what == "se") r.se = v;
                      });
  return r;
}

}  // namespace parlix::testing_support
