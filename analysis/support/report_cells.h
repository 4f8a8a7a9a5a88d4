// Number cells and fixed texts of the association reports: the best-predictor tables of the
// summary file and the rows of the plot file write every number as an 11-character text, in a
// value form or a -log10 form, and stand fixed texts in for empty cells.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/core/fixed_text.h"

namespace parlix::analysis_support {

using NumberCell = FixedText<11>;

// An empty number cell.
inline constexpr std::string_view blank_cell = "         - ";
// The -log10 text of a p-value below 2.2250738585072014e-307, and of one whose -log10 is below 1e-4.
inline constexpr std::string_view capped_log_text = " +306.65266";
inline constexpr std::string_view zero_log_text = "    0.00000";
// The two forms of a number cell.
inline constexpr std::string_view fixed_format = "(F11.5) ";
inline constexpr std::string_view exponent_format = "(E11.5) ";
// Empty minor allele, chromosome, dominance model and group.
inline constexpr std::string_view blank_allele = "   -";
inline constexpr std::string_view blank_chromosome = "-       ";
inline constexpr std::string_view blank_model = "   - ";
inline constexpr std::string_view blank_group = "  -             ";

// A text shorter or longer than its column would shift every later cell of a row.
static_assert(blank_cell.size() == NumberCell::length);
static_assert(capped_log_text.size() == NumberCell::length);
static_assert(zero_log_text.size() == NumberCell::length);
static_assert(blank_allele.size() == 4);
static_assert(blank_chromosome.size() == 8);
static_assert(blank_model.size() == 5);
static_assert(blank_group.size() == 16);

// A value: "(F11.5)" at or above 1e-4 in magnitude, "(E11.5)" below ("(E11.4E3)" when its
// exponent has three digits, so that it keeps its letter: "0.1000E-119").
NumberCell value_cell(double value);
// A -log10 value: "(E11.5)" at or above 1e4, "(F11.5)" below.
NumberCell log_cell(double value);
// The observed -log10 of a p-value: capped_log_text below 2.2250738585072014e-307, zero_log_text
// when -log10 p is below 1e-4, else the log cell of -log10 p.
NumberCell observed_log_cell(double pvalue);

// A number of a row that both a summary table and the plot file show, kept as the number so that
// each file writes it in its own form. `none` is the empty cell; `blank` a cell of blanks only.
struct ReportNumber {
  enum class Kind : uint8_t { none, value, log, observed_log, blank };
  Kind kind = Kind::none;
  double number = 0.0;
};
inline ReportNumber value_number(double value) { return {ReportNumber::Kind::value, value}; }
inline ReportNumber log_number(double value) { return {ReportNumber::Kind::log, value}; }
inline ReportNumber observed_log_number(double pvalue) { return {ReportNumber::Kind::observed_log, pvalue}; }
inline ReportNumber blank_number() { return {ReportNumber::Kind::blank, 0.0}; }

// The number in a summary table: value_cell, log_cell, observed_log_cell, or blank_cell.
NumberCell table_cell(const ReportNumber& number);

// The number in the plot file, 12 characters: "(F12.5)" or "(E12.5E3)" by the thresholds of the
// table cells, so that an exponent always keeps its letter and three digits ("0.51698E-230",
// never "0.51698-230") and every reader of comma-separated files parses it; the fixed texts (empty
// cell, capped and zero -log10) with one more leading blank.
using PlotCell = FixedText<12>;
PlotCell plot_cell(const ReportNumber& number);

// A p-value, or its error bound, in nine characters: "(F9.6)" at or above 1e-5, "(E9.3)" below,
// and "(E9.3E3)" when the exponent has three digits (".996E-207").
FixedText<9> short_value_text(double value);

// A number cell as it stands inside a sentence: without its leading and trailing blanks.
std::string_view sentence_text(const NumberCell& cell);

// One row of a best-predictor table: name, chromosome, position, seven number cells with the
// minor allele after the third and fourth of them, model and trimmed group name.
inline constexpr std::string_view predictor_row_format =
    "(1X,A,1X,A,1X,A,3X,A,2X,A,3X,A,2X,A,5X,A,2X,A,1X,A,2X,A,3X,A,3X,A)";

// The first two heading lines of a best-predictor table: the names of its columns.
inline constexpr std::string_view predictor_column_names[2] = {
    " PREDICTOR      CHROMOSOME   POSITION      MARGINAL     MARGINAL       EFFECT      STANDARD     "
    "MINOR      MINOR       HARDY-    GENOTYPING   SNP    GROUP",
    "   NAME            NAME       IN BP        P-VALUE   -LOG10(P-VAL)    ESTIMATE      ERROR      "
    "ALLELE     ALLELE      WEINBERG     SUCCESS   MODEL   NAME"};

// The levels of the false-discovery-rate tables: 0.01, 0.05 and 0.1 to 0.9 as single-precision
// constants widened.
inline constexpr double fdr_levels[] = {0.009999999776482582, 0.05000000074505806, 0.10000000149011612,
                                        0.20000000298023224,  0.30000001192092896, 0.4000000059604645,
                                        0.5,                  0.6000000238418579,  0.699999988079071,
                                        0.800000011920929,    0.8999999761581421};

}  // namespace parlix::analysis_support
