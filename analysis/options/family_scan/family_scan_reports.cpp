/*
 * Turns finished score tests and refits into the summary tables and the optional plot file. The
 * entry point ranks the SNPs by p-value, writes the headings, then walks the best SNPs in sorted
 * order, building each row from locus data, test result, refit estimates and founder alleles. The
 * allele columns are kept in rank order, so that the plot pass, which runs in SNP order, finds
 * them again by rank instead of recomputing them. The configuration and the study data are read
 * from the shared cfg and sd, and p-values above 1 mark SNPs that were not tested.
 */
#include "options/family_scan/family_scan_reports.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "host/core/constants.h"
#include "host/core/fortran_format.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "host/core/tools.h"
#include "host/core/units.h"
#include "options/family_scan/family_scan_entry_checks.h"
#include "options/family_scan/marker_dosage_option.h"
#include "support/hardy_weinberg.h"
#include "support/plot_rows.h"
#include "support/report_cells.h"

namespace parlix::family_scan_option {
namespace {

using analysis_support::PlotRow;

// The allele columns of a best SNP, kept for its plot row.
struct AlleleColumns {
  FixedText<4> minor_allele{analysis_support::blank_allele};
  analysis_support::ReportNumber frequency;
  analysis_support::ReportNumber hardy_weinberg;
};

// Name, chromosome, position, group, model and genotyping rate of SNP u.
PlotRow describe(int32_t u) {
  PlotRow row;
  // With binary SNP files u indexes the snp_locus table, otherwise the locus table; group and
  // typing rate are filled from the former only.
  const bool binary = cfg.snp_binary_files != 0;
  row.name = binary ? sd.snp_locus(u).name.view() : sd.locus(u).name.view();
  const FixedText<8>& chromosome = binary ? sd.snp_locus(u).chromosome : sd.locus(u).chromosome;
  if (!chromosome.is_blank()) row.chromosome = chromosome;
  const int32_t position = binary ? sd.snp_locus(u).position : sd.locus(u).position;
  // Both forms are ten characters wide, so the column stays aligned when the position is zero or
  // negative.
  row.position = position > 0 ? fmt::format("(I10)", {int64_t{position}}) : std::string("        - ");
  row.model = "Codom";
  if (binary) {
    const snp_locus_type& snp = sd.snp_locus(u);
    if (snp.group > cfg.unassigned_snps) row.group = sd.snp_group(snp.group).name;
    const double typed = cfg.total_typed_at_snps;
    // With 1000 people typed and 20 in genotype_count(4), the rate is 980 / 1000 = 0.98.
    row.typing_rate = analysis_support::value_number((typed - snp.genotype_count(4)) / typed);
  }
  return row;
}

// The founders' minor allele, its frequency (the stored frequency of that allele when the
// founders' is below 1/people) and the Hardy-Weinberg p-value; blank on other chromosome types.
AlleleColumns founder_alleles(int32_t u, FArray<double, 1>& score) {
  AlleleColumns c;
  const marker_dosage_option::SnpAlleleModel m = marker_dosage_option::snp_allele_model(u);
  if (m.chromosome_type != 'A' && m.chromosome_type != 'Z' && m.chromosome_type != 'X') return c;
  marker_dosage_option::GenotypeCounts counts{};
  marker_dosage_option::fetch_founder_snp_genotypes(u, score, counts);
  double q = 0.0;
  int32_t minor = 0;
  double pvalue = 0.0;
  if (m.chromosome_type == 'X')
    analysis_support::xlinked_hardy_weinberg_test(score, q, minor, pvalue);
  else
    analysis_support::hardy_weinberg_test(score, q, minor, pvalue);
  const bool binary = cfg.snp_binary_files != 0;
  // Any value of minor other than 1, its initial 0 included, selects allele 2.
  const int32_t allele = minor == 1 ? 1 : 2;
  // With 500 people the cutoff is 0.002, so a founder frequency of 0 is replaced. The replacement
  // is read for the allele already chosen, so name and frequency still describe the same allele.
  if (q < 1.0 / cfg.people) {
    if (binary)
      q = allele == 1 ? m.allele1_frequency : 1.0 - m.allele1_frequency;
    else
      q = sd.locus(u).frequency(allele, 1);
  }
  if (binary)
    c.minor_allele = allele == 1 ? sd.snp_locus(u).allele1_name : sd.snp_locus(u).allele2_name;
  else
    c.minor_allele = sd.locus(u).allele_name(allele).view().substr(0, 4);
  // At most four characters of the name are kept, the width of the allele column.
  c.frequency = analysis_support::value_number(q);
  c.hardy_weinberg = analysis_support::value_number(pvalue);
  return c;
}

void fill_alleles(PlotRow& row, const AlleleColumns& c) {
  row.minor_allele = c.minor_allele;
  row.frequency = c.frequency;
  row.hardy_weinberg = c.hardy_weinberg;
}

// The estimate and standard error of trait t from column e of the refits, where they are shown.
void fill_estimates(PlotRow& row, const BestSnpFits& fits, int32_t t, int32_t e) {
  // Returning early leaves both columns as the row already had them. The standard error needs the
  // option switched on as well as a flag for refit column e.
  if (!fits.estimated(t, e)) return;
  row.effect = analysis_support::value_number(fits.estimate(t, e));
  if (cfg.standard_error_option == 1 && fits.estimated_sd(e))
    row.std_error = analysis_support::value_number(fits.std_error(t, e));
}

// With several traits, the line of each trait under a refitted SNP: its name, estimate and error.
void write_trait_lines(const BestSnpFits& fits, int32_t e) {
  for (int32_t t = 1; t <= cfg.quantitative_traits; ++t) {
    // A fresh row for each trait keeps a trait without an estimate from showing the numbers of the
    // one before.
    PlotRow row;
    fill_estimates(row, fits, t, e);
    const std::string_view name = sd.variable(sd.quantitative_trait(t).variable).name.view();
    fmt::write(summary_unit, "(1X,A20,T68,A11,2X,A11)",
               {name, analysis_support::table_cell(row.effect).view(), analysis_support::table_cell(row.std_error).view()});
  }
}

// The threshold is 0.05 / analysed, written as 1 / (20 * analysed): 500000 SNPs give 1e-7, or 7 on
// the log scale. The count must be positive, as it is a divisor; run_score_tests returns false
// when every SNP was skipped.
void write_headings(int32_t analysed) {
  const analysis_support::NumberCell threshold = analysis_support::value_cell(1.0 / (20.0 * analysed));
  const analysis_support::NumberCell log_threshold = analysis_support::log_cell(std::log10(20.0 * analysed));
  const std::string count_line = msg::cat("   P-VALUES HAVE BEEN CALCULATED FOR ", msg::int_text(analysed), " SNPS.");
  const std::string threshold_line =
      msg::cat("   THUS, THE BONFERRONI SIGNIFICANCE THRESHOLD IS ", analysis_support::sentence_text(threshold), ",");
  const std::string log_line =
      msg::cat("   WHICH ON THE -LOG10 SCALE IS ", analysis_support::sentence_text(log_threshold), ".");
  fmt::write(summary_unit, "(/(A))", {" ", "        EFFECT ESTIMATES UNDER ALTERNATE MODEL FOR THE TOP SNPS"});
  fmt::write(summary_unit, "(/(A))",
             {std::string_view(count_line), std::string_view(threshold_line), std::string_view(log_line), " "});
  // The last two heading lines name the trait lines that follow each SNP with several traits.
  const std::string_view trait = cfg.quantitative_traits > 1 ? "     (TRAIT)" : "            ";
  // Each alternative is 12 characters long, so the text after the gap lines up with or without the
  // trait labels.
  const std::string_view name = cfg.quantitative_traits > 1 ? "     (NAME )" : "            ";
  const std::string_view gap = "                                                                                  ";
  const std::string third = msg::cat(trait, gap, "BASED ON   FREQUENCY    P-VALUE       RATE");
  const std::string fourth = msg::cat(name, gap, "FOUNDERS  IN FOUNDERS  IN FOUNDERS");
  fmt::write(summary_unit, "(/(A))",
             {analysis_support::predictor_column_names[0], analysis_support::predictor_column_names[1],
              std::string_view(third), std::string_view(fourth), " "});
}

// Simes thresholds of the tested SNPs: an untested entry of p-value 0 goes first, so that every
// SNP is compared at its own rank.
void write_false_discovery_rates(const ScoreTests& tests, int32_t analysed) {
  FArray<double, 1> pvalue(analysed + 1);
  FArray<int32_t, 1> order(analysed + 1);
  pvalue(1) = 0.0;
  order(1) = 1;
  // The p-values are copied in sorted order, so the order array is simply 1, 2, 3 and so on,
  // shifted by one for the added entry.
  for (int32_t k = 1; k <= analysed; ++k) {
    pvalue(k + 1) = tests.score_pvalue(tests.sort_key(k));
    order(k + 1) = k + 1;
  }
  analysis_support::write_false_discovery_table(" FALSE DISCOVERY RATE THRESHOLDS FOR INDIVIDUAL PREDICTORS:", analysed,
                                                order, pvalue);
}

void write_plot_rows(const ScoreTests& tests, const BestSnpFits& fits, const FArray<int32_t, 1>& rank,
                     const std::vector<AlleleColumns>& top, int32_t analysed) {
  analysis_support::write_plot_header();
  for (const int32_t u : scanned_snps()) {
    const double p = tests.score_pvalue(u);
    // Skipped SNPs hold 2.0 and get no plot row.
    if (p > 1.0) continue;
    PlotRow row = describe(u);
    row.pvalue = analysis_support::value_number(p);
    const int32_t r = rank(u);
    // Element r - 1 of top was stored for the SNP at sorted place r, so this test also keeps
    // sort_key_lrt(r) within the refitted SNPs.
    if (r <= static_cast<int32_t>(top.size())) {
      if (fits.lrt_snps > 0 && cfg.quantitative_traits == 1) fill_estimates(row, fits, 1, fits.sort_key_lrt(r));
      fill_alleles(row, top[static_cast<std::size_t>(r - 1)]);
    }
    row.qq_observed = analysis_support::observed_log_number(p);
    // Subtracting 0.5 centres each rank in its interval: rank 1 of 1000 gives -log10(0.0005),
    // about 3.30, and the last rank stays just above 0.
    row.qq_expected = analysis_support::log_number(-std::log10((r - 0.5) / analysed));
    analysis_support::write_plot_row(row);
  }
  analysis_support::keep_plot_file();
}

}  // namespace

void write_single_snp_reports(const ScoreTests& tests, const BestSnpFits& fits, int32_t listed) {
  const int32_t analysed = cfg.total_snps - tests.skipped_snps;
  FArray<int32_t, 1> rank(static_cast<int32_t>(tests.score_pvalue.size()));
  tools::rank_reals(tests.score_pvalue, tests.sort_key, rank);
  // Refits override listed. Without them, listed = 10 with 4 tested SNPs gives 4 rows, and listed
  // = 0 still gives one.
  const int32_t top_rows = fits.lrt_snps > 0 ? fits.lrt_snps : std::max(1, std::min(listed, analysed));
  const bool several = cfg.quantitative_traits > 1;
  write_headings(analysed);

  // One buffer of a score per person serves the founder fetch of every listed SNP.
  FArray<double, 1> score(cfg.people);
  std::vector<AlleleColumns> top;
  for (int32_t f = 1; f <= top_rows; ++f) {
    const int32_t u = tests.sort_key(f);
    PlotRow row = describe(u);
    const double p = tests.score_pvalue(u);
    if (p <= 1.0) {
      row.pvalue = analysis_support::value_number(p);
      row.qq_observed = analysis_support::observed_log_number(p);
    }
    if (fits.lrt_snps > 0) {
      if (several) {
        row.effect = analysis_support::blank_number();
        row.std_error = analysis_support::blank_number();
      } else {
        fill_estimates(row, fits, 1, fits.sort_key_lrt(f));
      }
    }
    // Must run once per row, in rank order, because write_plot_rows looks the entry up by rank.
    top.push_back(founder_alleles(u, score));
    fill_alleles(row, top.back());
    analysis_support::write_table_row(row);
    // sort_key_lrt(f) turns the rank into the column of the refit arrays; the trait lines carry no
    // SNP name, so they must directly follow their SNP's row.
    if (several && fits.lrt_snps > 0) write_trait_lines(fits, fits.sort_key_lrt(f));
  }
  write_false_discovery_rates(tests, analysed);
  if (!cfg.plot_file.is_blank()) write_plot_rows(tests, fits, rank, top, analysed);
}

}  // namespace parlix::family_scan_option
