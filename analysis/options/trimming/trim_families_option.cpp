/*
 * Checks the settings of a trimming run and then takes one of two paths. Models that only break
 * pedigrees up go straight to the shared writers; the others are pruned pedigree by pedigree, from
 * core persons to kept persons to connected parts, and handed to a TrimmedOutput. That one object
 * serves the whole loop, because it prepares the output when it is made and carries names and a
 * counter from one pedigree to the next.
 */
#include "options/trimming/trim_families_option.h"

#include <algorithm>
#include <initializer_list>

#include "host/core/constants.h"
#include "host/core/messages.h"
#include "host/core/pedigree_view.h"
#include "host/core/structures.h"
#include "options/trimming/pedigree_pruning.h"
#include "options/trimming/trimmed_output.h"
#include "support/pedigree_writers.h"
#include "support/subpedigree_writer.h"

namespace parlix::trim_families_option {
namespace {

void stop_with(std::initializer_list<fmt::Item> lines) {
  msg::write(msg::Route::Standard, lines);
  sd.run_status.stop_program = 1;
}

// Models 5 to 9 and -1 break the pedigrees up with the shared writers, without pruning.
bool whole_file_model() { return cfg.model == -1 || (cfg.model >= 5 && cfg.model <= 9); }

// The entry checks in order; false after the error.
bool settings_allow_trimming() {
  const char* const head = " *** ERROR *** FOR THIS MODEL OF PEDIGREE TRIMMING,";
  if (whole_file_model() && !cfg.penetrance_file.is_blank()) {
    stop_with({head, " THERE MOST NOT BE A PENETRANCE FILE.", msg::terminated});
    return false;
  }
  if ((cfg.model == 9 || cfg.model == -1) && cfg.quantitative_traits <= 0) {
    stop_with({head, " THERE MUST BE AT LEAST ONE QUANTITATIVE TRAIT DEFINED.", msg::terminated});
    return false;
  }
  if ((cfg.model == 1 || cfg.model == 2) && cfg.affected_number == 0 && cfg.all_affected != 1) {
    stop_with({head, " AFFECTION STATUS MUST BE DEFINED.", msg::terminated});
    return false;
  }
  return true;
}

void write_whole_file() {
  using analysis_support::PartCriterion;
  switch (cfg.model) {
    case 5:
      analysis_support::print_nuclear_families();
      return;
    case 6:
      analysis_support::print_pedigree_parts(PartCriterion::Founder);
      return;
    case 7:
      analysis_support::print_pedigree_parts(PartCriterion::Parent);
      return;
    case 8:
      analysis_support::print_pedigree_parts(PartCriterion::Child);
      return;
    // Models 9 and -1 both arrive here, after settings_allow_trimming has made sure of a
    // quantitative trait.
    default:
      analysis_support::print_pedigree_parts(PartCriterion::QuantitativeTrait);
      return;
  }
}

}  // namespace

void reduce_pedigrees(rng_draws::WichmannHill&, const data_readers::SnpReplay&) {
  if (!settings_allow_trimming()) return;
  if (whole_file_model()) return write_whole_file();
  TrimmedOutput output;
  for (const PedigreeView view : all_pedigrees()) {
    analysis_support::mark_persons_without_snp_genotypes(view.first_person, view.last_twin);
    const PersonFlags core = core_persons(view);
    // Without a core person the leaf rule would remove everybody in the end, so the pedigree is
    // passed over at once.
    if (std::none_of(core.begin(), core.end(), [](uint8_t c) { return c != 0; })) continue;
    const PersonFlags kept = kept_persons(view, core);
    // A failed write ends the run here without close, so sd.new_order(0) does not receive the
    // counter.
    if (!output.write_pedigree(view, kept, form_parts(view, kept))) return;
  }
  output.close();
}

}  // namespace parlix::trim_families_option
