/*
 * Makes one pass over the persons and takes those without any trait value out of the SNP analyses,
 * with count serving both as the running total and as the sign that the heading is still due.
 */
#include "input/missing_phenotype_filter.h"

#include "host/core/constants.h"
#include "host/core/messages.h"
#include "host/core/structures.h"

namespace parlix::data_readers {

void filter_on_missing_phenotypes(int32_t& count) {
  const int32_t count_on_entry = count;
  for (int32_t i = 1; i <= cfg.people; ++i) {
    person_type& who = sd.person(i);
    if (who.typed_at_snps != 1) continue;
    bool has_value = false;
    // Stops at the first value below cfg.absent, as one is enough to keep the person; a value
    // equal to cfg.absent or above it counts as missing.
    for (int32_t j = 1; j <= cfg.quantitative_traits && !has_value; ++j)
      has_value = who.variable_value(sd.quantitative_trait(j).variable) < cfg.absent;
    if (has_value) continue;
    who.typed_at_snps = 0;
    if (count == count_on_entry)
      msg::write(msg::Route::OutputOnly,
                 {" THE FOLLOWING INDIVIDUALS ARE NOT ANALYZED", " DUE TO MISSING VALUES AT ALL QUANTITATIVE TRAITS.",
                  " PEDIGREE    INDIVIDUAL ", "   NAME         NAME    "});
    ++count;
    msg::write(msg::Route::OutputOnly, {who.pedigree_name.view(), who.name.view()}, "(1X,A8,5X,A8)");
  }
}

}  // namespace parlix::data_readers
