// The checks of the pedigree GWAS before any fit: the model, the SNP input, the traits, the SNP
// groups of a SNP-set test, the typed persons and the pedigree copies.
#pragma once

#include "host/core/snp_range.h"

namespace parlix::family_scan_option {

// The SNPs the option scans: with binary input those the SNP reader kept (a SNP outside
// FIRST_INCLUDED_SNP..LAST_INCLUDED_SNP is neither tested nor reported), with text input every
// locus. Results kept per SNP are indexed by the SNP's number.
SnpRange scanned_snps();

// Each failure writes its fatal message and returns false. On success cfg.total_snps holds the
// number of SNPs scanned, and with binary input cfg.model_locus is allocated (with the value 1 when
// it was not). Unphased SNP codes are made here when the data are not all unphased (a failure of
// that conversion returns false without a message).
[[nodiscard]] bool pass_entry_checks();

// With binary input, model 1 and SNP-based kinships, no dominance, QTL or X-linked QTL class.
[[nodiscard]] bool pass_kinship_class_check();

}  // namespace parlix::family_scan_option
