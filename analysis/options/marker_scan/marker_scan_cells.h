// Per-SNP descriptive values, predictor places and the lasso weight rule shared by the tables,
// plot rows and stages of the SNP association option.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "host/core/farray.h"
#include "host/core/fixed_text.h"
#include "options/marker_scan/marker_scan_run.h"

namespace parlix::marker_scan_option {

// Minor allele, its frequency, the Hardy-Weinberg p-value and the typing rate of one SNP.
struct SnpDescription {
  bool described = false;  // false for chromosome types other than "A", "Z" and "X"
  int32_t minor_allele = 0;  // 1 or 2; 0 when no genotype was counted
  FixedText<4> minor_allele_name;
  double minor_allele_frequency = 0.0;
  double hardy_weinberg_pvalue = 0.0;
  double typing_rate = 0.0;
};

// The descriptive values of SNPs. The genotypes counted are those of every typed person for
// ordinary regression and of the controls for logistic regression (a missing genotype is not
// counted); the typing rate is over every typed person. The genotype classes of an autosomal SNP
// are those the marginal tests counted when they reached it; otherwise they are counted on the
// SNP's packed bytes, each first masked so that the slots not counted read as missing: one pass
// for an autosomal SNP, one per sex for an X-linked SNP.
class SnpDescriber {
 public:
  explicit SnpDescriber(const MarkerScanRun& run);
  // The values of predictor j = non_snp_predictor_count + s (SNP s).
  SnpDescription describe(int32_t predictor) const;
  // The classes 0, 1, 2 of the females counted, then of the males counted, in a packed column.
  std::array<double, 6> sex_classes(const uint8_t* column) const;

 private:
  using Classes = std::array<double, 3>;
  Classes count_classes(const uint8_t* column, const std::vector<uint8_t>& mask) const;

  int32_t non_snp_predictor_count_;
  const MarkerScanRun& run_;
  // Per byte of a packed column: the bit pairs of the slots left out set (read as missing), for
  // every person counted, the females counted and the males counted. Slots past the last person
  // are always left out.
  std::vector<uint8_t> all_mask_;
  std::vector<uint8_t> female_mask_;
  std::vector<uint8_t> male_mask_;
};

// The descriptive values of one SNP predictor, for a table of a few rows.
SnpDescription describe_snp(const MarkerScanRun& run, int32_t predictor);

// The descriptive values of every SNP with a marginal p-value (at most 1), by SNP number; the
// other SNPs stay undescribed.
FArray<SnpDescription, 1> describe_tested_snps(const MarkerScanRun& run);

// Where a predictor sits, as the best-predictor tables and the plot rows show it: a SNP's
// chromosome (blank_chromosome when blank), its position "(I10)" when above 0 (else ten blanks)
// and its named group (blank_group up to unassigned_snps); a named predictor shows
// blank_chromosome, ten blanks and, for a factor level, the factor's locus name (else
// blank_group).
struct PredictorPlace {
  FixedText<8> chromosome;
  FixedText<10> position;
  FixedText<16> group;
};
PredictorPlace predictor_place(const MarkerScanRun& run, int32_t predictor);

// The heading lines under the two title lines of a best-predictor table, naming the frequency,
// Hardy-Weinberg and success-rate columns (controls only in logistic regression), written to
// the summary file.
void write_descriptive_headings(int32_t linear_model);

// The lasso penalty weight of SNP s renewed from its minor-allele frequency
// 1 / sqrt(4 maf (1 - maf)), or 1.0 for a near-monomorphic SNP or under UNIFORM_WEIGHT; SNPs
// that are retained or whose weight was fixed by the user keep their weight.
void renew_snp_weight(int32_t snp, double minor_allele_frequency);

}  // namespace parlix::marker_scan_option
