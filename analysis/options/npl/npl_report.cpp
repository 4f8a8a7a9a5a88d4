/*
 * Prints the summary table of a finished NPL run: a title, the way the null distribution was
 * obtained, the headings and one row per analysis point. The plan's model picks the title,
 * headings and row format together, while plan.statistics sets how many p-values go into a row, so
 * the two have to agree.
 */
#include "options/npl/npl_report.h"

#include <string>
#include <vector>

#include "host/core/constants.h"
#include "host/core/fortran_format.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "host/core/units.h"

namespace parlix::npl_option {
namespace {

// The slash of the default format leaves one blank line first; further items reuse only the inner
// (A), so each gets its own line without another blank.
void to_summary(std::initializer_list<fmt::Item> items, std::string_view format = "(/(A))") {
  msg::write(msg::Route::SummaryOnly, items, format);
}

void write_method(const SharingPlan& plan) {
  if (plan.replicates > 0) {
    const std::string with = msg::cat("                  WITH ", msg::int_text(plan.replicates), " REPLICATES PER PEDIGREE AND");
    to_summary({"             OBTAINED USING THE GOLD STANDARD, REPLICATE POOL METHOD", with}, "(A)");
  } else {
    to_summary({"             OBTAINED USING THE CONSERVATIVE, FULL ENUMERATION METHOD"}, "(A)");
  }
  const std::string trials = msg::cat("                      WITH ", msg::int_text(plan.samples), " OVERALL TRIALS");
  to_summary({trials}, "(A,I8)");
}

}  // namespace

void write_sharing_report(const SharingPlan& plan, bool any_pedigree_used, const FArray<double, 2>& pvalue) {
  if (!any_pedigree_used) {
    to_summary({" NO PEDIGEES ANALYZED.", " "});
    return;
  }
  const bool affection = plan.model == 1;
  to_summary({affection ? "            P-VALUES OF NON-PARAMETRIC MARKER ALLELE SHARING STATISTICS"
                        : "                 P-VALUES OF NON-PARAMETRIC Q-NPL STATISTIC"});
  write_method(plan);
  if (affection) {
    to_summary({" LOCUS            CHR     NEUTER   RECESSIVE    ADDITIVE    ADDITIVE    DOMINANT"});
    to_summary({" NAME             NAME   MAP (cM)     STAT     PAIRS STAT   ALL STAT      STAT  "}, "(A,/)");
  } else {
    to_summary({" LOCUS            CHR     NEUTER      Q-NPL "});
    to_summary({" NAME             NAME   MAP (cM)    P-VALUE"}, "(A,/)");
  }
  // The repeat count before the last group has to equal plan.statistics: 4 under model 1,
  // otherwise 1.
  const std::string_view row_format =
      affection ? "(1X,A16,1X,A4,1X,F9.2,4(2X,F10.6))" : "(1X,A16,1X,A4,1X,F9.2,1(2X,F10.6))";
  for (int32_t p = 1; p <= plan.points; ++p) {
    // Sex-specific positions of 0.10 and 0.14 Morgans print as 50 x 0.24 = 12.00 cM.
    std::vector<fmt::Item> items{sd.map_name(p).view(), sd.map_chrom_name(p).view(), point_position(p)};
    for (int32_t j = 1; j <= plan.statistics; ++j) items.emplace_back(pvalue(j, p));
    fmt::write(summary_unit, row_format, items);
  }
  to_summary({});
}

}  // namespace parlix::npl_option
