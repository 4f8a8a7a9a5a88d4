// The records of the new pedigree file of the trait simulation (unit 63, opened by the host): every
// pedigree with its persons in their order, each person's line as the pedigree file had it but
// with the simulated trait values in the traits' variable columns (blank where a value stays
// missing) and, with a major locus, the simulated genotype in its column, written with the first
// allele separator between the allele names. Under binary SNP data some of whose persons are not
// typed, the typed persons are marked as in every new pedigree file and numbered in new_order,
// which the writer of the new SNP files reads afterwards.
#pragma once

#include <cstdint>

#include "host/core/farray.h"
#include "host/core/fixed_text.h"
#include "host/core/pedigree_view.h"
#include "support/subpedigree_writer.h"

namespace parlix::simulate_traits_option {

// A simulated value as the new pedigree file holds it: "(ES15.8)" without blanks
// (1.23456789E+01), or "(ES16.8E3)" when the exponent has three digits (-6.24598083E+153), so
// that every value keeps its exponent letter. False when the value cannot be written.
[[nodiscard]] bool simulated_value_text(double value, FixedText<16>& text);

class SimulatedRecords {
 public:
  // Writes the format lines of the new pedigree file and starts the numbering of new_order.
  SimulatedRecords();

  // Writes `pedigree` with values(t, i - first_person + 1) as trait t of person i. False after the
  // message when a value cannot be written as text.
  [[nodiscard]] bool write_pedigree(const PedigreeView& pedigree, const FArray<double, 2>& values, int32_t major_locus);

  // Records the number of persons numbered in new_order.
  void close() const;

 private:
  analysis_support::SubpedigreeRecords records_;
  int32_t counter_ = 0;
};

}  // namespace parlix::simulate_traits_option
