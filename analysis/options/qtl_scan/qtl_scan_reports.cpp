/*
 * Turns the scan state of the locus in hand into fixed-width rows of the summary file and messages
 * of the output file, and ranks the ten smallest p-values. The functions pass data to each other
 * only through ScanState. For each fitted locus check_low_counts has to run before
 * write_table_rows and update_top_list, because both build the printed name from the sign it
 * leaves. The closing reports read what the loci have gathered: the ranked records and the flag
 * that some locus was marked.
 */
#include "options/qtl_scan/qtl_scan_reports.h"

#include <string>
#include <string_view>
#include <vector>

#include "host/core/constants.h"
#include "host/core/field_text.h"
#include "host/core/fortran_format.h"
#include "host/core/messages.h"
#include "host/core/tools.h"
#include "options/qtl_scan/inbred_strain_scan.h"

namespace parlix::qtl_scan_option {
namespace {

constexpr std::string_view effect_heading =
    " LOCUS           CHROM      MAP    TRAIT      MOST NEGATIVE EFFECT   MOST POSITIVE EFFECT    P-VALUE";
constexpr std::string_view range_heading =
    " LOCUS           CHROM      MAP    TRAIT      MOST NEGATIVE EFFECT   MOST POSITIVE EFFECT    P-VALUE     RANGE";
constexpr std::string_view allele_heading =
    " NAME            NAME    POSITION   NAME       ALLELE    ESTIMATE     ALLELE    ESTIMATE";
constexpr std::string_view strain_heading =
    " NAME            NAME    POSITION   NAME       STRAIN    ESTIMATE     STRAIN    ESTIMATE";

// An allele name right-justified in eight characters.
std::string right_justified(const FixedText<8>& name) {
  const std::string_view t = name.trim();
  // The subtraction cannot go below zero, as a FixedText<8> trims to at most eight characters;
  // "A1" gets six blanks in front.
  return std::string(8 - t.size(), ' ') + std::string(t);
}

// The trimmed name followed by the low-count sign, in 18 characters.
FixedText<18> marked_name(const ScanState& s) { return msg::cat(s.locus_name_text.trim(), s.low_sign.view()); }

// The name of the tested locus in its summary rows. In the inbred-strain variant the name stands
// with two blanks.
FixedText<18> row_name(const ScanState& s) {
  return s.inbred ? FixedText<18>(msg::cat(s.locus_name_text.view(), "  ")) : marked_name(s);
}

// A summary row of trait k of the tested locus: the alleles (right-justified in eight characters)
// and effects of the most negative and the most positive effect, then the p-value text.
void write_table_row(const ScanState& s, int32_t k, std::string_view lo_name, std::string_view lo_effect,
                     std::string_view hi_name, std::string_view hi_effect) {
  const FixedText<8>& trait = sd.variable(sd.quantitative_trait(k).variable).short_name;
  // The two effects are written with a plain A, so their width is that of the text passed in:
  // callers must give ten characters, or the columns after them shift.
  fmt::write(summary_unit, "(A18,A4,1X,A10,2X,A8,2X,A8,2X,A,3X,A8,2X,A,3X,A9)",
             {row_name(s).view(), s.chromosome_text.view(), s.position_text.view(), trait.view(), lo_name, lo_effect,
              hi_name, hi_effect, s.p_value_text.view()});
}

}  // namespace

void write_table_header() {
  if (cfg.inbred_strain_association == 1) {
    msg::write(msg::Route::SummaryOnly, {effect_heading, strain_heading, " "});
    return;
  }
  const bool with_range = cfg.model != 1;
  msg::write(msg::Route::SummaryOnly, {with_range ? range_heading : effect_heading, allele_heading, " "});
}

// The bound is strict: 30 loci give no list, 31 give one.
bool expects_top_list(int32_t scan_loci) { return scan_loci > 30; }

void write_lrt_message(const ScanState& s) {
  const std::string at = msg::cat(" AT LOCUS ", s.locus_name_text.trim(), ".");
  const std::string p = msg::cat(" THIS HAS APPROXIMATE P-VALUE ", s.p_value_text.view(), ".");
  // E11.4 has room for a two-digit exponent only; a statistic that needs three digits takes the
  // field one wider. Both formats consume the same six items.
  msg::write(msg::Route::OutputOnly,
             {" THE LIKELIHOOD RATIO TEST STATISTIC IS ", s.lrt_statistic, at, " THIS CHI-SQUARE STATISTIC HAS ",
              int64_t{s.test_df}, " DEGREES OF FREEDOM.", p},
             fmt::needs_three_exponent_digits(s.lrt_statistic) ? "(/A,E12.4E3,A,/,A,I3,A,/,A)"
                                                                : "(/A,E11.4,A,/,A,I3,A,/,A)");
}

void write_no_test_message(const ScanState& s) {
  msg::write(msg::Route::OutputOnly, {msg::cat(" THE FIT AT LOCUS ", s.locus_name_text.trim(),
                                               " DID NOT REACH A MAXIMUM OF ITS LIKELIHOOD;"),
                                      " ITS LIKELIHOOD RATIO TEST IS LEFT OUT."});
}

void check_low_counts(ScanState& s) {
  std::vector<double> total(static_cast<std::size_t>(s.levels), 0.0);
  for (int32_t p = 1; p <= cfg.people; ++p) {
    // Persons without a usable trait value are left out, so an allele carried mostly by them can
    // still be marked low.
    if (s.uninformative(p) != 0) continue;
    for (int32_t l = 1; l <= s.levels; ++l) total[static_cast<std::size_t>(l - 1)] += sd.expected_alleles(l, p);
  }
  bool low = false;
  // One allele at the limit is enough: totals of 5.0 and 40.0 mark the locus, 5.1 and 40.0 do not.
  for (double t : total) low = low || t <= 5.0;
  if (!low) {
    // Clears the sign a previous locus may have left, which would otherwise be printed after this
    // name.
    s.low_sign.blank();
    return;
  }
  // Stays set for the rest of the scan, unlike low_sign, which belongs to one locus.
  s.any_low_counts = true;
  s.low_sign = "**";
  msg::write(msg::Route::OutputOnly,
             {msg::cat(msg::warning_head, "RESULTS FOR LOCUS ", s.locus_name_text.trim(), " ARE SUSPECT"),
              " DUE TO LOW IMPUTED ALLELE COUNTS! CONSIDER CONSOLIDATING ALLELES.", " "});
}

void write_table_rows(const ScanState& s) {
  const FArray<double, 1>& est = s.polygenic.fit.estimates;
  // In the inbred-strain variant the levels are strain blocks, each named by its lowest-numbered
  // strain.
  auto level_name = [&s](int32_t level) {
    if (s.inbred) return right_justified(block_name(s.block, level, cfg.population_factor_number));
    return right_justified(sd.locus(s.test_locus).allele_name(level));
  };
  const int32_t traits = cfg.quantitative_traits;
  for (int32_t k = 1; k <= traits; ++k) {
    // The locus effects are the last traits * levels mean parameters, one run of levels per trait.
    // With 2 traits, 3 levels and 10 mean parameters, trait 1 has d = 4 (estimates 5 to 7) and
    // trait 2 has d = 7 (8 to 10).
    const int32_t d = s.polygenic.terms.mean_parameters - (traits - k + 1) * s.levels;
    // These are the smallest and largest estimates, whatever their signs: effects 0.1 and 0.4 put
    // 0.1 in the negative column. With a single level both columns show level 1.
    int32_t lo = 1;
    int32_t hi = 1;
    for (int32_t a = 2; a <= s.levels; ++a) {
      if (est(d + a) < est(d + lo)) lo = a;
      if (est(d + a) > est(d + hi)) hi = a;
    }
    const std::string lo_name = level_name(lo);
    const std::string hi_name = level_name(hi);
    // The effects "(F10.4)", or in the exponent form of ten characters where they do not fit or
    // would show fewer than two significant digits (a trait in large or small units).
    const std::string lo_effect = field_text::fixed_or_exponent_text_keeping_small(est(d + lo), 10, 4);
    const std::string hi_effect = field_text::fixed_or_exponent_text_keeping_small(est(d + hi), 10, 4);
    write_table_row(s, k, lo_name, lo_effect, hi_name, hi_effect);
  }
}

void write_exact_fit_rows(ScanState& s, const std::vector<std::string>& causes) {
  // check_low_counts is not run for such a locus, so a sign from an earlier one has to be removed
  // here.
  s.low_sign.blank();
  s.p_value_text = cfg.quantitative_traits == 1 ? exact_fit_text : unranked_text;
  const std::string no_allele(8, ' ');
  const std::string no_effect(10, ' ');
  for (int32_t k = 1; k <= cfg.quantitative_traits; ++k)
    write_table_row(s, k, no_allele, no_effect, no_allele, no_effect);
  s.exact_fits.push_back({std::string(s.locus_name_text.trim()), causes});
}

void update_top_list(ScanState& s, double p, const locus_report_record* record) {
  if (!s.keep_top_list) return;
  // best_key holds 1-based slot numbers in order of increasing p-value, so its last entry names
  // the slot to give up; a value of 4 means index 3 in both best_pvalues and best_loci.
  const int32_t j = s.best_key[9] - 1;
  // A tie keeps the earlier locus, and the negated comparison also turns away a p-value that is
  // not a number.
  if (!(s.best_pvalues[static_cast<std::size_t>(j)] > p)) return;
  s.best_pvalues[static_cast<std::size_t>(j)] = p;
  if (record != nullptr) {
    s.best_loci[static_cast<std::size_t>(j)] = *record;
  } else {
    locus_report_record own;
    // Takes the name with its sign, so a suspect locus stays recognisable in the closing list.
    own.name = marked_name(s);
    own.name.remove_blanks();
    own.chromosome = s.chromosome_text;
    own.position = s.position_text;
    own.pvalue = s.p_value_text;
    s.best_loci[static_cast<std::size_t>(j)] = own;
  }
  // Ranks the slots again, so that the last key names the largest p-value at the next call and the
  // closing list can run from the smallest.
  tools::key_sort_reals(s.best_pvalues, s.best_key);
}

void write_closing_reports(const ScanState& s) {
  if (s.keep_top_list) {
    // The inbred-strain variant is tested here as well, since its table has no RANGE column under
    // either model.
    const bool with_range = cfg.model != 1 && !s.inbred;
    msg::write(msg::Route::SummaryOnly, {" ", " THE 10 MOST SIGNIFICANT LOCI IN THE ABOVE LIST."});
    msg::write(msg::Route::SummaryOnly,
               {with_range ? " LOCUS           CHROM      MAP         P-VALUE     RANGE"
                           : " LOCUS           CHROM      MAP         P-VALUE",
                " NAME            NAME    POSITION", " "});
    // Ten rows are written even if fewer loci received a p-value; slots never filled print their
    // initial record.
    for (int32_t i = 0; i < 10; ++i) {
      const locus_report_record& r = s.best_loci[static_cast<std::size_t>(s.best_key[static_cast<std::size_t>(i)] - 1)];
      if (with_range) {
        // Works on a copy because the state is const and the blanks are removed in place, so the
        // number follows the "+/-" directly.
        FixedText<9> range = r.range;
        range.remove_blanks();
        fmt::write(summary_unit, "(A18,A4,1X,A10,5X,A9,2A)",
                   {r.name.view(), r.chromosome.view(), r.position.view(), r.pvalue.view(), std::string_view(" +/- "),
                    range.view()});
      } else {
        fmt::write(summary_unit, "(A18,A4,1X,A10,5X,A9)",
                   {r.name.view(), r.chromosome.view(), r.position.view(), r.pvalue.view()});
      }
    }
    fmt::write(summary_unit, "(A)", {std::string_view("")});
  }
  // Stands outside the list's condition, so that a scan too short for a list still explains its **
  // marks.
  if (s.any_low_counts)
    msg::write(msg::Route::SummaryOnly,
               {msg::cat(msg::warning_head, "RESULTS FOR THE ABOVE LOCI MARKED WITH ** ARE SUSPECT DUE TO"),
                " LOW IMPUTED ALLELE COUNTS! CONSIDER CONSOLIDATING ALLELES AT THOSE LOCI."});
}

}  // namespace parlix::qtl_scan_option
