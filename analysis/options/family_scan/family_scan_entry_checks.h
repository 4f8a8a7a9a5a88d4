// The checks of the pedigree GWAS before any fit: the model, the SNP input, the traits, the SNP
// groups of a SNP-set test, the typed persons and the pedigree copies.
#pragma once

namespace parlix::family_scan_option {

// Each failure writes its fatal message and returns false. On success cfg.total_snps holds the
// number of SNPs, and with binary input cfg.model_locus is allocated (with the value 1 when it was
// not). Unphased SNP codes are made here when the data are not all unphased (a failure of that
// conversion returns false without a message).
[[nodiscard]] bool pass_entry_checks();

// With binary input, model 1 and SNP-based kinships, no dominance, QTL or X-linked QTL class.
[[nodiscard]] bool pass_kinship_class_check();

}  // namespace parlix::family_scan_option
