// What a run reports back. The configuration record (constants.h) holds the settings, which the
// control-file and definition readers fill in and everything below the driver only reads; the
// run status holds the flags and counts that the modules below the driver set for the driver and
// its after-steps (the exit status, the closing notes, the new-file writers). The one instance
// is `sd.run_status` (structures.h); reset_shared_data() restores its initial values.
#pragma once

#include <cstdint>

namespace parlix {

struct RunStatus {
  // A fatal condition was reported; every stage returns without further work.
  int32_t stop_program = 0;
  // The option ran to its end (the driver reports a run that did not as failed).
  int32_t finished_program = 0;
  // The pedigree and locus at which a likelihood found the genotypes inconsistent (0 for none).
  int32_t inconsistent_pedigree = 0;
  int32_t inconsistent_locus = 0;
  // Pedigrees left out of the analysis as too complex to peel.
  int32_t pedigrees_skipped = 0;
  // The complexity check has visited every pedigree, and whether each pedigree it visited was
  // skipped at every locus (then the closing note says so).
  int32_t all_families_checked = 0;
  int32_t all_families_skipped_everywhere = 1;
  // The Watterson test has warned that it takes one person of each pedigree.
  int32_t watterson_warned = 0;
  // A lasso stage ran: the closing lines cite its method.
  int32_t cite_lasso_papers = 0;
};

}  // namespace parlix
