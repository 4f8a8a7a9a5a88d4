// Number cells and per-SNP descriptive values shared by the tables and plot rows of the SNP
// association option.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "host/core/fixed_text.h"
#include "options/marker_scan/marker_scan_run.h"

namespace parlix::marker_scan_option {

using NumberCell = FixedText<11>;

// A value: "(F11.5)" at or above 1e-4 in magnitude, "(E11.5)" below.
NumberCell value_cell(double value);
// A -log10 value: "(E11.5)" at or above 1e4, "(F11.5)" below.
NumberCell log_cell(double value);
// The observed -log10 of a p-value: capped_log_text below 2.2250738585072014e-307, zero_log_text
// when -log10 p is below 1e-4, else the log cell of -log10 p.
NumberCell observed_log_cell(double pvalue);

// The header line of the plot file (170 characters).
inline constexpr std::string_view plot_header =
    "Predictor_Name, Chromosome, Base-Pair,     P-Value, Effect_Size,   Std_Error,   MA,    MA_Freq, "
    "HW_P-value,  QQ_Observ,  QQ_Expect,    Weight, Typing_Rate,  Model,  Group";

// One row of the plot file: 165 characters followed by the group name without its trailing
// blanks. Cells not filled stay empty number cells.
struct PlotRow {
  FixedText<16> name;
  FixedText<8> chromosome{blank_chromosome};
  FixedText<10> position;
  NumberCell pvalue{blank_cell};
  NumberCell effect{blank_cell};
  NumberCell std_error{blank_cell};
  FixedText<4> minor_allele{blank_allele};
  NumberCell frequency{blank_cell};
  NumberCell hardy_weinberg{blank_cell};
  NumberCell qq_observed{blank_cell};
  NumberCell qq_expected{blank_cell};
  NumberCell weight{blank_cell};
  NumberCell typing_rate{blank_cell};
  FixedText<5> model{blank_model};
  FixedText<16> group{blank_group};  // trimmed when written
};

// Writes the header or one row to the plot file (unit 52).
void write_plot_header();
void write_plot_row(const PlotRow& row);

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
// counted); the typing rate is over every typed person. The genotype classes are counted on a
// SNP's packed bytes, each first masked so that the slots not counted read as missing: one
// pass for an autosomal SNP, one per sex for an X-linked SNP.
class SnpDescriber {
 public:
  explicit SnpDescriber(const MarkerScanRun& run);
  // The values of predictor j = non_snp_predictor_count + s (SNP s).
  SnpDescription describe(int32_t predictor) const;

 private:
  using Classes = std::array<double, 3>;
  Classes count_classes(const uint8_t* column, const std::vector<uint8_t>& mask) const;

  int32_t non_snp_predictor_count_;
  // Per byte of a packed column: the bit pairs of the slots left out set (read as missing), for
  // every person counted, the females counted and the males counted. Slots past the last person
  // are always left out.
  std::vector<uint8_t> all_mask_;
  std::vector<uint8_t> female_mask_;
  std::vector<uint8_t> male_mask_;
};

// The descriptive values of one SNP predictor, for a table of a few rows.
SnpDescription describe_snp(const MarkerScanRun& run, int32_t predictor);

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

// One row of a best-predictor table: name, chromosome, position, seven number cells with the
// minor allele after the third and fourth of them, model and trimmed group name.
inline constexpr std::string_view predictor_row_format =
    "(1X,A,1X,A,1X,A,3X,A,2X,A,3X,A,2X,A,5X,A,2X,A,1X,A,2X,A,3X,A,3X,A)";

// The heading lines under the two title lines of a best-predictor table, naming the frequency,
// Hardy-Weinberg and success-rate columns (controls only in logistic regression), written to
// the summary file.
void write_descriptive_headings(int32_t linear_model);

// The lasso penalty weight of SNP s renewed from its minor-allele frequency
// 1 / sqrt(4 maf (1 - maf)), or 1.0 for a near-monomorphic SNP or under UNIFORM_WEIGHT; SNPs
// that are retained or whose weight was fixed by the user keep their weight.
void renew_snp_weight(int32_t snp, double minor_allele_frequency);

}  // namespace parlix::marker_scan_option
