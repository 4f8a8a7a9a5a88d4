// The summary-file tables of the maternal-fetal incompatibility analysis.
#pragma once

#include <cstdint>
#include <vector>

#include "host/core/farray.h"
#include "options/maternal_fetal/mfgi_bounds.h"
#include "options/maternal_fetal/mfgi_cells.h"
#include "options/maternal_fetal/mfgi_frequencies.h"

namespace parlix::maternal_fetal {

// The fit of the elements and the test of the tested ones (estimated, or without a finite or a
// unique estimate).
struct Estimates {
  Point value{};                    // every entry used: estimate, where the search stopped, or held value
  Weights standard_error{};         // of the elements with a finite estimate
  std::vector<ElementRole> role;    // 1..elements (entry 0 unused)
  std::vector<ElementShape> shape;  // of the fitted entries, by entry of the point
  int32_t iterations = 0;
  bool converged = true;            // else the values are where the search stopped
  double loglikelihood = 0.0;       // maximised, or where the search stopped
  double null_loglikelihood = 0.0;  // with the tested elements at 0
  bool null_converged = true;       // the fit of the frequencies with the tested elements at 0
  int32_t degrees_of_freedom = 0;   // the tested elements
  double statistic = 0.0;           // 2 (loglikelihood - null_loglikelihood), at least 0
  double pvalue = 1.0;              // chi-square tail of the statistic
  std::vector<FrequencyEstimate> frequencies;  // of the tested locus, when estimated with the elements
};

// The title of the analysis: the model and the tested locus (the first model locus).
void write_title();

// The pairs per cell of the model's table: each cell's mother and child genotypes, the element
// that weights it (or 1) and the number of pairs (counted once per copy of their pedigree) that
// can fall there as typed and that are at risk there.
void write_pair_counts(const PairCounts& counts);

// The estimates of the log relative risks with their standard errors, the relative risks with
// their 95% intervals, the elements held and why, the elements without a finite estimate and the
// direction in which the likelihood rises (with the elements and the allele frequencies that move
// with them), those without a unique one; the allele frequencies of the tested locus, population
// by population (estimated with their standard errors or why they have none: at a bound, held, on
// a ridge or in a valley, or where a search that did not converge stopped; or taken as the
// definition file gives them); the maximised log-likelihood and the likelihood-ratio test of the
// tested elements = 0. A search that did not converge shows where it stopped, without standard
// errors; its statistic, like one from a search that stopped on a ridge, is labelled a lower bound
// (and the p-value an upper one). With nothing tested, why: a tested locus that does not vary (one
// allele of frequency above 0), data that inform no element, or no element estimated.
void write_estimates(const Estimates& estimates);

// A warning in the output file for each element without a finite or a unique estimate, and for
// each element the data do not inform.
void warn_without_estimates(const Estimates& estimates);

}  // namespace parlix::maternal_fetal
