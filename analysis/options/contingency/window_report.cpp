/*
 * Turns the permutation results of one window into a block of summary text, written through
 * Fortran-style formats. print_window_results first has type_text decode the codes of entry d into
 * names, then writes the locus names, both p-values, that type and the two sample sizes in a fixed
 * order. The functions keep no state of their own: they read the study tables sd and the
 * configuration cfg, which must be filled before the call.
 */
#include "options/contingency/window_report.h"

#include <initializer_list>
#include <string>
#include <utility>

#include "host/core/constants.h"
#include "host/core/field_text.h"
#include "host/core/fortran_format.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "host/core/units.h"

namespace parlix::contingency_option {

using analysis_support::DataMode;

std::string type_text(DataMode mode, const EntryTable& table, int32_t w, int32_t width, int32_t d) {
  std::string text;
  // j counts positions in the model, and cfg.model_locus turns each into the study's own locus
  // number.
  for (int32_t j = w; j <= w + width - 1; ++j) {
    const locus_type& l = sd.locus(cfg.model_locus(j));
    const int32_t q = table.data_vector(j, d);
    if (j > w) text += ',';
    switch (mode) {
      case DataMode::haplotype:
        text += l.allele_name(q).trim();
        break;
      case DataMode::genotype:
        // The code is (a2 - 1) * alleles + a1, so remainder and quotient of q - 1 give back a1 and
        // a2. With 3 alleles, q = 8 gives 7 % 3 + 1 = 2 and 7 / 3 + 1 = 3. This holds for q of at
        // least 1, so entry d must be complete over the window.
        text += l.allele_name((q - 1) % l.alleles + 1).trim();
        text += cfg.allele_separator(1).view()[0];
        text += l.allele_name((q - 1) / l.alleles + 1).trim();
        break;
      case DataMode::phenotype:
        text += sd.person(table.map_to_person(d)).phenotype(cfg.model_locus(j)).trim();
        break;
    }
  }
  // The limit applies to the joined text, not to each locus: two loci share 20 characters, and a
  // long first name can crowd out the second. Blanks are stripped after the cut because the cut
  // may expose one.
  const auto room = static_cast<std::size_t>(10 * width);
  if (text.size() > room) text.resize(room);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// An error of 0.0123 is doubled and formatted as " 0.0246000", then returned as "0.0246000 ", so
// the width stays 10.
std::string bound_text(double error) {
  std::string text = fmt::format("(F10.7)", {2.0 * error});
  const std::size_t lead = text.find_first_not_of(' ');
  if (lead == std::string::npos) return text;
  return text.substr(lead) + std::string(lead, ' ');
}

namespace {

// At p = 0 or p = 1 the permutation test reports a standard error of 0, so the bound is left out
// there.
void write_p_value(std::string_view title, double p, double error) {
  if (p <= 0.0 || p >= 1.0)
    fmt::write(summary_unit, "(A,F10.7)", {title, p});
  else
    fmt::write(summary_unit, "(A,F10.7,2A)", {title, p, std::string_view(" +/- "), bound_text(error)});
}

}  // namespace

void print_window_results(DataMode mode, const EntryTable& table, int32_t w, int32_t width, int32_t n,
                          int32_t first_label, const WindowResult& result, int32_t d) {
  const std::string type = type_text(mode, table, w, width, d);
  if (width == 1) {
    fmt::write(summary_unit, "(/2A)",
               {std::string_view(" LOCUS NAME                : "), sd.locus(cfg.model_locus(w)).short_name.view()});
  } else {
    fmt::write(summary_unit, "(/2A)",
               {std::string_view(" FIRST LOCUS NAME          : "), sd.locus(cfg.model_locus(w)).short_name.view()});
    fmt::write(summary_unit, "(2A)",
               {std::string_view(" LAST LOCUS NAME           : "),
                sd.locus(cfg.model_locus(w + width - 1)).short_name.view()});
  }
  write_p_value(" FISHER P-VALUE            :", result.p1, result.e1);
  write_p_value(" ZMAX   P-VALUE            :", result.p2, result.e2);
  fmt::write(summary_unit, "(3A)", {std::string_view(" MOST ABERRANT TYPE        :"), std::string_view(" "), type});
  // The names of alleles 1 and 2 at the affection locus serve as the names of the two labels.
  const locus_type& affection = sd.locus(cfg.affected_number);
  // The sample sizes "(I6)", or a blank and all their digits beyond 999999 entries (the haplotypes
  // of a large study's controls).
  for (const auto& [label, size] : {std::pair{1, first_label}, std::pair{2, n - first_label}}) {
    const std::string size_text = field_text::integer_or_wider_text(size, 6);
    fmt::write(summary_unit, "(A,A8,2A)",
               {std::string_view(" "), affection.allele_name(label).view(), std::string_view(" SAMPLE SIZE      :"),
                std::string_view(size_text)});
  }
  // The p-values with the seven decimals of the summary.
  if (cfg.verbose != 0)
    fmt::write(screen_unit, "(A,I0,A,F9.7,1X,F9.7)",
               {std::string_view(" WINDOW = "), int64_t{w}, std::string_view("   P-VALUES = "), result.p1, result.p2});
}

}  // namespace parlix::contingency_option
