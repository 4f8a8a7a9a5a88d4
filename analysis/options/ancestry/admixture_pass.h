// The pass over the pedigrees that models 1 and 2 of the ancestry option share: per pedigree the
// model fills the admixture coefficients (and, model 1, their standard errors) of the members;
// the pass writes the table to the summary file with the pedigree averages, the overall averages,
// and, when named, the new pedigree file (the coefficients as new quantitative variables after
// the existing ones) and the new definition file that declares them.
#pragma once

#include <functional>

#include "host/core/farray.h"
#include "host/core/pedigree_view.h"

namespace parlix::ancestry_option {

enum class PedigreeOutcome { Reported, Skipped, Stopped };

// Fills coefficient and std_error (rows pedigree_start..pedigree_twin_finish, populations 1..P,
// both 0 on entry) for one pedigree, or leaves it out (Skipped), or ends the option (Stopped).
using PedigreeEstimate = std::function<PedigreeOutcome(const PedigreeView&, FArray<double, 2>& coefficient,
                                                       FArray<double, 2>& std_error)>;

// Runs the pass; false when it ended the option early (an estimate stopped it, or a coefficient
// could not be written as text). assigned_people receives the number of persons reported.
[[nodiscard]] bool admixture_pass(const PedigreeEstimate& estimate, int32_t& assigned_people);

}  // namespace parlix::ancestry_option
