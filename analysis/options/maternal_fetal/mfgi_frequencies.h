// The allele frequencies of the tested locus (the first model locus) in the maternal-fetal
// incompatibility likelihood. Frequencies that the definition file gives are taken as given: they
// describe the population. Frequencies it does not give (gene counting filled them in from the
// study's families, whose affected children and their mothers are not a sample of the population
// under the alternative) are estimated jointly with the elements, inside the same conditional
// likelihood, so that ascertainment does not bias them.
//
// An allele whose frequency is 0 in every population (given so, or counted so because no typed
// person carries it) is absent: nobody carries it, its frequency stays 0, and the genotypes with it
// are left out of the pedigrees with every genotype unknown, so that no cell that needs it counts
// as reachable.
//
// The values of an evaluation (the context's par, a point of the fit) hold the 7 weights of
// mfg_par in entries 1..7; entries 8.. hold, for each estimated population in turn, one log ratio
// per allele of the locus, theta(a) = log(p(a) / p(r)) against the first allele r that is not
// absent (theta(r) = 0, and minus infinity for an absent allele). The log ratios of the other
// present alleles are the parameters of the frequencies.
#pragma once

#include <Eigen/Core>

#include <cstdint>
#include <string>
#include <vector>

#include "engines/peeling_engine.h"
#include "host/core/farray.h"
#include "host/core/structures.h"

namespace parlix::maternal_fetal {

// The first entry of the values that holds a log ratio.
inline constexpr int32_t first_log_ratio = 8;

// The populations (1..populations) whose frequencies of the tested locus are estimated: those the
// definition file leaves unknown.
std::vector<int32_t> estimated_populations();

// Whether the locus's frequency of the allele is 0 in every population; whether allele a of the
// tested locus is absent (so).
bool zero_in_every_population(const locus_type& locus, int32_t allele);
bool absent_allele(int32_t allele);

// The number of entries of the log ratios: the locus's alleles for each estimated population.
int32_t log_ratio_entries();

// The entries of the values that are parameters of the frequencies: the log ratios of the present
// alleles after the first, population by population.
std::vector<int32_t> frequency_parameters();

// The entries from first_log_ratio on set from the locus's frequencies (the gene-counted ones),
// each present allele's at least 1e-8.
void set_starting_log_ratios(FArray<double, 1>& values);

// The frequency of the allele in the population as the definition file gives it, divided by the
// sum of the population's frequencies: frequencies that add up to nearly 1 (or, with a warning of
// the reader, to something else) are used as their normalised values, so that the likelihood of a
// pedigree with every genotype unknown is 1 at every weight 1, as the null's evaluation takes it.
double given_frequency(const locus_type& locus, int32_t allele, int32_t population);

// The founder prior of the genetic model: at the tested locus (model locus 1, when it opens the
// span) the Hardy-Weinberg product of the person's population's frequencies, taken from the log
// ratios of the context's values when it holds them and the population is estimated, else the
// locus's given frequencies normalised (given_frequency); at the later loci of the span the host's prior.
double founder_prior(const peeling_engine::ModelContext& context, const int32_t* genotype, int32_t last,
                     int32_t person, int32_t first);

// What the report says of an estimated frequency.
enum class FrequencyState {
  estimated,     // with its standard error
  absent,        // 0: nobody carries the allele
  held,          // at its start: the data do not inform it
  ridge,         // where the search stopped as it ran off along a ridge (to 0 or 1 for some allele)
                 // with elements that run off too
  bound,         // the likelihood is highest as the frequency runs to its bound (0 or 1) by itself:
                 // a maximum at the bound, where the search stopped or at the bound itself
  valley,        // one point of a valley of maxima
  not_converged  // where a search that did not converge stopped
};

// One estimated frequency with its standard error (delta method from the covariance of the log
// ratios; 0 unless estimated).
struct FrequencyEstimate {
  int32_t population = 1;
  int32_t allele = 1;
  double estimate = 0.0;
  double standard_error = 0.0;
  FrequencyState state = FrequencyState::estimated;
};

// The frequencies of every allele of every estimated population at `values`, with the covariance
// of the log-ratio entries (log_ratio_entries() square, from first_log_ratio; 0 where an entry was
// held). `state` gives, by entry (index entry - first_log_ratio), the state of a parameter's
// estimate; a population takes the first state other than estimated among its parameters, and
// its absent alleles are absent.
std::vector<FrequencyEstimate> frequency_estimates(const FArray<double, 1>& values, const Eigen::MatrixXd& covariance,
                                                   const std::vector<FrequencyState>& state);

// The log of each allele's frequency in each estimated population at `values`, by log-ratio entry
// (index entry - first_log_ratio); minus infinity for an absent allele. Exact where the frequency
// is too small for a double.
std::vector<double> log_frequencies(const FArray<double, 1>& values);

// "THE FREQUENCY OF G FALLS TO 0", "THE FREQUENCIES OF A AND C FALL TO 0": the alleles of the
// log-ratio entries `entries`, population by population, with the population's name when there
// are several; empty when there is none.
std::string falling_frequencies(const std::vector<int32_t>& entries);

}  // namespace parlix::maternal_fetal
