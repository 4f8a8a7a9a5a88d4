/*
 * Builds one line of the new penetrance file from a value and the stored names, converting the
 * value first so that a failed conversion returns before anything is written to that file.
 */
#include "support/penetrance_lines.h"

#include <string>

#include "host/core/constants.h"
#include "host/core/fortran_format.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "input/penetrance_file.h"

namespace parlix::analysis_support {

int32_t print_penetrance(double value, const FixedText<1>& separator, int32_t allele1, int32_t allele2, int32_t person,
                         const PedigreeName& pedigree_name, int32_t locus) {
  FixedText<16> value_text;
  const int32_t status = data_readers::penetrance_value_text(value, value_text);
  if (status != 0) {
    msg::write(
        msg::Route::Standard,
        {msg::cat(msg::error_head, "PROBLEM CONVERTING QUANTITATIVE VALUE FOR NEW PENETRANCE FILE."), msg::terminated});
    // The converter's own status goes back, so the caller has to act on it.
    return status;
  }
  const locus_type& l = sd.locus(locus);
  const person_type& who = sd.person(person);
  // Allele order is kept: names 1 and 2 with separator / give 1/2, and swapped arguments give 2/1.
  const std::string genotype = msg::cat(l.allele_name(allele1).trim(), separator.view(), l.allele_name(allele2).trim());
  fmt::write(
      new_pen_unit, cfg.pen_format_output.trim(),
      {pedigree_name.trim(), who.name.trim(), l.name.trim(), genotype, value_text.view(), who.phenotype(locus).trim()});
  return 0;
}

}  // namespace parlix::analysis_support
