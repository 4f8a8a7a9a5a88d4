// The allele frequencies of the tested locus (the first model locus) in the maternal-fetal
// incompatibility likelihood. Frequencies that the definition file gives are taken as given: they
// describe the population. Frequencies it does not give (gene counting filled them in from the
// study's families, whose affected children and their mothers are not a sample of the population
// under the alternative) are estimated jointly with the elements, inside the same conditional
// likelihood, so that ascertainment does not bias them.
//
// The values of an evaluation (the context's par) hold the 7 weights of mfg_par in entries 1..7;
// entries 8.. hold, for each estimated population in turn, the log ratios
// theta(a) = log(p(a) / p(1)), a = 2..A, of the locus's A alleles (theta(1) = 0).
#pragma once

#include <cstdint>
#include <vector>

#include "engines/peeling_engine.h"
#include "host/core/farray.h"
#include "model/optimize.h"

namespace parlix::maternal_fetal {

// The first entry of the values that holds a log ratio.
inline constexpr int32_t first_log_ratio = 8;

// The populations (1..populations) whose frequencies of the tested locus are estimated: those the
// definition file leaves unknown.
std::vector<int32_t> estimated_populations();

// The number of log ratios: (A - 1) for each estimated population.
int32_t log_ratios();

// Entries first_log_ratio.. of `values` set from the locus's frequencies (the gene-counted
// ones), each frequency at least 1e-8.
void set_starting_log_ratios(FArray<double, 1>& values);

// The founder prior of the genetic model: at the tested locus (model locus 1, when it opens the
// span) the Hardy-Weinberg product of the person's population's frequencies, taken from the log
// ratios of the context's values when it holds them and the population is estimated, else from
// the locus; at the later loci of the span the host's prior.
double founder_prior(const peeling_engine::ModelContext& context, const int32_t* genotype, int32_t last,
                     int32_t person, int32_t first);

// One estimated frequency with its standard error (delta method from the covariance of the log
// ratios).
struct FrequencyEstimate {
  int32_t population = 1;
  int32_t allele = 1;
  double estimate = 0.0;
  double standard_error = 0.0;
};

// The frequencies of every allele of every estimated population from a fit whose parameters
// `offset` + 1 .. offset + log_ratios() are the log ratios.
std::vector<FrequencyEstimate> frequency_estimates(const optimize::PeelingFit& fit, int32_t offset);

}  // namespace parlix::maternal_fetal
