// phaseprob's rescaling: four ordered-genotype probabilities per person become the probabilities
// of the first and second allele at each of the two positions, shrunk toward 0.5 by a confidence
// factor and, on request, turned into natural logarithms. Single-precision arithmetic throughout.
#pragma once

#include <istream>
#include <ostream>

#include "common/tool_text.h"

namespace parlix::phaseprob {

using tool_common::Fault;

struct Settings {
  long long persons = 0;    // persons per line, 0 or more
  bool to_log = false;      // write natural logarithms
  float confidence = 0.0f;  // 1 keeps the sums, 0 gives 0.5
};

// 0.5 + (x - 0.5) x confidence, computed in double precision and rounded to single precision.
float rescale(float x, float confidence);

// log_epsilon when x is below 0.001, else the natural logarithm of x.
float convert(float x);

// Reads every line of `in`: a leading item that is skipped, then x0, x1, x2, x3 for each person
// (the ordered genotypes first/first, first/second, second/first, second/second). Writes one line
// per input line: per person rescale(x0 + x1), rescale(x2 + x3), rescale(x0 + x2),
// rescale(x1 + x3) (each through `convert` with `to_log`), all tab-separated. A line with fewer
// than 1 + 4 x persons items, an item that is not a number, a value that is no probability (outside
// 0 to 1, nan), or a person whose four values sum to more than 1 (1.02, for values rounded to two
// decimals) stops the run with a fault naming the line; items beyond those are not read.
[[nodiscard]] Fault rescale_lines(std::istream& in, std::ostream& out, const Settings& settings);

}  // namespace parlix::phaseprob
