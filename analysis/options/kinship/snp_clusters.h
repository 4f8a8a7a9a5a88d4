// Model 4 of the SNP kinship option: every pedigree split into clusters of relatives, members
// linked when their global SNP kinship (set 1 of the kinship table; the pedigree kinship for a
// pair with an untyped member) is at least pedigree_cut_point, each connected cluster written to
// the new pedigree file as a pedigree of its own (named as the sub-pedigree writer names parts),
// and the new SNP files written in the order of the written persons typed at the SNPs.
#pragma once

#include <cstdint>

#include "support/subpedigree_writer.h"

namespace parlix::dense_relatedness_option {

class ClusterWriter {
 public:
  // The format lines of the new pedigree file, the typed-at-SNPs flag and new_order all 0.
  ClusterWriter();

  // Writes the clusters of pedigree p and releases its sets 0 and 1. False after an error of the
  // sub-pedigree writer (stop_program set).
  [[nodiscard]] bool write_pedigree(int32_t p);

  // new_order(0), the new SNP files, and the new pedigree and SNP files closed. False, with
  // stop_program set and the files left open, when the SNP files cannot be written.
  [[nodiscard]] bool finish();

 private:
  int32_t snps_typed_ = 0;
  int32_t counter_ = 0;
  analysis_support::NewPedigreeNames names_;
};

}  // namespace parlix::dense_relatedness_option
