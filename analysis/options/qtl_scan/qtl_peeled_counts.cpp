/*
 * Fills sd.expected_alleles with each person's expected number of copies of each allele at the
 * model locus. Genotype elimination comes first, then the peeling lists, then the people one by
 * one. A genotype that is settled is counted directly; otherwise the count is the slope of the
 * pedigree's log-likelihood in a weight on the allele. The weights in par are shared by all these
 * evaluations and have to be 1 on entry; each is put back after use.
 */
#include "options/qtl_scan/qtl_peeled_counts.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "engines/peeling_engine.h"
#include "host/core/constants.h"
#include "host/core/fortran_format.h"
#include "host/core/messages.h"
#include "host/core/pedigree_view.h"
#include "host/core/structures.h"
#include "model/create_summation_sequence.h"
#include "model/genetic_model_routines.h"
#include "model/genotype_elimination.h"

namespace parlix::qtl_scan_option {
namespace {

// The weight of one allele moves from 1 to this value, and the change in log-likelihood is divided
// by the size of the move, so the two constants have to change together. For a person certain to
// carry two copies, the likelihood grows by the weight squared, and the quotient is about 2e-6 /
// 1e-6 = 2.
constexpr double step = 1.000001;
constexpr double divisor = 1e-6;

// Such a person has one allele copy at the locus, so only the maternal allele is counted below.
bool hemizygous(int32_t person) {
  return sd.locus(cfg.model_locus(1)).chromosome_type == "X" && sd.person(person).sex != cfg.female;
}

// One ordered genotype, or one unordered genotype in its two phases.
bool settled(const genotype_set_type& g) {
  // Phase does not alter the counts: 1 from the mother with 2 from the father, or the reverse,
  // gives one copy of each.
  return g.genotypes == 1 || (g.genotypes == 2 && g.paternal_allele(2) == g.maternal_allele(1) &&
                              g.maternal_allele(2) == g.paternal_allele(1));
}

void report_inconsistency(const FixedText<16>& locus_name, int32_t person) {
  msg::write(msg::Route::OutputOnly, {msg::cat(" PARLIX HAS SKIPPED LOCUS ", locus_name.trim()),
                                      msg::cat(" BECAUSE PEDIGREE ", sd.person(person).pedigree_name.trim()),
                                      " HAS AN INCONSISTENCY."});
}

// The pedigree's log-likelihood by its list, the engine's status raised in the run's flags.
double loglikelihood(const peeling_engine::ModelContext& context, const peeling_engine::PeelingLists& lists,
                     peeling_engine::PeelingWorkspace& workspace) {
  double value = 0.0;
  const peeling_engine::PeelStatus status =
      peeling_engine::compute_likelihood(context, genetic_model_routines::peeling_model(), lists, workspace, value);
  peeling_engine::raise_run_flags(status, context.view);
  return value;
}

// The finite-difference counts of person p of the view's pedigree; false when the pedigree is
// inconsistent. The penetrances weight p's alleles by par, which moves one allele at a time.
bool differentiate(int32_t p, const PedigreeView& view, const peeling_engine::PeelingLists& lists,
                   peeling_engine::PeelingWorkspace& workspace, int32_t scan_index, const std::vector<bool>& possible,
                   FArray<double, 1>& par) {
  // The context is given the address of par, so the changes made in the loop below reach the
  // likelihood without a new context.
  const peeling_engine::ModelContext context(view, p, &par);
  if (cfg.verbose != 0) {
    const std::array<fmt::Item, 4> items{" WORKING ON PERSON NUMBER ", int64_t{p}, " AT LOCUS NUMBER ",
                                         int64_t{scan_index}};
    msg::write(msg::Route::ScreenOnly, {fmt::list_directed_line(items)}, "(A)");
  }
  const double l0 = loglikelihood(context, lists, workspace);
  // The flag is raised while the baseline is computed, and without a valid baseline no difference
  // has a meaning.
  if (sd.run_status.inconsistent_pedigree != 0) return false;
  for (int32_t a = 1; a <= static_cast<int32_t>(possible.size()); ++a) {
    // Alleles outside the person's genotypes are not written, so their entries keep what the
    // matrix held on entry.
    if (!possible[static_cast<std::size_t>(a - 1)]) continue;
    par(a) = step;
    const double l1 = loglikelihood(context, lists, workspace);
    sd.expected_alleles(a, p) = (l1 - l0) / divisor;
    // Back to 1 before the next allele, so that each slope belongs to a single weight.
    par(a) = 1.0;
  }
  return true;
}

}  // namespace

PeelOutcome peel_expected_counts(bool later, int32_t scan_index, const FixedText<16>& locus_name,
                                 const FArray<int32_t, 1>& uninformative, int32_t levels, FArray<double, 1>& par) {
  if (later) create_summation_sequence::clean_up_computation();
  int32_t error = 0;
  genotype_elimination::infer(0, error, genotype_elimination::Inconsistency::skips_locus);
  if (error != 0) return PeelOutcome::Skipped;
  const peeling_engine::PeelingLists lists = create_summation_sequence::prepare_peeling_engine();
  if (sd.run_status.stop_program != 0) return PeelOutcome::Stopped;
  peeling_engine::PeelingWorkspace workspace;
  // Cleared here so that an inconsistency seen later in this call comes from this locus.
  sd.run_status.inconsistent_locus = 0;
  sd.run_status.inconsistent_pedigree = 0;
  // The new pedigree file lists every person, so with one the uninformative people need counts
  // too.
  const bool everyone = !cfg.new_ped_file.is_blank();
  std::vector<bool> possible(static_cast<std::size_t>(levels));
  for (int32_t p = 1; p <= cfg.people; ++p) {
    if (!everyone && uninformative(p) != 0) continue;
    const genotype_set_type& g = sd.genotype_set(p, 1);
    if (settled(g)) {
      sd.expected_alleles(g.maternal_allele(1), p) = 1.0;
      // Added, not set: a homozygote reaches 2. A heterozygote's second allele builds on the entry
      // already there, which therefore has to be 0 on entry.
      if (!hemizygous(p)) sd.expected_alleles(g.paternal_allele(1), p) += 1.0;
      continue;
    }
    std::fill(possible.begin(), possible.end(), false);
    for (int32_t j = 1; j <= g.genotypes; ++j) {
      possible[static_cast<std::size_t>(g.maternal_allele(j) - 1)] = true;
      possible[static_cast<std::size_t>(g.paternal_allele(j) - 1)] = true;
    }
    const int32_t d = sd.person(p).pedigree;
    const PedigreeView view = make_pedigree_view(d);
    bool consistent = true;
    // A pedigree above the complexity threshold is not peeled: its unsettled people get absent
    // counts, and the locus is still counted for the others.
    if (sd.peeling_engine_count(d) <= cfg.complexity_threshold) {
      consistent = differentiate(p, view, lists, workspace, scan_index, possible, par);
    } else {
      for (int32_t a = 1; a <= levels; ++a) sd.expected_alleles(a, p) = cfg.absent;
    }
    if (!consistent) {
      report_inconsistency(locus_name, p);
      // The flags are lowered again so that this inconsistency does not carry over to work after
      // this locus. Counts already written for earlier people remain in the matrix, so the caller
      // has to go by the Skipped outcome.
      sd.run_status.inconsistent_locus = 0;
      sd.run_status.inconsistent_pedigree = 0;
      return PeelOutcome::Skipped;
    }
  }
  return PeelOutcome::Counted;
}

}  // namespace parlix::qtl_scan_option
