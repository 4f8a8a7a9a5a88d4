// The plot file (unit 52) of the association options: a comma-separated table with one header
// line and one row per predictor, for plotting programs. The option that writes it opens, closes
// or deletes the file; these routines only write its lines.
#pragma once

#include <string_view>

#include "host/core/fixed_text.h"
#include "support/report_cells.h"

namespace parlix::analysis_support {

// The header line of the plot file (170 characters).
inline constexpr std::string_view plot_header =
    "Predictor_Name, Chromosome, Base-Pair,     P-Value, Effect_Size,   Std_Error,   MA,    MA_Freq, "
    "HW_P-value,  QQ_Observ,  QQ_Expect,    Weight, Typing_Rate,  Model,  Group";

// One row of the plot file: 165 characters followed by the group name without its trailing
// blanks. Cells not filled stay empty.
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

// Writes the header or one row to the plot file.
void write_plot_header();
void write_plot_row(const PlotRow& row);

}  // namespace parlix::analysis_support
