// The expected allele counts of the tested loci, read from the allele-count file (unit 33) after
// its allele-key file (unit 34) has been checked against the tested loci.
// docs/allele-count-files.md describes both file formats.
#pragma once

#include <cstdint>

#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/core/farray.h"

namespace parlix::data_readers {

// The values on one line of either file: allele names or counts.
inline constexpr int32_t alleles_per_line = 5;

// Reads the counts of tested locus m (of n; loci(k) its index in `locus`) into
// expected_alleles(1..alleles, person), which the caller has allocated and zeroed. Persons the
// file does not list keep 0, except secondary MZ co-twins, who get the counts of their set.
// Called for m = 1..n in order: m = 1 opens unit 33, checks its header and the allele-key file
// and fills offset(0..n), which the caller keeps between calls; m = n closes unit 33. On any
// failure the message is written, error = 1 and sd.run_status.stop_program = 1.
void read_allele_count_data(int32_t m, int32_t n, const FArray<int32_t, 1>& loci, FArray<int32_t, 1>& offset,
                            int32_t& error);

// Checks the allele-key file against the tested loci, model loci 1..n (marker names, sex-averaged
// positions against map_distance at their map points model_locus_point, numbers and names of
// alleles, per_line of them to a line, nothing after the last locus) and fills offset(0..n):
// offset(k) the lines of a count record before locus k, offset(0) the lines of a whole record.
// On success unit 34 is closed; a failure writes its message and sets
// sd.run_status.stop_program = 1. `status` receives the status of the opening and of every read.
void check_allele_names(const FileName& key_file, int32_t n, const FArray<int32_t, 1>& loci, int32_t per_line,
                        FArray<int32_t, 1>& offset, int32_t& status);

// Gives every secondary MZ co-twin of pedigree p the counts of the first member of its set,
// along the twin chain, whose counts add up to more than 0. A set without one writes message
// TwinsWithoutCounts and sets sd.run_status.stop_program = 1.
void fill_twin_allele_counts(int32_t p);

}  // namespace parlix::data_readers
