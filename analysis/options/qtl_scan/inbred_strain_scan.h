// The inbred-strain variant of the QTL association scan: the focal SNPs it tests, the expected
// allele counts from the strains' haplotype blocks, the degrees of freedom of its test and the
// names of its blocks.
#pragma once

#include <cstdint>
#include <vector>

#include "host/core/constants.h"
#include "host/core/farray.h"
#include "host/core/fixed_text.h"
#include "host/core/snp_range.h"

namespace parlix::qtl_scan_option {

// The settings the variant cannot run with (a new pedigree file, no binary SNP files, no
// population factor): writes the message with the termination line and returns false.
[[nodiscard]] bool inbred_strain_entry_accepted(const Constants& c);

// The focal SNPs of the SNPs scanned (first..last), in scan order: without a zoom SNP from
// first + flanking_snps in steps of snp_sampling_increment while at most last − flanking_snps;
// with one, every SNP from max(first, zoom_snp − flanking_snps) to min(last, zoom_snp +
// flanking_snps).
std::vector<int32_t> inbred_strain_positions(const Constants& c, SnpRange scanned);

// More than 30 tests expected: (scan_loci − 2 flanking_snps) / snp_sampling_increment > 30
// (truncating), never with a zoom SNP.
bool inbred_strain_keeps_top_list(const Constants& c, int32_t scan_loci);

// Route 1: expected_alleles (levels = the largest block, people) gets for every informative
// person (uninformative(p) = 0, with a strain) 0 in every level and 1 for the block of the strain
// on each of its two haplotypes; everybody else keeps absent. block[s − 1] is the block of strain s.
void strain_block_counts(const std::vector<int32_t>& block, int32_t focal, const FArray<int32_t, 1>& uninformative,
                         FArray<double, 2>& expected_alleles);

// (levels − 1) × traits, lowered by one for every level that no informative person carries.
int32_t strain_test_df(int32_t traits, const FArray<double, 2>& expected_alleles,
                       const FArray<int32_t, 1>& uninformative);

// The name of a block in the table: the category name of its lowest-numbered strain.
FixedText<8> block_name(const std::vector<int32_t>& block, int32_t level, int32_t population_factor);

}  // namespace parlix::qtl_scan_option
