#include "options/maternal_fetal/mfgi_report.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/constants.h"
#include "host/core/field_text.h"
#include "host/core/fixed_text.h"
#include "host/core/fortran_format.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "host/core/units.h"
#include "options/maternal_fetal/mfgi_table.h"

namespace parlix::maternal_fetal {
namespace {

struct CellText {
  std::string_view mother;
  std::string_view child;
};

constexpr std::string_view no_2 = "DOES NOT CARRY ALLELE 2";
constexpr std::string_view carries_2 = "CARRIES ALLELE 2";

// The cells of each model's table in the order of mfgi_cell (mfgi_table.h).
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

// A row of the table of pairs per cell: cell, mother, child, weight, pairs as typed, pairs at risk
// (the heading takes the same columns).
constexpr std::string_view cell_row = "(1X,I4,2X,A,1X,A,1X,A,I8,I9)";

// The two-sided 95% point of the standard normal distribution.
constexpr double z_975 = 1.959963984540054;

// Whether an estimate prints as 0 or 1.
bool at_bound(double frequency) { return frequency < 5e-7 || frequency > 1.0 - 5e-7; }

// Why an estimated frequency has no standard error; empty when it has one.
std::string_view without_standard_error(const FrequencyEstimate& f) {
  switch (f.state) {
    case FrequencyState::estimated:
      return at_bound(f.estimate) ? "AT ITS BOUND, NO STANDARD ERROR" : "";
    case FrequencyState::absent:
      return "AT ITS BOUND, NO STANDARD ERROR: NOBODY CARRIES IT";
    case FrequencyState::held:
      return "HELD AT ITS START: THE DATA DO NOT INFORM IT";
    case FrequencyState::ridge:
    case FrequencyState::bound:
      return at_bound(f.estimate) ? "AT ITS BOUND, NO STANDARD ERROR: THE LIKELIHOOD RISES TOWARDS IT"
                                  : "NO STANDARD ERROR: ANOTHER FREQUENCY RUNS TO ITS BOUND";
    case FrequencyState::valley:
      return "NO UNIQUE ESTIMATE: NO STANDARD ERROR";
    case FrequencyState::not_converged:
      return "WHERE THE SEARCH STOPPED: NO STANDARD ERROR";
  }
  return "";
}

// The allele frequencies of the tested locus, population by population (named as in the pedigree
// file when there are several): the estimates with their standard errors or why there is none, or
// a line saying that the definition file's are used as given.
void write_frequencies(const std::vector<FrequencyEstimate>& frequencies) {
  const locus_type& locus = sd.locus(cfg.model_locus(1));
  const std::string name(locus.short_name.trim());
  for (int32_t population = 1; population <= std::max(cfg.populations, 1); ++population) {
    const std::string where =
        cfg.populations > 1
            ? msg::cat(" IN POPULATION ", sd.locus(cfg.population_factor_number).allele_name(population).trim())
            : "";
    bool estimated = false;
    for (const FrequencyEstimate& f : frequencies) estimated = estimated || f.population == population;
    if (!estimated) {
      msg::write(msg::Route::SummaryOnly, {msg::cat(" ALLELE FREQUENCIES OF ", name, where, ": AS THE DEFINITION FILE GIVES THEM")});
      continue;
    }
    msg::write(msg::Route::SummaryOnly, {msg::cat(" ALLELE FREQUENCIES OF ", name, where, ", ESTIMATED WITH THE ELEMENTS"), "",
                                         " ALLELE          ESTIMATE  STANDARD ERROR"});
    for (const FrequencyEstimate& f : frequencies) {
      if (f.population != population) continue;
      const FixedText<8> allele(locus.allele_name(f.allele).trim());
      const std::string_view why = without_standard_error(f);
      if (why.empty())
        fmt::write(summary_unit, "(1X,A8,F16.6,F16.6)", {allele.view(), f.estimate, f.standard_error});
      else
        fmt::write(summary_unit, "(1X,A8,F16.6,3X,A)", {allele.view(), f.estimate, why});
    }
  }
}

// "MFG_PAR(4)", "MFG_PAR(4) AND MFG_PAR(5)", "MFG_PAR(4), MFG_PAR(5) AND MFG_PAR(7)".
std::string element_list(const std::vector<int32_t>& elements) {
  std::vector<std::string> names;
  for (const int32_t k : elements) names.push_back(element_name(k));
  return msg::list_text(names);
}

// The elements among entries of the point.
std::vector<int32_t> elements_among(const std::vector<int32_t>& entries) {
  std::vector<int32_t> out;
  for (const int32_t k : entries)
    if (k < first_log_ratio) out.push_back(k);
  return out;
}

// In which direction the likelihood of an element without a finite estimate rises without bound:
// with the elements that move with it, and the allele frequencies that fall to 0 on the way.
std::string direction_text(const Estimates& e, int32_t k) {
  if (e.role[static_cast<std::size_t>(k)] == ElementRole::avoided)
    return "AS IT FALLS: PAIRS ARE AT RISK IN ITS CELLS, NONE LIES IN THEM, SO ITS RISK TENDS TO 0";
  if (e.role[static_cast<std::size_t>(k)] == ElementRole::zero_weight)
    return "AS IT FALLS: THE LIKELIHOOD IS HIGHEST AS ITS RISK TENDS TO 0, AND IS FITTED THERE";
  const ElementShape& shape = e.shape[static_cast<std::size_t>(k)];
  const bool grows = shape.sign > 0;
  const std::vector<int32_t> with = elements_among(grows ? shape.grow : shape.fall);
  const std::vector<int32_t> against = elements_among(grows ? shape.fall : shape.grow);
  std::string text = grows ? "AS IT GROWS" : "AS IT FALLS";
  if (!with.empty()) text += " WITH " + element_list(with);
  if (!against.empty())
    text += msg::cat(" WHILE ", element_list(against),
                     grows ? (against.size() == 1 ? " FALLS" : " FALL") : (against.size() == 1 ? " GROWS" : " GROW"));
  const std::string frequencies = falling_frequencies(shape.falling);
  if (!frequencies.empty()) text += msg::cat(against.empty() ? " WHILE " : " AND ", frequencies);
  return text;
}

// Along which elements the valley of maxima through an element that is not identified runs.
std::string valley_text(const Estimates& e, int32_t k) {
  const ElementShape& shape = e.shape[static_cast<std::size_t>(k)];
  const std::vector<int32_t> with = elements_among(shape.grow);
  const std::vector<int32_t> against = elements_among(shape.fall);
  std::string text = "ALONG A VALLEY THROUGH THIS VALUE";
  if (!with.empty()) text += msg::cat(" WITH ", element_list(with));
  if (!against.empty()) text += msg::cat(with.empty() ? " AGAINST " : " AND AGAINST ", element_list(against));
  return text;
}

// A row of an element without numbers: the value held (or none), then one or two lines of text.
void text_row(const FixedText<10>& name, const double* value, std::string_view first, std::string_view second = {}) {
  if (value != nullptr)
    fmt::write(summary_unit, "(1X,A10,F15.6,3X,A)", {name.view(), *value, first});
  else
    fmt::write(summary_unit, "(1X,A10,18X,A)", {name.view(), first});
  if (!second.empty()) fmt::write(summary_unit, "(29X,A)", {second});
}

void write_element(const Estimates& e, int32_t k) {
  const double value = e.value(static_cast<std::size_t>(k));
  const FixedText<10> name(element_name(k));
  switch (e.role[static_cast<std::size_t>(k)]) {
    case ElementRole::estimated: {
      if (!e.converged) {
        text_row(name, &value, "WHERE THE SEARCH STOPPED: NO STANDARD ERROR");
        break;
      }
      const double se = e.standard_error(static_cast<std::size_t>(k));
      // Each number in its fixed form, or in an exponent form of the same width where it does not
      // fit (the upper limit of an element that few pairs inform passes 1e10).
      const auto text = [](double x, int32_t w) { return field_text::fixed_or_exponent_text(x, w, 6); };
      const std::string numbers = text(value, 15) + text(se, 16) + text(std::exp(value), 17) +
                                  text(std::exp(value - z_975 * se), 17) + text(std::exp(value + z_975 * se), 17);
      fmt::write(summary_unit, "(1X,A10,A)", {name.view(), std::string_view(numbers)});
      break;
    }
    case ElementRole::unreachable:
      text_row(name, &value, "HELD AT ITS START: NO PAIR IS AT RISK IN ITS CELLS");
      break;
    case ElementRole::reference:
      text_row(name, &value, "HELD AT 0 AS THE REFERENCE: THE LIKELIHOOD",
               "DOES NOT CHANGE WHEN ALL WEIGHTS SCALE TOGETHER");
      break;
    case ElementRole::not_informed:
      text_row(name, &value, "HELD AT ITS START: THE DATA DO NOT INFORM IT",
               "(THE LIKELIHOOD DOES NOT CHANGE WITH IT)");
      break;
    case ElementRole::avoided:
    case ElementRole::unbounded:
    case ElementRole::zero_weight:
      text_row(name, nullptr, "NO FINITE ESTIMATE: THE LIKELIHOOD RISES WITHOUT BOUND", direction_text(e, k));
      break;
    case ElementRole::not_identified:
      text_row(name, &value, "NO UNIQUE ESTIMATE: THE LIKELIHOOD IS NEARLY AS HIGH", valley_text(e, k));
      break;
  }
}

// The heading of the estimates: how the search ended, and the columns.
void write_heading(const Estimates& e) {
  std::vector<std::string> heading;
  if (e.degrees_of_freedom == 0) {
    heading.emplace_back(" THE ELEMENTS OF MFG_PAR: NONE IS ESTIMATED");
  } else if (e.converged) {
    heading.push_back(msg::cat(" ESTIMATES OF THE LOG RELATIVE RISKS AFTER ", msg::count_text(e.iterations, "ITERATION")));
  } else {
    heading.push_back(msg::cat(" THE SEARCH DID NOT CONVERGE IN ", msg::count_text(e.iterations, "ITERATION"),
                               ": THE VALUES ARE WHERE IT STOPPED,"));
    heading.emplace_back(" NOT ESTIMATES (MAXIMUM_ITERATIONS LIMITS THE SEARCH)");
  }
  heading.emplace_back("");
  heading.emplace_back(" ELEMENT         ESTIMATE  STANDARD ERROR   RELATIVE RISK  LOWER 95% LIMIT  UPPER 95% LIMIT");
  msg::write(msg::Route::SummaryOnly, std::vector<fmt::Item>(heading.begin(), heading.end()));
}

// The log-likelihoods and the test of the tested elements = 0: a lower bound of the statistic
// (and an upper one of the p-value) when the search stopped short of the supremum, on a ridge on
// which an element runs off or before it converged. An element at weight 0 and a frequency that
// runs to its bound by itself are limits reached, not a rise without bound.
void write_test(const Estimates& e) {
  const bool unbounded =
      std::find(e.role.begin(), e.role.end(), ElementRole::unbounded) != e.role.end() ||
      std::any_of(e.frequencies.begin(), e.frequencies.end(),
                  [](const FrequencyEstimate& f) { return f.state == FrequencyState::ridge; });
  const bool bound = unbounded || !e.converged;
  fmt::write(summary_unit, "(/A,F20.8)",
             {FixedText<49>(bound ? " LOG-LIKELIHOOD WHERE THE SEARCH STOPPED:" : " MAXIMISED LOG-LIKELIHOOD:").view(),
              e.loglikelihood});
  fmt::write(summary_unit, "(A,F20.8)",
             {FixedText<49>(" LOG-LIKELIHOOD WITH THE TESTED ELEMENTS AT 0:").view(), e.null_loglikelihood});
  msg::write(msg::Route::SummaryOnly, {" LIKELIHOOD-RATIO TEST OF ALL TESTED ELEMENTS = 0"});
  if (bound)
    msg::write(msg::Route::SummaryOnly,
               {msg::cat(" A LOWER BOUND OF THE STATISTIC AND AN UPPER BOUND OF THE P-VALUE: ",
                         e.converged ? "THE LIKELIHOOD" : "THE SEARCH"),
                e.converged ? " RISES WITHOUT BOUND BEYOND WHERE THE SEARCH STOPPED" : " STOPPED BEFORE IT CONVERGED"},
               "(A)");
  // A statistic that fills its field keeps a blank after the "=" (the field grows by one); a
  // p-value below 1e-98 keeps the letter of its exponent of three digits.
  std::string statistic = field_text::fixed_or_exponent_text(e.statistic, 14, 6);
  if (statistic.empty() || statistic.front() != ' ') statistic.insert(statistic.begin(), ' ');
  fmt::write(summary_unit,
             fmt::needs_three_exponent_digits(e.pvalue) ? "(A,A,A,I2,A,ES12.4E3)" : "(A,A,A,I2,A,ES12.4)",
             {std::string_view(bound ? " CHI-SQUARE >=" : " CHI-SQUARE ="), std::string_view(statistic),
              std::string_view("   DEGREES OF FREEDOM ="), e.degrees_of_freedom,
              std::string_view(bound ? "   P-VALUE <=" : "   P-VALUE ="), e.pvalue});
  if (!e.null_converged)
    msg::write(msg::Route::SummaryOnly, {" THE FIT WITH THE TESTED ELEMENTS AT 0 DID NOT CONVERGE: THE TEST RESTS ON A",
                                         " NULL THAT WAS NOT MAXIMISED."}, "(A)");
}

}  // namespace

void write_title() {
  msg::write(msg::Route::SummaryOnly,
             {"        MATERNAL-FETAL GENOTYPE INCOMPATIBILITY",
              msg::cat(" MODEL ", msg::int_text(cfg.model), " AT THE LOCUS ",
                       sd.locus(cfg.model_locus(1)).short_name.trim(), " (THE FIRST MODEL LOCUS)")});
}

void write_pair_counts(const PairCounts& counts) {
  msg::write(msg::Route::SummaryOnly,
             {msg::cat(" MOTHER/AFFECTED-CHILD PAIRS IN EACH CELL OF THE MODEL (", msg::int_text(counts.pairs),
                       " PAIRS): THOSE THAT CAN LIE IN IT"),
              " AS TYPED, AND THOSE AT RISK IN IT, THAT COULD LIE IN IT WERE THEY UNTYPED", ""});
  fmt::write(summary_unit, "(1X,A4,2X,A,1X,A,1X,A,A8,A9)",
             {std::string_view("CELL"), FixedText<24>("MOTHER").view(), FixedText<27>("CHILD").view(),
              FixedText<16>("WEIGHT").view(), std::string_view("TYPED"), std::string_view("AT RISK")});
  const std::vector<CellText>& texts = cell_texts(cfg.model);
  for (int32_t cell = 1; cell <= mfgi_cells(cfg.model); ++cell) {
    const CellText& t = texts[static_cast<std::size_t>(cell - 1)];
    const int32_t k = mfgi_element(cfg.model, cell);
    const FixedText<16> weight(k == 0 ? std::string("1") : msg::cat("EXP(", element_name(k), ")"));
    fmt::write(summary_unit, cell_row,
               {cell, FixedText<24>(t.mother).view(), FixedText<27>(t.child).view(),
                weight.view(), counts.by_cell[static_cast<std::size_t>(cell)],
                counts.at_risk[static_cast<std::size_t>(cell)]});
  }
}

void write_estimates(const Estimates& e) {
  write_heading(e);
  for (int32_t k = 1; k < static_cast<int32_t>(e.role.size()); ++k) write_element(e, k);
  write_frequencies(e.frequencies);
  if (e.degrees_of_freedom == 0) {
    const locus_type& locus = sd.locus(cfg.model_locus(1));
    int32_t present = 0;
    for (int32_t a = 1; a <= locus.alleles; ++a)
      if (!absent_allele(a)) present = present == 0 ? a : -1;
    const bool flat = std::find(e.role.begin(), e.role.end(), ElementRole::not_informed) != e.role.end();
    if (present > 0)
      msg::write(msg::Route::SummaryOnly,
                 {msg::cat(" THE TESTED LOCUS ", locus.short_name.trim(), " DOES NOT VARY IN THE DATA: ONLY ALLELE ",
                           locus.allele_name(present).trim(), " HAS A FREQUENCY"),
                  " ABOVE 0, AND THERE IS NOTHING TO TEST."});
    else if (flat)
      msg::write(msg::Route::SummaryOnly, {" THE DATA DO NOT INFORM THE ELEMENTS: THE LIKELIHOOD IS THE SAME AT",
                                           " EVERY VALUE OF MFG_PAR, AND THERE IS NOTHING TO TEST."});
    else
      msg::write(msg::Route::SummaryOnly, {" NO ELEMENT IS ESTIMATED: THERE IS NOTHING TO TEST."});
    return;
  }
  write_test(e);
}

void warn_without_estimates(const Estimates& e) {
  for (int32_t k = 1; k < static_cast<int32_t>(e.role.size()); ++k) {
    const ElementRole role = e.role[static_cast<std::size_t>(k)];
    if (role == ElementRole::not_informed) {
      msg::write(msg::Route::Standard,
                 {msg::cat(msg::warning_head, "THE DATA DO NOT INFORM ", element_name(k),
                           ": THE LIKELIHOOD DOES NOT CHANGE WITH IT.")});
    } else if (role == ElementRole::not_identified) {
      msg::write(msg::Route::Standard,
                 {msg::cat(msg::warning_head, element_name(k), " HAS NO UNIQUE ESTIMATE: THE LIKELIHOOD IS NEARLY AS HIGH"),
                  msg::cat(" ", valley_text(e, k), ".")});
    } else if (without_finite_estimate(role)) {
      msg::write(msg::Route::Standard,
                 {msg::cat(msg::warning_head, element_name(k), " HAS NO FINITE ESTIMATE: THE LIKELIHOOD RISES WITHOUT BOUND"),
                  msg::cat(" ", direction_text(e, k), "."),
                  " THE TABLE OF PAIRS PER CELL IN THE SUMMARY FILE SHOWS WHERE THE PAIRS FALL."});
    }
  }
}

}  // namespace parlix::maternal_fetal
