// The summary-file tables of the maternal-fetal incompatibility analysis.
#pragma once

#include <cstdint>
#include <vector>

#include "host/core/farray.h"
#include "options/maternal_fetal/mfgi_cells.h"
#include "options/maternal_fetal/mfgi_frequencies.h"

namespace parlix::maternal_fetal {

// The fit of the elements and the test of the estimated ones.
struct Estimates {
  Fixed1<double, 7> value{};            // every element used: estimate, or the value it was held at
  Fixed1<double, 7> standard_error{};   // of the estimated elements
  std::vector<ElementRole> role;        // 1..elements (entry 0 unused)
  int32_t iterations = 0;
  double loglikelihood = 0.0;           // maximised
  double null_loglikelihood = 0.0;      // with the estimated elements at 0
  int32_t degrees_of_freedom = 0;       // the estimated elements
  double statistic = 0.0;               // 2 (loglikelihood - null_loglikelihood), at least 0
  double pvalue = 1.0;                  // chi-square tail of the statistic
  std::vector<FrequencyEstimate> frequencies;  // of the tested locus, when estimated with the elements
};

// The title of the analysis: the model and the tested locus (the first model locus).
void write_title();

// The pairs per cell of the model's table: each cell's mother and child genotypes, the element
// that weights it (or 1) and the number of pairs that can fall there.
void write_pair_counts(const PairCounts& counts);

// The estimates of the log relative risks with their standard errors, the relative risks with
// their 95% intervals, the elements held and why; the allele frequencies of the tested locus
// (estimated with their standard errors, or taken as the definition file gives them); the
// maximised log-likelihood and the likelihood-ratio test of the estimated elements = 0.
void write_estimates(const Estimates& estimates);

}  // namespace parlix::maternal_fetal
