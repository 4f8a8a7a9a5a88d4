// The error messages of the trait-simulation parameter file reader. Each is written with "(/(A))"
// to the terminal when verbose is set and to the output file; none ends with the termination
// line, since the caller decides what a failed read means for the run.
#pragma once

#include <cstdint>
#include <string_view>

namespace parlix::trait_sim_setup_option {

enum class SimulationMessage {
  Open,                       // the file cannot be opened
  FirstLineEmpty,             // no first line, or its count is blank or the missing-value text
  FirstLineUnreadable,        // the first line cannot be read
  MeanCountMissing,           // the mean-effect count is the missing-value text once its blanks are gone
  MeanCountNotInteger,        // subject: count
  MeanCountNotPositive,       // subject: count
  MeanLineUnreadable,         // a mean-effect line is missing or cannot be read
  MeanTraitUnknown,           // subject: trait
  MeanValueNotReal,           // subjects: trait, predictor, value
  MeanPredictorUnknown,       // subjects: trait, predictor
  GenotypeCountUnreadable,    // the genotype-effect count line cannot be read
  GenotypeCountNotInteger,    // subject: count
  GenotypeWithoutMajorLocus,  // subject: count
  GenotypeLineUnreadable,     // a genotype-effect line is missing or cannot be read
  GenotypeTraitUnknown,       // subject: trait
  AlleleNotInteger,           // subjects: trait, allele
  AlleleNotPositive,          // subjects: trait, allele
  AlleleAboveCount,           // subjects: trait, allele; the major locus name and the allele count
  GenotypeValueNotReal,       // subjects: trait, value
  CovarianceCountUnreadable,  // the covariance-effect count line cannot be read
  CovarianceCountNotInteger,  // subject: count
  CovarianceLineUnreadable,   // a covariance-effect line is missing or cannot be read
  CovarianceTraitUnknown,     // subjects: component, trait
  ComponentUnknown,           // subject: component
  StrainUnknown,              // subject: strain
  CovarianceValueNotReal,     // subjects: component, value
};

// The fields a message quotes, as read (blanks removed); trailing blanks are dropped when written.
struct SimulationFields {
  std::string_view count;
  std::string_view trait;
  std::string_view predictor;
  std::string_view value;
  std::string_view allele;
  std::string_view component;
  std::string_view strain;
};

// Writes message `id` about the parameter file `file`. `alleles` is the allele count of the major
// locus, quoted by AlleleAboveCount in four columns after the locus name `major_locus_name`.
void write_simulation_message(SimulationMessage id, std::string_view file, const SimulationFields& fields = {},
                              std::string_view major_locus_name = {}, int32_t alleles = 0);

}  // namespace parlix::trait_sim_setup_option
