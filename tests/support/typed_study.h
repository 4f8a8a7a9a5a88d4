// Study fixtures shared by tests and benchmarks: persons all typed at the SNPs, and the
// grand-mean trait. They need nothing but the library (no test framework, no test data).
#pragma once

#include <cstdint>

#include "host/core/constants.h"
#include "host/core/structures.h"

namespace parlix::test_support {

// A fresh configuration and shared data with `persons` persons, all typed at `snps` unphased SNPs,
// the odd-numbered ones male: the start of the benchmarks' studies.
inline void make_typed_study(int32_t persons, int32_t snps) {
  reset_constants();
  reset_shared_data();
  cfg.people = persons;
  cfg.total_typed_at_snps = persons;
  cfg.binary_snps = snps;
  cfg.all_unphased = 1;
  sd.person.allocate(persons);
  for (int32_t i = 1; i <= persons; ++i) {
    sd.person(i).typed_at_snps = 1;
    sd.person(i).sex = i % 2 ? cfg.male : cfg.female;
  }
}

// Trait 1 on variable 1 with the grand mean as its only predictor.
inline void make_grand_mean_trait() {
  sd.quantitative_trait.allocate(1);
  quantitative_trait_type& t = sd.quantitative_trait(1);
  t.variable = 1;
  t.predictors = 1;
  t.predictor_name.allocate(1);
  t.predictor_label.allocate(1);
  t.source.allocate(1);
  t.predictor_name(1) = "GRAND";
}

}  // namespace parlix::test_support
