/*
 * Reduces the typed alleles of one locus to a configuration m and judges its homozygosity against
 * a Markov chain that starts from it. watterson_test gathers and sorts the alleles and counts
 * their runs, conditional_watterson_test runs the chain, and update_watterson makes one move. The
 * stream, F and m carry over from step to step, so F must match m on entry to each one.
 */
#include "support/watterson.h"

#include <cstdlib>
#include <limits>
#include <vector>

#include "host/core/constants.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "host/core/tools.h"

namespace parlix::analysis_support {
namespace {

// The class of the copy drawn as c: the k whose types hold copies c (counting k m(k) copies per
// class, from k = 1 up).
int32_t class_of(int32_t c, std::span<const int32_t> m) {
  // Needs 1 <= c <= n: the k m(k) sum to n, so the loop stops before k passes the end of m. With m
  // = (1, 2, 0, 0, 0), c = 1 gives class 1 and c = 2 to 5 give class 2.
  int32_t k = 1;
  while (c > k * m[static_cast<std::size_t>(k - 1)]) {
    c -= k * m[static_cast<std::size_t>(k - 1)];
    ++k;
  }
  return k;
}

double square(double x) { return x * x; }

// The sample's first person of each pedigree stands for it; say so once when a pedigree has more.
void warn_of_larger_pedigrees() {
  if (sd.run_status.watterson_warned != 0) return;
  for (int32_t j = 1; j <= cfg.pedigrees; ++j) {
    if (sd.pedigree_twin_finish(j) == sd.pedigree_start(j)) continue;
    msg::write(msg::Route::Standard,
               {msg::cat(msg::warning_head, "THE WATTERSON TEST USES ONE PERSON PER PEDIGREE; PEDIGREE ",
                         sd.pedigree_summary(j).name.trim(), " HAS SEVERAL.")});
    sd.run_status.watterson_warned = 1;
    return;
  }
}

}  // namespace

void update_watterson(rng_draws::WichmannHill& stream, double& F, std::span<int32_t> m, int32_t n) {
  auto at = [&m](int32_t k) -> int32_t& { return m[static_cast<std::size_t>(k - 1)]; };
  if (at(1) == n || at(n) == 1) return;
  // The loop ends because the test above leaves at least one type with two or more copies.
  int32_t a = 1;
  while (a == 1) a = class_of(rng_draws::random_integer(stream, n), m);
  const int32_t b = class_of(rng_draws::random_integer(stream, n), m);
  // The two types would only swap sizes, which leaves m and F as they are.
  if (b == a - 1) return;
  // One in m(a) of these draws makes the donor its own recipient. With m(a) = 1 the step always
  // stops here, so m(a) can drop twice below without going negative.
  if (b == a && rng_draws::random_uniform(stream) <= 1.0 / at(a)) return;
  const double dn = n;
  F -= square(a / dn);
  F -= square(b / dn);
  // Both types end with a - 1 copies: for n = 10, a = 4, b = 2, F loses 0.16 + 0.04 and gains 2 *
  // 0.09.
  if (b == a - 2) {
    F += 2.0 * square((a - 1) / dn);
  } else {
    F += square((a - 1) / dn);
    F += square((b + 1) / dn);
  }
  --at(a);
  ++at(a - 1);
  --at(b);
  ++at(b + 1);
}

WattersonPvalues conditional_watterson_test(rng_draws::WichmannHill& stream, std::span<int32_t> m, int32_t n,
                                            int32_t samples) {
  if (samples < 1) return {1.0, 1.0};
  double F = 0.0;
  for (int32_t k = 1; k <= n; ++k) F += m[static_cast<std::size_t>(k - 1)] * square(k / static_cast<double>(n));
  // Kept before the burn-in, which changes both F and m.
  const double F0 = F;
  for (int32_t step = 1; step <= watterson_burnin; ++step) update_watterson(stream, F, m, n);
  int32_t at_or_below = 0;
  int32_t at_or_above = 0;
  for (int32_t step = 1; step <= samples; ++step) {
    update_watterson(stream, F, m, n);
    // F is a running sum, so a return to the observed configuration may miss F0 by rounding; the
    // margin still counts it as a tie.
    if (F <= 1.0000000001 * F0) ++at_or_below;
    if (F >= 0.9999999999 * F0) ++at_or_above;
  }
  return {static_cast<double>(at_or_below) / samples, static_cast<double>(at_or_above) / samples};
}

WattersonPvalues watterson_test(rng_draws::WichmannHill& stream, int32_t locus, int32_t samples) {
  constexpr double largest = std::numeric_limits<double>::max();
  warn_of_larger_pedigrees();
  const bool x_linked = sd.locus(locus).chromosome_type == "X";
  int64_t copies = 0;
  for (int32_t j = 1; j <= cfg.pedigrees; ++j) copies += sd.pedigree_copies(j);
  std::vector<int32_t> alleles;
  alleles.reserve(static_cast<std::size_t>(2 * copies));
  for (int32_t j = 1; j <= cfg.pedigrees; ++j) {
    if (sd.pedigree_copies(j) < 1) continue;
    const int32_t i = sd.pedigree_start(j);
    const int32_t a1 = sd.genotype(1, i, locus);
    if (a1 == 0) continue;
    if (a1 < 0) return {largest, largest};
    const bool hemizygous = x_linked && !(sd.person(i).sex == cfg.female);
    for (int32_t c = 1; c <= sd.pedigree_copies(j); ++c) {
      alleles.push_back(a1);
      if (!hemizygous) alleles.push_back(std::abs(sd.genotype(2, i, locus)));
    }
  }
  if (alleles.empty()) return {1.0, 1.0};
  tools::sort_integers(std::span<int32_t>(alleles));
  const auto n = static_cast<int32_t>(alleles.size());
  // Length n, since a single type may hold all the copies.
  std::vector<int32_t> m(static_cast<std::size_t>(n), 0);
  // Sorted alleles 1 1 2 3 3 have runs of 2, 1 and 2, giving m(1) = 1 and m(2) = 2.
  for (std::size_t t = 0; t < alleles.size();) {
    std::size_t run = 1;
    while (t + run < alleles.size() && alleles[t + run] == alleles[t]) ++run;
    ++m[run - 1];
    t += run;
  }
  return conditional_watterson_test(stream, m, n, samples);
}

}  // namespace parlix::analysis_support
