// The plot file's header and rows: the column layout that plotting programs read.
#include <gtest/gtest.h>

#include <string>

#include "../support/run_files.h"
#include "host/core/constants.h"
#include "host/core/units.h"
#include "support/plot_rows.h"

using namespace parlix;
using namespace parlix::analysis_support;
using parlix::testing_support::slurp;

TEST(PlotRows, HeaderAndRows) {
  // The process number in the name keeps test programs that run at the same time from writing to
  // one another's file.
  const std::string path = ::testing::TempDir() + "plot_rows_" + std::to_string(::getpid()) + ".csv";
  ASSERT_EQ(io::open(plot_unit, path, io::Status::Replace), 0);
  write_plot_header();
  // Only the name is set, so this row pins what unset fields print: a dash for texts and numbers,
  // ten blanks for the position.
  PlotRow empty;
  empty.name = "Grand Mean";
  write_plot_row(empty);
  PlotRow full;
  full.name = "rs123456789012345";  // cut to 16 characters
  full.chromosome = "X";
  // Text, not a number: its ten characters, leading blanks included, appear unchanged in the
  // expected row.
  full.position = "  12345678";
  full.pvalue = value_number(1e-5);
  full.effect = value_number(-0.25);
  full.std_error = value_number(0.125);
  full.minor_allele = "AT";
  full.frequency = value_number(0.4);
  full.hardy_weinberg = value_number(0.75);
  // Takes the p-value itself and prints −log10 of it, 1e-5 giving 5.00000, while log_number below
  // takes a value already on that scale.
  full.qq_observed = observed_log_number(1e-5);
  full.qq_expected = log_number(4.5);
  full.weight = value_number(1.25);
  full.typing_rate = value_number(1.0);
  full.model = "Codom";
  full.group = "PATHWAY1";
  write_plot_row(full);
  // Closed before the file is read back, so that no row is still waiting in a buffer.
  io::close(plot_unit);
  // Every number 12 characters, each header name over its column.
  const std::string expected =
      "Predictor_Name, Chromosome, Base-Pair,      P-Value,  Effect_Size,    Std_Error,   MA,     MA_Freq, "
      " HW_P-value,   QQ_Observ,   QQ_Expect,     Weight,  Typing_Rate,  Model,  Group\n"
      "Grand Mean      , -       ,          ,           - ,           - ,           - ,    -,          - ,      "
      "    - ,          - ,          - ,          - ,          - ,     - ,    -\n"
      "rs12345678901234, X       ,  12345678, 0.10000E-004,     -0.25000,      0.12500, AT  ,     0.40000,     "
      "0.75000,     5.00000,     4.50000,     1.25000,     1.00000,  Codom,  PATHWAY1\n";
  EXPECT_EQ(slurp(path), expected);
  // The length of the header line without its newline.
  EXPECT_EQ(plot_header.size(), 179u);
  std::remove(path.c_str());
}
