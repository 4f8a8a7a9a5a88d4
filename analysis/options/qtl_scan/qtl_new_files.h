// The imputed allele counts of the QTL association scan as new quantitative variables: one per
// allele of every tested locus, named short_name:allele, held in the person records and written
// once after the scan into the new pedigree file (unit 63) and the new definition file (unit 61).
#pragma once

#include <cstdint>

#include "host/core/farray.h"
#include "host/core/fixed_text.h"

namespace parlix::qtl_scan_option {

class NewVariables {
 public:
  // Writes the format lines of the new pedigree file, names the variables of the loci
  // loci(1..n) and gives every person the new entries: values absent, texts blank.
  void start(const FArray<int32_t, 1>& loci, int32_t n);

  // Stores the counts of tested locus m (sd.expected_alleles, `levels` rows) in its variables and
  // writes their numbers to the output file. False after the conversion error's message.
  [[nodiscard]] bool store(int32_t m, const FixedText<16>& locus_name, int32_t levels);

  // Writes the pedigree records and person lines, then the definition file with the new
  // variables, closes both units and counts the new variables in `variables`.
  void finish();

  // The name of the k-th new variable.
  const FixedText<16>& name(int32_t k) const { return names_(k); }
  int32_t count() const { return count_; }

 private:
  int32_t old_variables_ = 0;
  int32_t count_ = 0;
  FArray<int32_t, 1> first_;  // first_(m): the new variables of locus m start after old + first_(m)
  FArray<FixedText<16>, 1> names_;
};

}  // namespace parlix::qtl_scan_option
