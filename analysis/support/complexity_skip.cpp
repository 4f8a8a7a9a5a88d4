#include "support/complexity_skip.h"

#include <cstdint>
#include <string>

#include "host/core/constants.h"
#include "host/core/fortran_format.h"
#include "host/core/structures.h"
#include "host/core/messages.h"
#include "model/descent_graph_method.h"

namespace parlix::analysis_support {
namespace {

// Pedigree p, of `meioses` adjusted meioses, is skipped by the criterion of likelihood_algorithm.
bool skipped(int32_t p, int64_t meioses) {
  const bool meioses_over = meioses > descent_graph_method::meiosis_limit();
  const bool complexity_over = sd.peeling_engine_count(p) > cfg.complexity_threshold;
  switch (cfg.likelihood_algorithm) {
    case 1: return meioses_over;
    case 2: return complexity_over;
    case 3: return meioses_over && complexity_over;
    case 4: return sd.pedigree_summary(p).status == "SKIPPED";
    default: return false;
  }
}

void write_output(std::initializer_list<fmt::Item> items, std::string_view format = "(/(A))") {
  msg::write(msg::Route::OutputOnly, items, format);
}

}  // namespace

void print_skipped_pedigrees(list_type* skipped_list) {
  if (skipped_list) skipped_list->count = 0;
  sd.run_status.all_families_checked = 1;
  if (sd.run_status.pedigrees_skipped != 1) {
    sd.run_status.all_families_skipped_everywhere = 0;
    return;
  }
  const int32_t algorithm = cfg.likelihood_algorithm;
  write_output({" *** WARNING *** THE FOLLOWING PEDIGREES WERE TOO COMPLEX FOR ANALYSIS:"});
  std::string_view row_format = "(I6,3X,A8,3X,I6,6X,G12.5)";
  if (algorithm == 2) {
    write_output({" PEDIGREE  PEDIGREE  COMPUTATIONAL", "  NUMBER     NAME     COMPLEXITY", " "});
    row_format = "(I6,3X,A8,3X,G12.5)";
  } else if (algorithm == 3) {
    write_output({" PEDIGREE  PEDIGREE  ADJUSTED  COMPUTATIONAL", "  NUMBER     NAME    MEIOSES    COMPLEXITY", " "});
  } else {
    write_output({" PEDIGREE  PEDIGREE  ADJUSTED", "  NUMBER     NAME    MEIOSES", " "});
  }
  int32_t count = 0;
  for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
    const int64_t meioses = descent_graph_method::get_graph_counts(make_pedigree_view(p));
    if (!skipped(p, meioses)) continue;
    ++count;
    if (skipped_list) {
      skipped_list->count = count;
      skipped_list->list(count) = p;
    }
    // The name stands right-aligned in its eight-character field.
    const std::string name(sd.pedigree_summary(p).name.trim());
    const double complexity = sd.peeling_engine_count(p);
    // A complexity of 1e98 or more keeps the letter of its exponent, in the same columns.
    const bool wide = fmt::needs_three_exponent_digits(complexity);
    if (algorithm == 2)
      msg::write(msg::Route::OutputOnly, {int64_t{p}, name, complexity}, wide ? "(I6,3X,A8,2X,G13.5E3)" : row_format);
    else if (algorithm == 3)
      msg::write(msg::Route::OutputOnly, {int64_t{p}, name, meioses, complexity},
                 wide ? "(I6,3X,A8,3X,I6,5X,G13.5E3)" : row_format);
    else
      msg::write(msg::Route::OutputOnly, {int64_t{p}, name, meioses}, row_format);
  }
  if (count == cfg.pedigrees) write_output({" *** WARNING *** ALL PEDIGREES WERE SKIPPED IN THIS ANALYSIS."});
  else sd.run_status.all_families_skipped_everywhere = 0;
  const bool wide_threshold = fmt::needs_three_exponent_digits(cfg.complexity_threshold);
  if (algorithm == 2) {
    write_output({" COMPLEXITY_THRESHOLD CURRENTLY =", cfg.complexity_threshold},
                 wide_threshold ? "(/,A,G13.5E3)" : "(/,A,G12.5)");
  } else if (algorithm == 3) {
    write_output({" MAXIMUM_ADJUSTED_MEIOSES CURRENTLY =", int64_t{cfg.maximum_adjusted_meioses},
                  " COMPLEXITY_THRESHOLD CURRENTLY =", cfg.complexity_threshold},
                 wide_threshold ? "(/,A,I3,/,A,G13.5E3)" : "(/,A,I3,/,A,G12.5)");
  } else {
    write_output({" MAXIMUM_ADJUSTED_MEIOSES CURRENTLY =", int64_t{cfg.maximum_adjusted_meioses}}, "(/,A,I3)");
  }
  if ((algorithm == 2 || algorithm == 3) && cfg.complexity_threshold >= 2147483647.0)
    write_output({" *** WARNING *** THE COMPLEXITY THRESHOLD WAS REDUCED TO", " THE LARGEST INTEGER ON YOUR COMPUTER."});
  if (!skipped_list) {
    msg::write(msg::Route::SummaryOnly,
               {" *** WARNING ***  PLEASE LOOK NEAR THE BOTTOM OF",
                msg::cat(" THE OUTPUT FILE ", cfg.output_file.trim()),
                " FOR A LIST OF SKIPPED PEDIGREES AND THEIR COMPLEXITY LEVELS."});
  }
  sd.run_status.pedigrees_skipped = 0;
}

void warn_if_no_information() {
  if (sd.run_status.all_families_checked == 0 || sd.run_status.all_families_skipped_everywhere == 0) return;
  msg::write(msg::Route::SummaryOnly, {" *** WARNING ***  DUE TO THEIR COMPLEXITY, ALL PEDIGREES WERE SKIPPED ",
                                       " IN THE ABOVE ANALYSES. THUS, ANY RESULTS REFLECT NO DATA."});
}

}  // namespace parlix::analysis_support
