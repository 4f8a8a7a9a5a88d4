// The SNP definition file: two header lines (file format version, number of SNPs), then one
// line per SNP in the order of the SNP blocks of the binary SNP data file. docs/definition-files.md
// describes the layout.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "host/core/fixed_text.h"
#include "host/core/snp_range.h"

namespace parlix::input_data {

// Reads cfg.snp_def_file into sd.snp_locus and sd.snp_group and sets binary_snps, the included
// range (FIRST_INCLUDED_SNP and LAST_INCLUDED_SNP resolved when given as names), snps_to_analyze,
// xlinked_snps, all_snps_autosomal, all_snps_xlinked, snp_groups and unassigned_snps. error = 1
// (with the termination line and stop_program) after any fault.
void read_snp_definition_file(int32_t& error);

// Numbers the groups of sd.snp_locus(1..n) from the group names of the SNPs (blank = none):
// every SNP without a name gets a group of its own, numbered 1..unassigned_snps in SNP order;
// the named groups follow in order of first appearance up to snp_groups. Fills `group`,
// `next_in_group`, sd.snp_group and the two counts. Only the SNPs of `kept` (the SNPs the binary
// SNP reader keeps) are members: a group's chain and size leave the others out.
void number_snp_groups(const std::vector<FixedText<16>>& group_names, SnpRange kept);

// SNP records for loci of the definition file that stand in for SNPs: sd.snp_locus(k) for the
// k-th of `loci` (k = 1..n) gets its name, chromosome, position, chromosome type and first two
// allele names (cut to 4 characters), the chromosome starts, and the groups of the loci's SNP set
// names (number_snp_groups over SNPs 1..n).
void snp_records_from_loci(std::span<const int32_t> loci);

// One line per SNP of the included range that is not excluded, in the layout the reader reads
// (the caller writes the two header lines on unit 71 first).
void write_binary_snps_to_snp_def();

// The whole new SNP definition file on unit 71: the two header lines (the file format version and
// snps_to_analyze), then write_binary_snps_to_snp_def.
void write_new_snp_definition_file();

}  // namespace parlix::input_data
