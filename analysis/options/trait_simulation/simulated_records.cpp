/*
 * Turns the simulated values and genotypes into the lines of the new pedigree file. Constructing
 * the object writes the format lines and resets the numbering, write_pedigree is then called once
 * for each pedigree in file order, and close stores the final count. Each person's original fields
 * are loaded first and only the simulated columns are replaced, so everything else passes through.
 * One counter runs on across the pedigrees.
 */
#include "options/trait_simulation/simulated_records.h"

#include <span>

#include "host/core/constants.h"
#include "host/core/fortran_format.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "input/pedigree/pedigree_reader.h"

namespace parlix::simulate_traits_option {
namespace {

// The genotype a1 <= a2 of person i at `locus` as allele names around the first separator.
FixedText<10> genotype_text(int32_t i, int32_t locus) {
  // An allele number below 1 gives an empty text, hence a blank column. Alleles named A and B with
  // the separator "/" give "A/B".
  const locus_type& l = sd.locus(locus);
  const int32_t a1 = sd.genotype(1, i, locus);
  const int32_t a2 = sd.genotype(2, i, locus);
  if (a1 < 1 || a2 < 1) return {};
  return FixedText<10>(msg::cat(l.allele_name(a1).trim(), cfg.allele_separator(1).view(), l.allele_name(a2).trim()));
}

}  // namespace

// The longer form fills the 16 characters exactly for a negative value: sign, digit, point, eight
// decimals, E, exponent sign and three digits.
bool simulated_value_text(double value, FixedText<16>& text) {
  text.blank();
  // A three-digit exponent leaves no room for its letter in ES15.8 ("1.00000000+100"); the
  // exponent field of three digits keeps it.
  if (fmt::write_internal(fmt::needs_three_exponent_digits(value) ? "(ES16.8E3)" : "(ES15.8)", {value}, text) != 0)
    return false;
  text.remove_blanks();
  return true;
}

SimulatedRecords::SimulatedRecords() : records_(analysis_support::snps_typed_flag()) {
  data_readers::write_new_file_formats();
  analysis_support::reset_new_order();
}

bool SimulatedRecords::write_pedigree(const PedigreeView& pedigree, const FArray<double, 2>& values,
                                      int32_t major_locus) {
  const PedigreeName& name = sd.pedigree_summary(pedigree.pedigree).name;
  records_.write_pedigree_record(pedigree.persons(), name, pedigree.pedigree);
  for (int32_t i = pedigree.first_person; i <= pedigree.last_twin; ++i) {
    records_.load(i);
    std::span<FixedText<16>> variables = records_.variables();
    for (int32_t t = 1; t <= cfg.quantitative_traits; ++t) {
      // Variables are numbered from 1 and the span from 0, so variable 5 is element 4.
      FixedText<16>& text = variables[static_cast<std::size_t>(sd.quantitative_trait(t).variable - 1)];
      const double value = values(t, i - pedigree.first_person + 1);
      // Such a value marks a trait that was not simulated. The column is blanked, since it still
      // holds the person's original value from load.
      if (value >= cfg.absent) {
        text.blank();
        continue;
      }
      if (!simulated_value_text(value, text)) {
        msg::write(msg::Route::Standard,
                   {msg::cat(msg::error_head, "PROBLEM CONVERTING QUANTITATIVE VALUE IN NEW PEDIGREE FILE."),
                    msg::terminated});
        sd.run_status.stop_program = 1;
        return false;
      }
    }
    if (major_locus > 0) records_.phenotypes()[static_cast<std::size_t>(major_locus - 1)] = genotype_text(i, major_locus);
    records_.write_person(i, name, sd.father(i) > 0, counter_);
  }
  return true;
}

// Element 0 holds the total, so this must follow the last pedigree.
void SimulatedRecords::close() const { sd.new_order(0) = counter_; }

}  // namespace parlix::simulate_traits_option
