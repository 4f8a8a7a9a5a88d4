// The two statistics of the transmission/disequilibrium test and their p-values under random
// transmission, found by resampling the table of transmissions.
#pragma once

#include <cstdint>
#include <vector>

#include "options/transmission_test/transmission_table.h"
#include "probability/rng_draws.h"

namespace parlix::transmission_test_option {

// The observed counts of one locus, alleles 1..n at indices 0..n-1, and the test's results.
struct TransmissionTest {
  std::vector<int64_t> passed;  // rows that transmitted the allele
  std::vector<double> mean;     // its expected transmissions: 0.5 per row in which it occurs
  std::vector<double> z;        // (passed - mean) / sqrt(mean / 2); 0 where mean is 0
  double chi_square = 0.0;      // T1, the sum of 2 z^2 over the alleles with mean > 0
  double largest_residual = 0.0;  // T2, the largest |z|
  double p_chi_square = 0.0;      // share of the resamples with T1 at least the observed one
  double p_largest_residual = 0.0;
  // The most over- and under-transmitted alleles (largest and smallest z) and the more extreme
  // (largest |z|), the lowest number on ties; 0 when no allele has mean > 0.
  int32_t over = 0;
  int32_t under = 0;
  int32_t extreme = 0;
};

// T1 and T2 of the observed table, then `samples` resamples (samples >= 1): each resample draws
// random_integer(2) for every row in order and exchanges the row's two alleles on 1, acting on the
// table as the previous resample left it. Ties with the observed values count. Draws
// samples x rows uniforms from the stream, however the rows fall.
TransmissionTest test_transmissions(const TransmissionTable& table, int32_t alleles, int32_t samples,
                                    rng_draws::WichmannHill& stream);

}  // namespace parlix::transmission_test_option
