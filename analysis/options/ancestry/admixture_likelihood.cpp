/*
 * Fits ancestry proportions one pedigree at a time by maximum likelihood. The preparation must run
 * first, because it builds the peeling lists and sizes the saved statuses that the estimation
 * writes into; the closing step puts those statuses back. Founders without a given population each
 * own a block of consecutive search parameters, one per population. The fitted blocks are averaged
 * down to the descendants along with a second table, each person's share in every founder block,
 * and that table turns the founders' covariance into standard errors.
 */
#include "options/ancestry/admixture_likelihood.h"

#include <algorithm>
#include <cmath>

#include "host/core/constants.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "model/create_summation_sequence.h"
#include "model/optimize.h"

namespace parlix::ancestry_option {
namespace {

// The data text is tested rather than the population field, because estimate reuses that field for
// parameter offsets, which can be 1 or more.
bool blank_population(int32_t person) { return sd.person(person).phenotype(cfg.population_factor_number).is_blank(); }

// Copies person i's coefficient and proportion rows to its secondary MZ co-twins.
void copy_to_cotwins(int32_t i, FArray<double, 2>& coefficient, FArray<double, 2>& proportion) {
  for (int32_t j = sd.next_twin(i); j >= 1; j = sd.next_twin(j)) {
    for (int32_t e = 1; e <= cfg.populations; ++e) coefficient(j, e) = coefficient(i, e);
    for (int32_t b = 1; b <= proportion.size(2); ++b) proportion(j, b) = proportion(i, b);
  }
}

void sweep_error(const PedigreeView& view) {
  msg::write(msg::Route::Standard,
             {msg::cat(msg::error_head, "THE ADMIXTURE COEFFICIENTS OF PEDIGREE ",
                       sd.pedigree_summary(view.pedigree).name.trim()),
              " CANNOT BE PASSED DOWN: SOME PERSONS DESCEND FROM PARENTS WHO ARE NEVER COMPLETED.", msg::terminated});
}

// Descendants in sweeps: a person whose parents are both complete gets their average. A parent
// who is a secondary MZ co-twin stands for its primary, whose rows it has. False when a sweep
// completes nobody while someone is left.
bool pass_down(const PedigreeView& view, FArray<bool, 1>& done, int32_t& count, FArray<double, 2>& coefficient,
               FArray<double, 2>& proportion) {
  const int32_t members = view.last_person - view.first_person + 1;
  while (count < members) {
    const int32_t before = count;
    for (int32_t i = view.first_person; i <= view.last_person; ++i) {
      if (done(i)) continue;
      // done has no entries for co-twins, so a parent must be looked up by its primary.
      const int32_t father = primary_twin(sd.father(i));
      const int32_t mother = primary_twin(sd.mother(i));
      // The range tests come first so that done is not indexed below its lower bound.
      if (father < view.first_person || mother < view.first_person || !done(father) || !done(mother)) continue;
      // Marked at once, so children later in the same sweep can already use this person. Pedigrees
      // listed parents first finish in one sweep.
      done(i) = true;
      ++count;
      for (int32_t e = 1; e <= cfg.populations; ++e)
        coefficient(i, e) = 0.5 * (coefficient(father, e) + coefficient(mother, e));
      // A founder's share of 1 in its own block becomes 0.5 in a child and 0.25 in a grandchild,
      // if the other parents do not descend from that founder.
      for (int32_t b = 1; b <= proportion.size(2); ++b)
        proportion(i, b) = 0.5 * (proportion(father, b) + proportion(mother, b));
      copy_to_cotwins(i, coefficient, proportion);
    }
    // A sweep without progress would repeat unchanged forever, so it ends the loop.
    if (count == before) return false;
  }
  return true;
}

}  // namespace

bool AdmixtureLikelihood::prepare() {
  lists_ = create_summation_sequence::prepare_peeling_engine();
  if (sd.run_status.stop_program != 0) return false;
  saved_status_.assign(static_cast<std::size_t>(cfg.pedigrees), FixedText<16>("PEELING_ENGINE"));
  // estimate switches one pedigree at a time back to "PEELING_ENGINE" around its search, so no
  // other has that status meanwhile.
  for (int32_t p = 1; p <= cfg.pedigrees; ++p) sd.pedigree_summary(p).status = "SKIPPED";
  return true;
}

PedigreeOutcome AdmixtureLikelihood::estimate(const PedigreeView& view, FArray<double, 2>& coefficient,
                                              FArray<double, 2>& std_error) {
  const int32_t populations = cfg.populations;
  const int32_t k = view.pedigree;
  int32_t proportions = 0;
  for (int32_t i = view.first_person; i <= view.last_person; ++i) {
    if (sd.father(i) != 0) continue;
    person_type& founder = sd.person(i);
    if (founder.population >= 1) {
      coefficient(i, founder.population) = 1.0;
    } else {
      // The field now holds the zero-based start of the founder's block. With 3 populations the
      // first such founder gets 0 (parameters 1 to 3) and the second 3 (parameters 4 to 6). A
      // second call for the same pedigree would take such offsets for given populations.
      founder.population = proportions;
      proportions += populations;
    }
  }
  const int32_t blocks = proportions / populations;
  FArray<double, 2> proportion(Bounds(view.first_person, view.last_twin), Bounds(1, blocks));
  proportion.fill(0.0);

  if (sd.peeling_engine_count(k) > cfg.complexity_threshold) {
    saved_status_[static_cast<std::size_t>(k - 1)] = "SKIPPED";
    return PedigreeOutcome::Skipped;
  }
  sd.pedigree_summary(k).status = "PEELING_ENGINE";
  const optimize::FitResult fit = optimize::admixture_search(lists_, workspace_, proportions_, proportions);
  // Reset before the result is checked, so that the stopped path leaves the status as it was too.
  sd.pedigree_summary(k).status = "SKIPPED";
  if (sd.run_status.stop_program != 0 || sd.run_status.inconsistent_pedigree != 0 || fit.status != 0) return PedigreeOutcome::Stopped;

  FArray<bool, 1> done(Bounds(view.first_person, view.last_person));
  done.fill(false);
  int32_t count = 0;
  int32_t offset = 0;
  for (int32_t i = view.first_person; i <= view.last_person; ++i) {
    if (sd.father(i) != 0) continue;
    done(i) = true;
    ++count;
    if (blank_population(i)) {
      for (int32_t e = 1; e <= populations; ++e) coefficient(i, e) = fit.estimates(offset + e);
      // The founders are visited in the order in which their blocks were numbered, which keeps
      // offset in step. It is advanced first, so with 3 populations the first block gives 3 / 3 =
      // column 1.
      offset += populations;
      proportion(i, offset / populations) = 1.0;
    }
    copy_to_cotwins(i, coefficient, proportion);
  }
  if (!pass_down(view, done, count, coefficient, proportion)) {
    sweep_error(view);
    return PedigreeOutcome::Stopped;
  }

  // Delta method; a variance that rounding leaves slightly below 0 counts as 0.
  for (int32_t i = view.first_person; i <= view.last_twin; ++i) {
    for (int32_t e = 1; e <= populations; ++e) {
      // Sums the covariance over all pairs of founder blocks, weighted by the shares. Shares of
      // 0.5 in two uncorrelated blocks with variance 0.04 each give 0.02, an error of about 0.14.
      // A person without a fitted founder among the ancestors has shares of 0 and thus an error of
      // 0.
      double variance = 0.0;
      for (int32_t a = 1; a <= blocks; ++a)
        for (int32_t b = 1; b <= blocks; ++b)
          variance += fit.covariance((a - 1) * populations + e, (b - 1) * populations + e) * proportion(i, a) *
                      proportion(i, b);
      std_error(i, e) = std::sqrt(std::max(variance, 0.0));
    }
  }
  return PedigreeOutcome::Reported;
}

void AdmixtureLikelihood::close(int32_t assigned_people) const {
  // Any person left unreported sets the flag, so assigned_people must count co-twins as cfg.people
  // does.
  sd.run_status.pedigrees_skipped = assigned_people != cfg.people ? 1 : 0;
  for (int32_t p = 1; p <= cfg.pedigrees; ++p)
    sd.pedigree_summary(p).status = saved_status_[static_cast<std::size_t>(p - 1)];
}

}  // namespace parlix::ancestry_option
