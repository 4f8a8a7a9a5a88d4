// The plot file (unit 52) of the association options: a comma-separated table with one header
// line and one row per predictor (or per SNP set), for plotting programs. The new-file set-up opens
// it before the data are read, so that a name that cannot be written stops the run at once; from
// then on the option's report stage alone writes it through these routines and keeps or deletes
// it. Its numbers are plot cells (12 characters, the exponent with its letter), so the header gives
// each number column one blank more than the summary tables do, keeping the names over their
// columns.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/core/farray.h"
#include "host/core/fixed_text.h"
#include "support/report_cells.h"

namespace parlix::analysis_support {

// The header line of the plot file (179 characters).
inline constexpr std::string_view plot_header =
    "Predictor_Name, Chromosome, Base-Pair,      P-Value,  Effect_Size,    Std_Error,   MA,     MA_Freq, "
    " HW_P-value,   QQ_Observ,   QQ_Expect,     Weight,  Typing_Rate,  Model,  Group";

// One row of the plot file (174 characters followed by the group name without its trailing
// blanks), which is also one row of a best-predictor table. Numbers not filled stay empty.
struct PlotRow {
  FixedText<16> name;
  FixedText<8> chromosome{blank_chromosome};
  FixedText<10> position;
  ReportNumber pvalue;
  ReportNumber effect;
  ReportNumber std_error;
  FixedText<4> minor_allele{blank_allele};
  ReportNumber frequency;
  ReportNumber hardy_weinberg;
  ReportNumber qq_observed;
  ReportNumber qq_expected;
  ReportNumber weight;
  ReportNumber typing_rate;
  FixedText<5> model{blank_model};
  FixedText<16> group{blank_group};  // trimmed when written
};

// Writes the header or one row to the plot file.
void write_plot_header();
void write_plot_row(const PlotRow& row);
// The same row appended to a text, its record followed by '\n' (see write_rows_in_order).
void append_plot_row(const PlotRow& row, std::string& text);

// The plot file of SNP-set tests: its header, and one row of a set with its -log10 p-value cell
// and the number of its predictors (as its text is, "(I4)" or wider).
void write_set_plot_header();
void write_set_plot_row(std::string_view set, std::string_view log_pvalue, std::string_view predictors);

// Ends the plot file and closes it, keeping it.
void keep_plot_file();

// Closes the plot file of a run that has no results for it, deleting it.
void delete_plot_file();

// Writes the row as a row of a best-predictor table (predictor_row_format) to the summary file;
// its -log10 column is the observed one.
void write_table_row(const PlotRow& row);

// Writes the false-discovery-rate table to the summary file: the heading line, the column
// headings and one row per level of fdr_levels with the Simes threshold of simes_fdr(m, order,
// pvalue) and the number of passing predictors. Position 1 of `order` is an untested entry (a
// grand mean, or an entry of p-value 0 put before the tests), so the count printed is one less
// than simes_fdr's.
void write_false_discovery_table(std::string_view heading, int32_t m, const FArray<int32_t, 1>& order,
                                 const FArray<double, 1>& pvalue);

}  // namespace parlix::analysis_support
