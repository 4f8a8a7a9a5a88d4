#include "options/maternal_fetal/mfgi_report.h"

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "engines/peeling_engine.h"
#include "host/core/constants.h"
#include "host/core/fixed_text.h"
#include "host/core/fortran_format.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "host/core/units.h"

namespace parlix::maternal_fetal {
namespace {

struct CellText {
  std::string_view mother;
  std::string_view child;
};

constexpr std::string_view no_2 = "DOES NOT CARRY ALLELE 2";
constexpr std::string_view carries_2 = "CARRIES ALLELE 2";

// The cells of each model's table in the order of peeling_engine::mfgi_cell.
const std::vector<CellText>& cell_texts(int32_t model) {
  static const std::vector<CellText> tables[4] = {
      {{carries_2, "ANY"}, {no_2, "CARRIES ALLELE 2, MALE"}, {no_2, "CARRIES ALLELE 2, NOT MALE"}, {no_2, no_2}},
      {{carries_2, "NO ALLELE 2, MALE"},
       {carries_2, "NO ALLELE 2, NOT MALE"},
       {carries_2, "ONE ALLELE 2"},
       {carries_2, "TWO ALLELES 2"},
       {no_2, carries_2},
       {no_2, no_2}},
      {{"NO ALLELE 2", "NO ALLELE 2"},
       {"NO ALLELE 2", carries_2},
       {"ONE ALLELE 2", "NO ALLELE 2"},
       {"ONE ALLELE 2", "ONE ALLELE 2"},
       {"ONE ALLELE 2", "TWO ALLELES 2"},
       {"TWO ALLELES 2", "FEWER THAN TWO ALLELES 2"},
       {"TWO ALLELES 2", "TWO ALLELES 2"}},
      {{"ANY", "THE MOTHER'S GENOTYPE"},
       {"HOMOZYGOUS", "ANOTHER GENOTYPE"},
       {"HETEROZYGOUS", "ANOTHER, HOMOZYGOUS"},
       {"HETEROZYGOUS", "ANOTHER, HETEROZYGOUS"}}};
  return tables[model - 1];
}

std::string element_name(int32_t k) { return msg::cat("MFG_PAR(", msg::int_text(k), ")"); }

// A row of the table of pairs per cell: cell, mother, child, weight, pairs (the heading takes the
// same columns).
constexpr std::string_view cell_row = "(1X,I4,2X,A,1X,A,1X,A,I8)";

// The two-sided 95% point of the standard normal distribution.
constexpr double z_975 = 1.959963984540054;

}  // namespace

void write_title() {
  msg::write(msg::Route::SummaryOnly,
             {"        MATERNAL-FETAL GENOTYPE INCOMPATIBILITY",
              msg::cat(" MODEL ", msg::int_text(cfg.model), " AT THE LOCUS ",
                       sd.locus(cfg.model_locus(1)).short_name.trim(), " (THE FIRST MODEL LOCUS)")});
}

void write_pair_counts(const PairCounts& counts) {
  msg::write(msg::Route::SummaryOnly,
             {msg::cat(" MOTHER/AFFECTED-CHILD PAIRS THAT CAN FALL IN EACH CELL OF THE MODEL (",
                       msg::int_text(counts.pairs), " PAIRS)"),
              ""});
  fmt::write(summary_unit, "(1X,A4,2X,A,1X,A,1X,A,A8)",
             {std::string_view("CELL"), FixedText<24>("MOTHER").view(), FixedText<27>("CHILD").view(),
              FixedText<16>("WEIGHT").view(), std::string_view("PAIRS")});
  const std::vector<CellText>& texts = cell_texts(cfg.model);
  for (int32_t cell = 1; cell <= peeling_engine::mfgi_cells(cfg.model); ++cell) {
    const CellText& t = texts[static_cast<std::size_t>(cell - 1)];
    const int32_t k = peeling_engine::mfgi_element(cfg.model, cell);
    const FixedText<16> weight(k == 0 ? std::string("1") : msg::cat("EXP(", element_name(k), ")"));
    fmt::write(summary_unit, cell_row,
               {cell, FixedText<24>(t.mother).view(), FixedText<27>(t.child).view(),
                weight.view(), counts.by_cell[static_cast<std::size_t>(cell)]});
  }
}

void write_estimates(const Estimates& e) {
  msg::write(msg::Route::SummaryOnly,
             {msg::cat(" ESTIMATES OF THE LOG RELATIVE RISKS AFTER ", msg::int_text(e.iterations), " ITERATIONS"), "",
              " ELEMENT         ESTIMATE  STANDARD ERROR   RELATIVE RISK  LOWER 95% LIMIT  UPPER 95% LIMIT"});
  for (int32_t k = 1; k < static_cast<int32_t>(e.role.size()); ++k) {
    const double value = e.value(static_cast<std::size_t>(k));
    const FixedText<10> name(element_name(k));
    switch (e.role[static_cast<std::size_t>(k)]) {
      case ElementRole::estimated: {
        const double se = e.standard_error(static_cast<std::size_t>(k));
        fmt::write(summary_unit, "(1X,A10,F15.6,F16.6,3F17.6)",
                   {name.view(), value, se, std::exp(value), std::exp(value - z_975 * se),
                    std::exp(value + z_975 * se)});
        break;
      }
      case ElementRole::uninformative:
        fmt::write(summary_unit, "(1X,A10,F15.6,3X,A)",
                   {name.view(), value, std::string_view("HELD AT ITS START: NO PAIR CAN FALL IN ITS CELLS")});
        break;
      case ElementRole::unbounded:
        fmt::write(summary_unit, "(1X,A10,F15.6,3X,A)",
                   {name.view(), value, std::string_view("NO FINITE ESTIMATE: THE LIKELIHOOD RISES WITHOUT BOUND")});
        fmt::write(summary_unit, "(29X,A)",
                   {std::string_view(value >= 0.0 ? "AS IT GROWS; THE SEARCH STOPPED HERE"
                                                  : "AS IT FALLS; THE SEARCH STOPPED HERE")});
        break;
      case ElementRole::reference:
        fmt::write(summary_unit, "(1X,A10,F15.6,3X,A)",
                   {name.view(), value, std::string_view("HELD AT ITS START AS THE REFERENCE: THE LIKELIHOOD")});
        fmt::write(summary_unit, "(29X,A)",
                   {std::string_view("DOES NOT CHANGE WHEN ALL WEIGHTS SCALE TOGETHER")});
        break;
    }
  }
  fmt::write(summary_unit, "(/A,F20.8)", {std::string_view(" MAXIMISED LOG-LIKELIHOOD:                      "),
                                          e.loglikelihood});
  fmt::write(summary_unit, "(A,F20.8)", {std::string_view(" LOG-LIKELIHOOD WITH THE ESTIMATED ELEMENTS AT 0:"),
                                         e.null_loglikelihood});
  if (e.degrees_of_freedom == 0) {
    msg::write(msg::Route::SummaryOnly, {" NO ELEMENT IS ESTIMATED: THERE IS NOTHING TO TEST."});
    return;
  }
  msg::write(msg::Route::SummaryOnly, {" LIKELIHOOD-RATIO TEST OF ALL ESTIMATED ELEMENTS = 0"});
  // A p-value below 1e-98 keeps the letter of its exponent of three digits.
  fmt::write(summary_unit,
             fmt::needs_three_exponent_digits(e.pvalue) ? "(A,F14.6,A,I2,A,ES12.4E3)" : "(A,F14.6,A,I2,A,ES12.4)",
             {std::string_view(" CHI-SQUARE ="), e.statistic, std::string_view("   DEGREES OF FREEDOM ="),
              e.degrees_of_freedom, std::string_view("   P-VALUE ="), e.pvalue});
}

}  // namespace parlix::maternal_fetal
