// The fixture designs and R results of tests/data/regression/r_reference.tsv, written by
// tests/peers/regression_reference.R.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host/core/farray.h"

namespace regression_reference {

// A vector from its values, 1-based.
inline parlix::FArray<double, 1> vec(std::initializer_list<double> v) {
  parlix::FArray<double, 1> a(static_cast<int64_t>(v.size()));
  int64_t i = 0;
  for (double e : v) a(++i) = e;
  return a;
}

// A design from its rows.
inline parlix::FArray<double, 2> rows(std::initializer_list<std::initializer_list<double>> r) {
  // The first row sets the number of columns, so r needs at least one row and each later row must
  // have that same length.
  parlix::FArray<double, 2> m(static_cast<int64_t>(r.size()), static_cast<int64_t>(r.begin()->size()));
  int64_t i = 0;
  for (const auto& row : r) {
    ++i;
    int64_t j = 0;
    for (double v : row) m(i, ++j) = v;
  }
  return m;
}


struct Design {
  parlix::FArray<double, 2> x;
  parlix::FArray<double, 1> y;
};

struct Reference {
  std::map<std::string, Design> designs;
  std::map<std::pair<std::string, std::string>, std::vector<double>> results;  // (key, design)

  // A missing pair records a test failure without stopping the test and yields an empty vector,
  // static so that the returned reference outlives the call. A missing design is handled
  // differently: designs.at throws.
  const std::vector<double>& result(const std::string& key, const std::string& design) const {
    static const std::vector<double> none;
    const auto it = results.find({key, design});
    if (it == results.end()) {
      ADD_FAILURE() << "no " << key << " for " << design;
      return none;
    }
    return it->second;
  }
  // Column j of a design as a vector.
  parlix::FArray<double, 1> column(const std::string& design, int64_t j) const {
    const Design& d = designs.at(design);
    parlix::FArray<double, 1> c(d.x.size(1));
    for (int64_t i = 1; i <= d.x.size(1); ++i) c(i) = d.x(i, j);
    return c;
  }
};

// A covariate written from another origin or in other units: column k of a design as
// (x + shift) * scale.
struct Writing {
  double shift, scale;
};

// Works on a copy, so x keeps its values for the next writing. The shift comes before the scale: 3
// under {1, 10} becomes 40, not 31.
inline parlix::FArray<double, 2> rewritten(const parlix::FArray<double, 2>& x, int64_t k, Writing w) {
  parlix::FArray<double, 2> moved = x;
  for (int64_t i = 1; i <= x.size(1); ++i) moved(i, k) = (x(i, k) + w.shift) * w.scale;
  return moved;
}

inline std::string label(const std::string& what, Writing w) {
  return what + ", (x + " + std::to_string(w.shift) + ") * " + std::to_string(w.scale);
}

// The log-odds of the cases among the responses.
inline double log_odds(const parlix::FArray<double, 1>& y) {
  // With responses coded 0 and 1 the sum is the number of cases: 3 cases among 5 give log(3 / 2).
  // No cases give minus infinity, and no controls plus infinity.
  double cases = 0.0;
  for (double v : y) cases += v;
  return std::log(cases / (static_cast<double>(y.size()) - cases));
}

// The table is parsed on the first call and shared, read-only, by later ones.
inline const Reference& reference() {
  static const Reference r = [] {
    Reference ref;
    std::ifstream in(std::string(PARLIX_TEST_DATA) + "/regression/r_reference.tsv");
    // An unreadable file does not stop the parse: the maps stay empty, and the designs.at calls
    // that follow throw.
    EXPECT_TRUE(in.good());
    std::string line;
    // Rows stored so far for each design, so rows of different designs may be interleaved.
    std::map<std::string, int64_t> filled;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream fields(line);
      std::string key, name, field;
      std::getline(fields, key, '\t');
      std::getline(fields, name, '\t');
      std::vector<double> values;
      while (std::getline(fields, field, '\t')) values.push_back(std::stod(field));
      if (key == "design") {
        Design& d = ref.designs[name];
        d.x.allocate(static_cast<int64_t>(values[0]), static_cast<int64_t>(values[1]));
        d.y.allocate(static_cast<int64_t>(values[0]));
      } else if (key == "row") {
        // A design's size line must precede its rows, since it allocates the arrays they fill; at
        // throws otherwise.
        Design& d = ref.designs.at(name);
        const int64_t j = ++filled[name];
        d.y(j) = values[0];
        // values[0] is the response, so values[k] is already the 1-based column k: fields 5, 1,
        // 0.2 give y = 5, x(j, 1) = 1 and x(j, 2) = 0.2.
        for (int64_t k = 1; k <= d.x.size(2); ++k) d.x(j, k) = values[static_cast<std::size_t>(k)];
      } else {
        ref.results[{key, name}] = values;
      }
    }
    return ref;
  }();
  return r;
}

}  // namespace regression_reference
