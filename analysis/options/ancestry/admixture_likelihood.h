// Admixture proportions by pedigree maximum likelihood (model 1 of the ancestry option): every
// founder whose population is not given gets a block of proportions, fitted by the host's
// optimiser on the pedigree likelihood; every descendant has the average of its parents'
// proportions, and the standard errors follow from the covariance of the founders' estimates by
// the delta method.
#pragma once

#include <cstdint>
#include <vector>

#include "engines/parameter_vector.h"
#include "engines/peeling_engine.h"
#include "host/core/farray.h"
#include "host/core/fixed_text.h"
#include "host/core/pedigree_view.h"
#include "options/ancestry/admixture_pass.h"

namespace parlix::ancestry_option {

class AdmixtureLikelihood {
 public:
  // Builds the peeling instructions (the option's rules leave the model loci unlinked); every pedigree's status becomes
  // "SKIPPED" and its saved status "PEELING_ENGINE". False when the preparation stopped the run.
  [[nodiscard]] bool prepare();

  // The estimates of one pedigree (the admixture pass's step): Skipped when its peeling cost
  // exceeds complexity_threshold, Stopped when the search stopped the run or found the pedigree
  // inconsistent, or when its descendants cannot be completed (an error is written then).
  PedigreeOutcome estimate(const PedigreeView& view, FArray<double, 2>& coefficient, FArray<double, 2>& std_error);

  // After the pass: pedigrees_skipped from the persons reported, and every pedigree's saved status
  // restored for the skip report.
  void close(int32_t assigned_people) const;

 private:
  std::vector<FixedText<16>> saved_status_;
  peeling_engine::PeelingLists lists_;
  peeling_engine::PeelingWorkspace workspace_;
  scoring_engine::ParameterVector proportions_;  // the searches' point: the founders' proportions
};

}  // namespace parlix::ancestry_option
