/*
 * Writes the kept persons of each pedigree as one or more sub-pedigrees, along with their
 * penetrances when a new penetrance file is open. The constructor prepares the files and the order
 * record, write_pedigree is then called once per pedigree and passes each kept part to write_part,
 * and close stores the final counter. The claimed names and the counter last for the whole run,
 * while the person lists are refilled as the work moves on. A false return tells the caller to
 * stop.
 */
#include "options/trimming/trimmed_output.h"

#include <cmath>

#include "host/core/constants.h"
#include "host/core/gcc_false_positives.h"
#include "host/core/structures.h"
#include "host/core/units.h"
#include "input/pedigree/pedigree_reader.h"
#include "support/penetrance_lines.h"

namespace parlix::trim_families_option {
namespace {

// The sub-pedigrees made from one pedigree in a run: their count over the whole run, for the
// host's record of where each came from.
int32_t output_pedigrees = 0;

// The entry at the position of a new sub-pedigree holds the number of the pedigree it was cut
// from. Without the array, or once it is full, nothing is stored and the count stands still.
void record_source(int32_t p) {
  if (!sd.pedigree_source.allocated() || output_pedigrees >= sd.pedigree_source.ubound(1)) return;
  sd.pedigree_source(++output_pedigrees) = p;
}

}  // namespace

// Members are initialized in the order of their declaration, so snps_typed_ must be declared
// before records_, which is built from it.
TrimmedOutput::TrimmedOutput()
    : snps_typed_(analysis_support::snps_typed_flag()),
      penetrance_file_open_(io::is_open(new_pen_unit)),
      records_(snps_typed_) {
  if (cfg.option != 32) data_readers::write_new_file_formats();
  analysis_support::reset_new_order();
}

bool TrimmedOutput::write_pedigree(const PedigreeView& view, const PersonFlags& kept, const PedigreeParts& parts) {
  const int32_t p = view.pedigree;
  const int32_t first = view.first_person;
  const auto is_kept = [&](int32_t i) { return kept[static_cast<std::size_t>(i - first)] != 0; };
  analysis_support::normalize_pedigree_name(p);
  // The number of kept parts is needed before the first is written, because it decides whether
  // names carry a label. Removed persons form parts of their own and are not counted: if person 3
  // of five is removed and the rest are connected, the labels are 1 and 3 but kept_parts is 1.
  int32_t kept_parts = 0;
  for (int32_t k = 1; k <= parts.count; ++k)
    if (is_kept(first + parts.labels(k) - 1)) ++kept_parts;
  if (!analysis_support::parts_can_be_labelled(p, kept_parts)) return false;
  // Cleared once per pedigree, not per part, so nobody is listed twice even when reached both as a
  // member and through a twin chain.
  listed_.assign(static_cast<std::size_t>(view.persons()), 0);
  const auto list = [&](int32_t i) {
    uint8_t& seen = listed_[static_cast<std::size_t>(i - first)];
    if (seen == 0) persons_.push_back(i);
    seen = 1;
  };
  const PedigreeName& pedigree_name = sd.pedigree_summary(p).name;
  int32_t k = 0;
  for (int32_t label = 1; label <= parts.count; ++label) {
    const int32_t h = parts.labels(label);
    if (!is_kept(first + h - 1)) continue;
    // Counts kept parts only, so the labels have no gaps where removed persons were passed over.
    ++k;
    record_source(p);
    PedigreeName name = pedigree_name;
    if (cfg.option == 32) {
      PARLIX_GCC12_FALSE_POSITIVE("-Wrestrict")  // a text and a temporary string: GCC bug 105651
      name = analysis_support::subpedigree_name(kept_parts > 1 ? "P" + analysis_support::subpedigree_label(k) : "P",
                                                pedigree_name);
      PARLIX_GCC12_FALSE_POSITIVE_END
    } else if (kept_parts > 1) {
      name = analysis_support::subpedigree_name(analysis_support::subpedigree_label(k), pedigree_name);
    }
    // Claimed before anything of the part is written, so a refused name leaves no half-written
    // sub-pedigree.
    if (!names_.claim(name, p)) return false;
    persons_.clear();
    for (int32_t v = h; v != 0; v = parts.next(v)) {
      list(first + v - 1);
      // Co-twins are listed whatever their own kept flag says. In file order the core mark moves
      // to the primary, so a childless co-twin is pruned and comes back only through this chain.
      for (int32_t j = sd.next_twin(first + v - 1); j > 0; j = sd.next_twin(j)) list(j);
    }
    if (!write_part(view, kept, persons_, name)) return false;
  }
  return true;
}

bool TrimmedOutput::write_part(const PedigreeView& view, const PersonFlags& kept, const std::vector<int32_t>& persons,
                               const PedigreeName& name) {
  // This record takes the number of persons, which is why the list must be complete before the
  // first person is written.
  records_.write_pedigree_record(static_cast<int32_t>(persons.size()), name, view.pedigree);
  for (int32_t i : persons) {
    const int32_t father = sd.father(i);
    // The father's flag decides for both parents. A child whose parents were pruned gets false
    // here.
    const bool parents =
        father > 0 && kept[static_cast<std::size_t>(kept_flag_index(view, father) - view.first_person)] != 0;
    records_.load(i);
    // Has to stand between load and write_person, since it blanks the texts held in records_.
    if (cfg.option == 32) blank_texts(i);
    records_.write_person(i, name, parents, counter_);
    if (!write_penetrances(i, name)) return false;
  }
  return true;
}

// An affected person loses only the suppressed columns; anybody else loses every phenotype and
// variable text. Loci and variables are numbered from 1, hence the + 1.
void TrimmedOutput::blank_texts(int32_t i) {
  const bool keep_unsuppressed = affected(i);
  std::span<FixedText<10>> phenotypes = records_.phenotypes();
  for (std::size_t c = 0; c < phenotypes.size(); ++c)
    if (!keep_unsuppressed || sd.locus(static_cast<int64_t>(c + 1)).suppressed != 0) phenotypes[c].blank();
  std::span<FixedText<16>> variables = records_.variables();
  for (std::size_t v = 0; v < variables.size(); ++v)
    if (!keep_unsuppressed || sd.variable(static_cast<int64_t>(v + 1)).suppressed != 0) variables[v].blank();
}

// The person's penetrances that differ from the default by more than 1e-8, when a new penetrance
// file is open: person-specific penetrances that the host built for a run without one have no
// file to go to.
bool TrimmedOutput::write_penetrances(int32_t i, const PedigreeName& name) const {
  if (!penetrance_file_open_ || !sd.pen_matrix.allocated()) return true;
  for (int64_t m = 1; m <= sd.pen_matrix.size(); ++m) {
    const pen_matrix_type& matrix = sd.pen_matrix(m);
    if (matrix.zero_default(i) && cfg.default_penetrance_is_zero != 0) continue;
    const int32_t alleles = sd.locus(matrix.locus).alleles;
    for (int32_t a1 = 1; a1 <= alleles; ++a1) {
      for (int32_t a2 = 1; a2 <= alleles; ++a2) {
        const double v = matrix.penetrance(a1, a2, i);
        // Written as a negated comparison so that a value that is not a number is skipped too.
        if (!(std::abs(v - cfg.default_penetrance) > 1e-8)) continue;
        if (analysis_support::print_penetrance(v, cfg.ordered_allele_separator, a1, a2, i, name, matrix.locus) != 0) {
          sd.run_status.stop_program = 1;
          return false;
        }
      }
    }
  }
  return true;
}

// Meant for the end of the run, once the last pedigree has been written and counter_ is final.
void TrimmedOutput::close() const { sd.new_order(0) = counter_; }

}  // namespace parlix::trim_families_option
