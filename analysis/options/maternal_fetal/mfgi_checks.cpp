/*
 * Stops the run before the peeling when the options or the study cannot support the analysis. The
 * tests run in order and end at the first that fails, so a run reports one error at a time, and
 * later tests may rely on what earlier ones established. Messages leave through the host's message
 * routine, and an error also sets the stop flag that callers outside can read.
 */
#include "options/maternal_fetal/mfgi_checks.h"

#include <string>
#include <vector>

#include "host/core/constants.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "options/maternal_fetal/mfgi_cells.h"
#include "options/maternal_fetal/mfgi_table.h"

namespace parlix::maternal_fetal {
namespace {

// Hands back false whatever the lines, so that a failed test can write its error and leave in a
// single return statement.
bool refuse(std::initializer_list<std::string> lines) {
  stop_with(lines);
  return false;
}

// If the model uses 3 elements and MFG_PAR holds 7, elements 4 to 7 are looked at, and each that
// is not 0 gets its own warning. The run goes on.
void warn_unused_elements() {
  const int32_t used = mfgi_elements(cfg.model);
  for (int32_t k = used + 1; k <= static_cast<int32_t>(cfg.mfg_par.size()); ++k) {
    if (cfg.mfg_par(static_cast<std::size_t>(k)) == 0.0) continue;
    msg::write(msg::Route::Standard,
               {msg::cat(msg::warning_head, "MFG_PAR(", msg::int_text(k), ") IS NOT 0, BUT MODEL ",
                         msg::int_text(cfg.model), " USES ONLY MFG_PAR(1) TO MFG_PAR(", msg::int_text(used),
                         ")."),
                " THE ELEMENT IS NOT USED."});
  }
}

}  // namespace

void stop_with(std::initializer_list<std::string> lines) {
  std::vector<fmt::Item> items(lines.begin(), lines.end());
  items.emplace_back(msg::terminated);
  msg::write(msg::Route::Standard, items);
  sd.run_status.stop_program = 1;
}

bool settings_fit_the_analysis() {
  // Comes first because the later steps choose by cfg.model, among them the count of elements in
  // warn_unused_elements.
  if (cfg.model < 1 || cfg.model > 4)
    return refuse({msg::cat(msg::error_head, "FOR THE MATERNAL-FETAL INCOMPATIBILITY OPTION THE MODEL MUST BE"),
                      msg::cat(" 1, 2, 3 OR 4; IT IS ", msg::int_text(cfg.model), ".")});
  // Must precede the next line, which reads entry 1 of the list of model loci.
  if (cfg.model_loci < 1)
    return refuse({msg::cat(msg::error_head, "THE MATERNAL-FETAL INCOMPATIBILITY OPTION NEEDS A MODEL LOCUS (MODEL_LOCI).")});
  const locus_type& locus = sd.locus(cfg.model_locus(1));
  // Model 4 passes here with whatever number of alleles the locus has.
  if (cfg.model <= 3 && locus.alleles != 2)
    return refuse({msg::cat(msg::error_head, "MODEL ", msg::int_text(cfg.model),
                               " READS ALLELE 2 OF THE FIRST MODEL LOCUS, ", locus.short_name.trim(), ","),
                      msg::cat(" WHICH MUST HAVE TWO ALLELES; IT HAS ", msg::int_text(locus.alleles), ".")});
  if (cfg.affected_number == 0 && cfg.all_affected != 1)
    return refuse({msg::cat(msg::error_head, "THE MATERNAL-FETAL INCOMPATIBILITY OPTION NEEDS AFFECTION STATUS:"),
                   " NAME IT WITH AFFECTED_LOCUS_OR_FACTOR (OR SET ALL_AFFECTED)."});
  // Follows the test of affection status, without which no child could be told to be affected.
  if (!some_affected_child_with_mother())
    return refuse({msg::cat(msg::error_head, "NO AFFECTED CHILD HAS ITS MOTHER IN THE STUDY:"),
                      " THE MATERNAL-FETAL INCOMPATIBILITY OPTION HAS NOTHING TO TEST."});
  warn_unused_elements();
  return true;
}

}  // namespace parlix::maternal_fetal
