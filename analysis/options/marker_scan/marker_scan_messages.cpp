/*
 * Builds the option's shared messages and hands them to msg::write, which takes a route for each.
 * Nothing here ends the option: a fatal message only raises a flag in the shared run status, so
 * the caller must still return by itself.
 */
#include "options/marker_scan/marker_scan_messages.h"

#include <vector>

#include "host/core/constants.h"
#include "host/core/structures.h"
#include "support/tuning_constant.h"

namespace parlix::marker_scan_option {

void stop_with(std::initializer_list<fmt::Item> lines) {
  msg::write(msg::Route::Standard, lines);
  sd.run_status.stop_program = 1;
}

// Valid only once check_trait_and_snps has set run.trait_variable, which indexes the shared
// variable table.
std::string trait_name(const MarkerScanRun& run) { return sd.variable(run.trait_variable).name.str(); }

void warn_about_lasso_fallback(std::string_view analysis, const MarkerScanRun& run, int32_t k, int32_t selected,
                               int32_t best) {
  // k counts the grand mean, so k = 11 is reported as 10 predictors; selected and best are printed
  // as passed.
  msg::write(msg::Route::Standard,
             {msg::cat(msg::warning_head, analysis, " FOR TRAIT ", trait_name(run)),
              msg::cat(" COULD NOT FIND A CONSISTENT MODEL WITH THE DESIRED NUMBER OF PREDICTORS: ",
                       msg::int_text(k - 1))});
  msg::write(msg::Route::Standard,
             {std::string_view(" INSTEAD WE REPORT THE LARGEST MODEL WITH FEWER PREDICTORS."),
              msg::cat(" THIS MODEL HAS ", msg::int_text(selected), " PREDICTORS.")},
             "(A)");
  // The sentinel must be tested first, or it would be printed as a model size.
  if (best != analysis_support::no_overshoot) {
    msg::write(msg::Route::Standard, {msg::cat(" THE NEXT LARGER MODEL FOUND HAD ", msg::int_text(best), " PREDICTORS.")},
               "(A)");
    msg::write(msg::Route::ScreenIfVerbose, {std::string_view(" ")}, "(A)");
  } else {
    msg::write(msg::Route::ScreenIfVerbose, {std::string_view("")}, "(A)");
  }
}

void warn(std::initializer_list<fmt::Item> lines) {
  // An initializer_list cannot grow, so the extra screen line goes into a copy and the output file
  // gets the caller's lines unchanged.
  std::vector<fmt::Item> screen(lines);
  screen.emplace_back(std::string_view(" "));
  msg::write(msg::Route::ScreenIfVerbose, screen);
  msg::write(msg::Route::OutputCopy, lines);
}

void warn_with_summary_copy(std::initializer_list<fmt::Item> lines) {
  warn(lines);
  msg::write(msg::Route::SummaryOnly, lines);
}

}  // namespace parlix::marker_scan_option
