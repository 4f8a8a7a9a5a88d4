/*
 * Carries imputed allele counts into the person records as extra quantitative variables and writes
 * them out at the end. start reserves a consecutive range of variables for each locus, store fills
 * the range of one locus from sd.expected_alleles, and finish writes both new files; they have to
 * run in that order. Until finish, cfg.variables keeps its old value, so the new entries lie
 * beyond the counted ones.
 */
#include "options/qtl_scan/qtl_new_files.h"

#include <string>

#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/fortran_format.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "host/core/units.h"
#include "host/input_data/definition_writer.h"
#include "host/input_data/new_pedigree_records.h"

namespace parlix::qtl_scan_option {

namespace {
// This file fills in the configuration record.
constinit Constants& cfg = configuration_record;
}  // namespace

void NewVariables::start(const FArray<int32_t, 1>& loci, int32_t n) {
  input_data::write_new_pedigree_format_lines();
  old_variables_ = cfg.variables;
  first_.allocate(n);
  count_ = 0;
  for (int32_t m = 1; m <= n; ++m) {
    // Offsets are running totals: loci with 2, 3 and 2 alleles get 0, 2 and 5, and count_ ends at
    // 7. With 4 old variables the second locus holds variables 7 to 9.
    first_(m) = count_;
    count_ += sd.locus(loci(m)).alleles;
  }
  names_.allocate(count_);
  for (int32_t m = 1; m <= n; ++m) {
    const locus_type& locus = sd.locus(loci(m));
    for (int32_t v = 1; v <= locus.alleles; ++v) {
      FixedText<16>& name = names_(first_(m) + v);
      name = msg::cat(locus.short_name.trim(), ":", locus.allele_name(v).trim());
      name.remove_blanks();
    }
  }
  const int32_t total = old_variables_ + count_;
  for (int32_t p = 1; p <= cfg.people; ++p) {
    person_type& who = sd.person(p);
    who.variable_value.resize_keep(Bounds(1, total));
    who.variable_text.resize_keep(Bounds(1, total));
    // Only the new entries are initialised. A locus that is never stored keeps these absent values
    // and blank texts in the new file.
    for (int32_t v = old_variables_ + 1; v <= total; ++v) {
      who.variable_value(v) = cfg.absent;
      who.variable_text(v).blank();
    }
  }
}

// levels may not exceed the allele count reserved in start, or the values would run into the range
// of the next locus.
bool NewVariables::store(int32_t m, const FixedText<16>& locus_name, int32_t levels) {
  const int32_t base = old_variables_ + first_(m);
  msg::write(msg::Route::OutputOnly, {" VARIABLES IN NEW PEDIGREE FILE CORRESPONDING TO IMPUTED ALLELE COUNTS", " ",
                                      "  LOCUS             STARTING   ENDING", "  NAME              VARIABLE  VARIABLE",
                                      " "});
  fmt::write(output_unit, "(2X,A16,1X,I6,4X,I6)", {locus_name.view(), int64_t{base + 1}, int64_t{base + levels}});
  for (int32_t p = 1; p <= cfg.people; ++p) {
    person_type& who = sd.person(p);
    for (int32_t a = 1; a <= levels; ++a) {
      const double value = sd.expected_alleles(a, p);
      who.variable_value(base + a) = value;
      FixedText<16>& text = who.variable_text(base + a);
      text.blank();
      // An absent value skips the conversion and leaves its text blank.
      if (value < cfg.absent && fmt::write_internal("(F8.5)", {value}, text.data(), 8) != 0) {
        msg::write(msg::Route::Standard,
                   {msg::cat(msg::error_head, "PROBLEM CONVERTING QUANTITATIVE VALUE IN NEW PEDIGREE FILE."),
                    msg::terminated});
        return false;
      }
    }
  }
  return true;
}

void NewVariables::finish() {
  // The count is raised for the person records, lowered for the definition file, where the new
  // variables are passed separately by count_ and names_, and raised again so that they count from
  // then on.
  cfg.variables = old_variables_ + count_;
  for (int32_t d = 1; d <= cfg.pedigrees; ++d) {
    const pedigree_summary_type& summary = sd.pedigree_summary(d);
    const int32_t n = summary.females + summary.males;
    static_cast<void>(input_data::write_new_pedigree_record(n, summary.name.view(), sd.pedigree_copies(d)));
    // People of a pedigree are numbered consecutively: start 11 with 3 females and 2 males covers
    // 11 to 15.
    for (int32_t p = sd.pedigree_start(d); p <= sd.pedigree_start(d) + n - 1; ++p)
      static_cast<void>(input_data::write_new_person_record(p));
  }
  cfg.variables = old_variables_;
  input_data::write_old_loci_to_new_def_file(1, 0, 0);
  input_data::write_factors_vars_superloci(1, 1, 0, FArray<locus_type, 1>(1), count_, names_);
  cfg.variables = old_variables_ + count_;
  io::close(new_def_unit);
  io::close(new_ped_unit);
}

}  // namespace parlix::qtl_scan_option
