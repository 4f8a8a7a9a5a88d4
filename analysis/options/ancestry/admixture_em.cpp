/*
 * Estimates each person's shares of ancestry from that person's own genotypes, without looking at
 * relatives. The driver visits the primary members of a pedigree; for each one the share is either
 * read from the data or found by EM over a table of allele frequencies with one row per allele
 * copy. That table, its row count and the scratch vectors are members reused from person to
 * person, so the table must be rebuilt before each EM run and one object cannot serve two threads
 * at once. The two warning functions stand apart and just report on the model loci.
 */
#include "options/ancestry/admixture_em.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/core/constants.h"
#include "host/core/messages.h"
#include "host/core/structures.h"

namespace parlix::ancestry_option {

void warn_non_codominant_loci() {
  for (int32_t m = 1; m <= cfg.model_loci; ++m) {
    const locus_type& locus = sd.locus(cfg.model_locus(m));
    if (locus.codominant == 1) continue;
    const std::initializer_list<fmt::Item> items = {
        msg::cat(" *** WARNING *** THE MARKER NAMED ", locus.short_name.trim(), " IS NOT CODOMINANT."),
        " THIS MAY CORRUPT RESULTS!", " "};
    msg::write(msg::Route::SummaryOnly, items);
    msg::write(msg::Route::OutputOnly, items);
  }
}

void warn_unknown_frequencies() {
  std::vector<std::string> names;
  for (int32_t m = 1; m <= cfg.model_loci; ++m) {
    const locus_type& locus = sd.locus(cfg.model_locus(m));
    if (!locus.frequency_unknown.allocated()) continue;
    // One population with an unknown frequency is enough, so the scan breaks off there and the
    // locus is named once.
    for (int64_t p = 1; p <= locus.frequency_unknown.size(); ++p) {
      if (!locus.frequency_unknown(p)) continue;
      names.emplace_back(locus.name.trim());
      break;
    }
  }
  if (names.empty()) return;
  std::vector<std::string> lines = {msg::cat(msg::warning_head, "THE ALLELE FREQUENCIES OF ",
                                             msg::int_text(static_cast<int64_t>(names.size())),
                                             " MARKERS ARE UNKNOWN IN SOME POPULATION:")};
  // Eight names to a line.
  for (std::size_t k = 0; k < names.size(); ++k) {
    // A line opens at k = 0, 8, 16 and so on, which also keeps the first name off the heading
    // line.
    if (k % 8 == 0) lines.emplace_back();
    lines.back() += " " + names[k];
  }
  lines.emplace_back(" THIS MODEL DOES NOT ESTIMATE THEM: THERE EVERY ALLELE COUNTS AS EQUALLY FREQUENT.");
  std::vector<fmt::Item> items(lines.begin(), lines.end());
  msg::write(msg::Route::Standard, items);
}

// rows_ has room for two copies at every model locus, the most that gather can keep. With 100 loci
// and 3 populations that is 600 numbers. gather writes without a bounds check and relies on this
// size.
AdmixtureEm::AdmixtureEm()
    : populations_(cfg.populations),
      rows_(static_cast<std::size_t>(2 * cfg.model_loci) * static_cast<std::size_t>(cfg.populations)),
      updated_(static_cast<std::size_t>(cfg.populations)),
      proportions_(static_cast<std::size_t>(cfg.populations)) {}

int32_t AdmixtureEm::known_population(int32_t person) const {
  // The text is compared with the allele names of the population factor, and the first match wins.
  // A text that matches none gives 0, which sends the person to the EM.
  const FixedText<10>& text = sd.person(person).phenotype(cfg.population_factor_number);
  const locus_type& factor = sd.locus(cfg.population_factor_number);
  for (int32_t e = 1; e <= populations_; ++e)
    if (text == FixedText<10>(factor.allele_name(e).view())) return e;
  return 0;
}

// An allele whose frequency is 0 in every population or 1 in every population never counts
// (its sum over the populations is 0 or 1 whatever the proportions), so it is left out here.
void AdmixtureEm::gather(int32_t person) {
  const std::size_t p = static_cast<std::size_t>(populations_);
  const bool male = sd.person(person).sex == cfg.male;
  copies_ = 0;
  auto add = [&](const locus_type& locus, int32_t allele) {
    // The row goes into the next free place and is kept only if copies_ advances; otherwise the
    // next allele overwrites it.
    double* row = &rows_[copies_ * p];
    bool all_zero = true;
    bool all_one = true;
    for (int32_t e = 1; e <= populations_; ++e) {
      row[e - 1] = locus.frequency(allele, e);
      all_zero = all_zero && row[e - 1] == 0.0;
      all_one = all_one && row[e - 1] == 1.0;
    }
    if (!all_zero && !all_one) ++copies_;
  };
  for (int32_t m = 1; m <= cfg.model_loci; ++m) {
    const int32_t l = cfg.model_locus(m);
    const int32_t a1 = sd.genotype(1, person, l);
    if (a1 < 1) continue;  // no phenotype, or a range of candidate genotypes
    const locus_type& locus = sd.locus(l);
    add(locus, a1);
    // A male has a single X chromosome, so an X locus gives him one row instead of two.
    if (!(locus.chromosome_type == "X") || !male) add(locus, std::abs(sd.genotype(2, person, l)));
  }
}

// Over-relaxed EM from uniform proportions. A step that would leave the simplex is replaced by
// the plain EM step (same fixed point), so no proportion goes below 0 or above 1.
void AdmixtureEm::person_proportions(int32_t person, std::span<double> q) {
  const std::size_t p = static_cast<std::size_t>(populations_);
  std::fill(q.begin(), q.end(), 1.0 / populations_);
  if (const int32_t e = known_population(person); e != 0) {
    std::fill(q.begin(), q.end(), 0.0);
    q[static_cast<std::size_t>(e - 1)] = 1.0;
    return;
  }
  gather(person);
  for (int32_t iteration = 1; iteration <= em_iterations; ++iteration) {
    std::fill(updated_.begin(), updated_.end(), 0.0);
    for (std::size_t c = 0; c < copies_; ++c) {
      const double* f = &rows_[c * p];
      double s = 0.0;
      for (std::size_t e = 0; e < p; ++e) s += q[e] * f[e];
      if (!(s > 0.0 && s < 1.0)) continue;
      // Each copy is shared out by posterior probability and adds 1 in all. With q = (0.5, 0.5)
      // and f = (0.8, 0.2), s is 0.5 and the populations receive 0.8 and 0.2.
      for (std::size_t e = 0; e < p; ++e) updated_[e] += q[e] * f[e] / s;
    }
    double total = 0.0;
    for (std::size_t e = 0; e < p; ++e) {
      updated_[e] += sd.population_prior_count(static_cast<int64_t>(e + 1));
      total += updated_[e];
    }
    // Without counted copies the prior counts alone set the shares. Without either, the division
    // below is impossible and q stays uniform.
    if (!(total > 0.0)) break;
    bool inside = true;
    for (std::size_t e = 0; e < p; ++e) {
      updated_[e] /= total;
      const double accelerated = q[e] + over_relaxation * (updated_[e] - q[e]);
      // One value outside the range rejects the accelerated step for the whole vector, since
      // mixing both kinds of step would break the sum of 1. From 0.5 towards 0.8 the step reaches
      // 0.95 and stands; towards 0.9 it would reach 1.1 and falls back to 0.9.
      inside = inside && accelerated >= 0.0 && accelerated <= 1.0;
    }
    double change = 0.0;
    for (std::size_t e = 0; e < p; ++e) {
      const double next = inside ? q[e] + over_relaxation * (updated_[e] - q[e]) : updated_[e];
      change += std::abs(next - q[e]);
      q[e] = next;
    }
    if (change < em_tolerance) break;
  }
}

void AdmixtureEm::estimate(const PedigreeView& view, FArray<double, 2>& coefficient) {
  for (int32_t i = view.first_person; i <= view.last_person; ++i) {
    person_proportions(i, proportions_);
    auto copy_to = [&](int32_t j) {
      for (int32_t e = 1; e <= populations_; ++e) coefficient(j, e) = proportions_[static_cast<std::size_t>(e - 1)];
    };
    copy_to(i);
    for (int32_t j = sd.next_twin(i); j >= 1; j = sd.next_twin(j)) copy_to(j);
  }
}

}  // namespace parlix::ancestry_option
