#include "options/kinship/global_snp_kinship.h"

#include <cmath>
#include <string>

#include "host/core/constants.h"
#include "host/core/fortran_format.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "host/core/tools.h"
#include "host/core/units.h"
#include "options/kinship/kinship_report_lines.h"

namespace parlix::dense_relatedness_option {

void estimate_global_kinships(int32_t p, std::span<const double> numerator, std::span<const double> denominator) {
  const int32_t first = sd.pedigree_start(p);
  const int32_t last = sd.pedigree_twin_finish(p);
  const FArray<double, 1>& pedigree_kinship = sd.kinship_coefficient(p, 0).values;
  FArray<double, 1>& estimate = sd.kinship_coefficient(p, 1).values;
  for (int32_t i = first; i <= last; ++i) {
    for (int32_t j = first; j <= i; ++j) {
      const int64_t q = tools::locate_vector_index(i, j, first - 1);
      const double num = numerator[static_cast<std::size_t>(q - 1)];
      const double den = denominator[static_cast<std::size_t>(q - 1)];
      if (!(den > 0.0)) {
        estimate(q) = pedigree_kinship(q);
      } else if (num > 0.0) {
        double phi = num / den;
        if (i == j && !(phi >= 0.5)) phi = 0.5;
        estimate(q) = phi;
      } else if (i == j) {
        estimate(q) = 0.5;
      }
    }
  }
}

void write_global_kinship_title() {
  msg::write(msg::Route::SummaryOnly, {"              SNP-BASED GLOBAL KINSHIP ESTIMATES FOR EACH PEDIGREE",
                                       "                   AT ALL PAIRS OF INDIVIDUALS WITH SNP DATA."});
}

void write_global_kinship_table(int32_t p, bool xlinked) {
  const int32_t first = sd.pedigree_start(p);
  const int32_t last = sd.pedigree_twin_finish(p);
  const FArray<double, 1>& pedigree_kinship = sd.kinship_coefficient(p, 0).values;
  const FArray<double, 1>& estimate = sd.kinship_coefficient(p, 1).values;
  msg::write(msg::Route::SummaryOnly, {"     PEDIGREE          INDIVIDUALS         GLOBAL KINSHIPS   ",
                                       "  NUMBER   NAME      FIRST     SECOND    PED-BASED  SNP-BASED", " "});
  for (int32_t i = first; i <= last; ++i) {
    const person_type& a = sd.person(i);
    for (int32_t j = first; j <= i; ++j) {
      const person_type& b = sd.person(j);
      const int64_t q = tools::locate_vector_index(i, j, first - 1);
      FixedText<8> snp_column("    --  ");
      if (a.typed_at_snps != 0 && b.typed_at_snps != 0) (void)fmt::write_internal("(F8.5)", {estimate(q)}, snp_column);
      (void)fmt::write(summary_unit, "(I8,2X,A8,3X,A8,2X,A8,2X,F8.5,3X,A8)",
                       {int64_t{p}, a.pedigree_name.view(), a.name.view(), b.name.view(), pedigree_kinship(q),
                        snp_column.view()});
    }
  }
  relatedness_option::write_average_inbreeding(p, estimate, xlinked);
}

}  // namespace parlix::dense_relatedness_option
