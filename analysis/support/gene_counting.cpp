/*
 * Estimates unknown allele frequencies by expectation-maximisation, then uses them to find the
 * likeliest genotype behind an ambiguous phenotype. fill_in_allele_frequencies drives the work: it
 * completes a locus's prior counts, lets allele_counting iterate on a scratch vector, copies the
 * result into the locus and then calls resolve_phenotypes. That order matters, because the
 * resolution tables read the frequencies stored in the locus. Data and settings come from the
 * shared sd and cfg, and alleles, persons and populations are numbered from 1.
 */
#include "support/gene_counting.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "host/core/constants.h"
#include "host/core/messages.h"
#include "host/core/structures.h"

namespace parlix::analysis_support {
namespace {

constexpr int32_t max_rounds = 1000;
// Lifts a starting frequency of 0: genotype weights are built by multiplying frequencies, so an
// allele starting at exactly 0 could never gain a share of an ambiguous phenotype.
constexpr double start_offset = 1e-4;
constexpr double converged = 1e-5;

void output_line(std::initializer_list<fmt::Item> items, std::string_view format) {
  msg::write(msg::Route::OutputOnly, items, format);
}

bool x_linked(const locus_type& l) { return l.chromosome_type == "X"; }

bool any_unknown(const locus_type& l) {
  // A locus without flags counts as fully known.
  if (!l.frequency_unknown.allocated()) return false;
  for (int64_t k = 1; k <= l.frequency_unknown.size(); ++k)
    if (l.frequency_unknown(k)) return true;
  return false;
}

// Prior counts for every allele and population: created as zeros, rows missing below the allele
// count added as 1/A (a shorter matrix would leave those alleles without a prior and be read past
// its end).
void complete_prior_counts(locus_type& l) {
  const int32_t alleles = l.alleles;
  const int32_t populations = cfg.populations;
  if (!l.prior_count.allocated()) {
    l.prior_count.allocate(alleles, populations);
    return;
  }
  if (l.prior_count.size(1) >= alleles && l.prior_count.size(2) >= populations) return;
  // Taking the larger extent in both directions keeps old rows and columns that go beyond what is
  // needed, so the copy below loses nothing.
  FArray<double, 2> wider(std::max<int64_t>(alleles, l.prior_count.size(1)),
                          std::max<int64_t>(populations, l.prior_count.size(2)));
  // Filled before the copy, so 1/A survives just in the cells the old matrix lacked: with 4
  // alleles and 3 old rows, row 4 holds 0.25.
  wider.fill(1.0 / alleles);
  for (int64_t k = 1; k <= l.prior_count.size(2); ++k)
    for (int64_t a = 1; a <= l.prior_count.size(1); ++a) wider(a, k) = l.prior_count(a, k);
  l.prior_count = std::move(wider);
}

void write_title() {
  output_line({" GENE COUNTING ESTIMATES OF UNKNOWN ALLELE FREQUENCIES:"}, "(/,A)");
  output_line({cfg.populations == 1 ? " LOCUS           ALLELE NUMBER   ALLELE NAME     FREQUENCY  "
                                    : " LOCUS           ALLELE NUMBER   ALLELE NAME     FREQUENCIES"},
              "(/A)");
}

// Lists the locus's frequencies in all populations, also those that were known beforehand.
void write_estimates(const locus_type& l) {
  output_line({" "}, "(A)");
  std::vector<fmt::Item> items;
  for (int32_t a = 1; a <= l.alleles; ++a) {
    items = {l.name.view(), int64_t{a}, l.allele_name(a).view()};
    for (int32_t k = 1; k <= cfg.populations; ++k) items.emplace_back(l.frequency(a, k));
    msg::write(msg::Route::OutputOnly, items, "(1X,A,3X,I4,14X,A,1X,100F10.4)");
  }
}

// The weight of ordered genotype g of an ambiguous phenotype under the frequencies.
double genotype_weight(const locus_type& l, int32_t g, std::span<const double> frequency, bool hemizygous) {
  const int32_t b1 = l.genotype_allele(1, g);
  const int32_t b2 = l.genotype_allele(2, g);
  const double f1 = frequency[static_cast<std::size_t>(b1 - 1)];
  // A carrier of one copy is represented by the homozygous codes: at frequency 0.3 the homozygote
  // weighs 0.3, not 0.09, and a heterozygote is impossible.
  if (hemizygous) return b1 == b2 ? f1 : 0.0;
  // No factor 2 for a heterozygote: genotypes are ordered, so when a range holds both orders each
  // one adds its own product.
  return f1 * frequency[static_cast<std::size_t>(b2 - 1)];
}

// ---- Phenotype resolution ----

bool names_a_genotype(const FixedText<10>& v) {
  // Trimming keeps the padding blanks of the fixed-length value out of the comparison with the
  // separators.
  for (const char c : v.trim())
    if (c == cfg.allele_separator(1)(1) || c == cfg.allele_separator(2)(1) || c == cfg.ordered_allele_separator(1))
      return true;
  return false;
}

// More than one genotype, and not just the two orders of one heterozygote.
bool ambiguous(const locus_type& l, int32_t f, int32_t e) {
  if (f == e) return false;
  // Genotypes 1/2 at f and 2/1 at f + 1 are one heterozygote with nothing left to resolve; any
  // longer range is ambiguous.
  return !(e == f + 1 && l.genotype_allele(1, e) == l.genotype_allele(2, f) &&
           l.genotype_allele(2, e) == l.genotype_allele(1, f));
}

FixedText<17> genotype_label(const locus_type& l, int32_t b1, int32_t b2, const FixedText<1>& separator) {
  return msg::cat(l.allele_name(b1).trim(), separator.view(), l.allele_name(b2).trim());
}

void write_resolution(const locus_type& l, const FixedText<10>& v, const FixedText<17>& label, double probability,
                      int32_t k) {
  if (cfg.populations == 1) {
    output_line({l.short_name.view(), v.view(), label.view(), probability}, "(1X,A,1X,A,6X,A,F9.5)");
  } else {
    // Populations are the levels of a factor stored as a locus, so population k takes the name of
    // that locus's allele k.
    const FixedText<8>& population = sd.locus(cfg.population_factor_number).allele_name(k);
    output_line({l.short_name.view(), v.view(), label.view(), probability, population.view()},
                "(1X,A,1X,A,6X,A,F9.5,10X,A)");
  }
}

// Per population, the most probable ordered genotype of f..e (both orders of a heterozygote
// counted together, the first of equal values kept). A population where every genotype has
// frequency 0 has no most probable one and gets no line.
void diploid_table(const locus_type& l, const FixedText<10>& v, int32_t f, int32_t e) {
  for (int32_t k = 1; k <= cfg.populations; ++k) {
    double total = 0.0;
    double best = 0.0;
    int32_t best_g = 0;
    bool best_unordered = false;
    for (int32_t g = f; g <= e; ++g) {
      const int32_t b1 = l.genotype_allele(1, g);
      const int32_t b2 = l.genotype_allele(2, g);
      double p = l.frequency(b1, k) * l.frequency(b2, k);
      // Added before the doubling below, so each ordered genotype enters the total once. With
      // frequencies 0.6 and 0.4 and the range 1/1, 1/2, 2/1 the total is 0.36 + 0.24 + 0.24 =
      // 0.84, and the heterozygote is reported with 0.48 / 0.84 = 0.57143.
      total += p;
      bool unordered = false;
      // The mirror image is sought among later genotypes only, so the first order carries the
      // doubled value and the second, left single, cannot displace it.
      for (int32_t h = g + 1; h <= e && !unordered; ++h)
        unordered = l.genotype_allele(1, h) == b2 && l.genotype_allele(2, h) == b1;
      if (unordered) p *= 2.0;
      if (p > best) {
        best = p;
        best_g = g;
        best_unordered = unordered;
      }
    }
    if (best_g == 0 || total <= 0.0) continue;
    // The unordered separator shows that both orders were pooled; a homozygote, or a heterozygote
    // present in one order, gets the ordered separator.
    const FixedText<1> separator = best_unordered ? cfg.allele_separator(1) : cfg.ordered_allele_separator;
    write_resolution(l, v, genotype_label(l, l.genotype_allele(1, best_g), l.genotype_allele(2, best_g), separator),
                     best / total, k);
  }
}

// Per population, the most probable allele of a hemizygous carrier among the homozygotes of f..e.
void hemizygous_table(const locus_type& l, const FixedText<10>& v, int32_t f, int32_t e) {
  for (int32_t k = 1; k <= cfg.populations; ++k) {
    double total = 0.0;
    double best = 0.0;
    int32_t best_allele = 0;
    for (int32_t g = f; g <= e; ++g) {
      const int32_t b = l.genotype_allele(1, g);
      // Heterozygotes stay out of the total too, so the probability is relative to the alleles a
      // single copy can show: for the range 1/1, 1/2, 2/1 allele 1 gets 1.0.
      if (b != l.genotype_allele(2, g)) continue;
      total += l.frequency(b, k);
      if (l.frequency(b, k) > best) {
        best = l.frequency(b, k);
        best_allele = b;
      }
    }
    if (best_allele == 0 || total <= 0.0) continue;
    write_resolution(l, v, FixedText<17>(l.allele_name(best_allele).view()), best / total, k);
  }
}

}  // namespace

// The caller's span, with room for every allele, is the working estimate throughout; the locus
// itself is left unchanged.
int32_t allele_counting(std::span<double> frequency, int32_t locus, int32_t population) {
  const locus_type& l = sd.locus(locus);
  const int32_t alleles = l.alleles;
  const bool x = x_linked(l);
  const int32_t k = population;
  // The shifted values need not sum to 1, since each person's weights are divided by their own sum
  // and the first update normalises the estimates.
  for (int32_t a = 1; a <= alleles; ++a) frequency[static_cast<std::size_t>(a - 1)] = l.frequency(a, k) + start_offset;
  std::vector<double> count(static_cast<std::size_t>(alleles));
  auto c = [&count](int32_t a) -> double& { return count[static_cast<std::size_t>(a - 1)]; };
  int32_t round = 0;
  while (round < max_rounds) {
    ++round;
    // Counts are rebuilt in each round, so the prior has to be entered again each time.
    for (int32_t a = 1; a <= alleles; ++a) c(a) = cfg.pseudo_alleles * l.prior_count(a, k);
    for (int32_t i = 1; i <= cfg.people; ++i) {
      const person_type& who = sd.person(i);
      const int32_t a1 = sd.genotype(1, i, locus);
      // An entry of 0 contributes no counts.
      if (who.population != k || a1 == 0) continue;
      const double w = sd.pedigree_copies(who.pedigree);
      const bool hemizygous = x && who.sex == cfg.male;
      // A positive entry is an allele number and is counted directly. The sign of the first entry
      // alone picks this branch, hence the absolute value for the second.
      if (a1 >= 1) {
        c(a1) += w;
        if (!hemizygous) c(std::abs(sd.genotype(2, i, locus))) += w;
        continue;
      }
      // A negative pair encodes a range of ordered genotypes: -4 and -6 stand for genotypes 4 to
      // 6.
      const int32_t first = -a1;
      const int32_t last = -sd.genotype(2, i, locus);
      double sum = 0.0;
      for (int32_t g = first; g <= last; ++g) sum += genotype_weight(l, g, frequency, hemizygous);
      // No genotype of the phenotype is possible under the current estimates: the person tells
      // nothing this round (a division by 0 would spoil every frequency of the population).
      if (sum <= 0.0) continue;
      // Expectation step: the person's weight is split in proportion to the genotype weights. With
      // frequencies 0.6 and 0.4, the range 1/1, 1/2, 2/1 and w = 1, allele 1 gains 1.4286 and
      // allele 2 gains 0.5714, together the 2 copies carried.
      for (int32_t g = first; g <= last; ++g) {
        const double share = w * genotype_weight(l, g, frequency, hemizygous) / sum;
        c(l.genotype_allele(1, g)) += share;
        if (!hemizygous) c(l.genotype_allele(2, g)) += share;
      }
    }
    double total = 0.0;
    for (int32_t a = 1; a <= alleles; ++a) total += c(a);
    // With neither persons nor pseudo-counts to count, the division below would be 0/0; the prior
    // column is returned instead.
    if (total <= 0.0) {
      for (int32_t a = 1; a <= alleles; ++a) frequency[static_cast<std::size_t>(a - 1)] = l.prior_count(a, k);
      break;
    }
    double change = 0.0;
    for (int32_t a = 1; a <= alleles; ++a) {
      double& fa = frequency[static_cast<std::size_t>(a - 1)];
      const double next = c(a) / total;
      // Measured before the old value is overwritten. Updating in place is possible because this
      // round's counts are already complete.
      change += std::abs(next - fa);
      fa = next;
    }
    if (change < converged) break;
  }
  return round;
}

void fill_in_allele_frequencies() {
  bool titled = false;
  std::vector<double> allele_frequency;
  for (int32_t m = 1; m <= cfg.model_loci; ++m) {
    locus_type& l = sd.locus(cfg.model_locus(m));
    if (!any_unknown(l)) continue;
    // Delayed until a locus needs estimating, so a run with nothing unknown prints no title.
    if (!titled) write_title();
    titled = true;
    // Must come before the loop below, which indexes the prior by every allele and by population.
    complete_prior_counts(l);
    const int32_t alleles = l.alleles;
    if (!l.common_allele.allocated()) l.common_allele.allocate(cfg.populations);
    allele_frequency.assign(static_cast<std::size_t>(alleles), 0.0);
    // The flags may cover fewer populations than there are; those beyond the last flag are left as
    // they are.
    for (int32_t k = 1; k <= cfg.populations && k <= l.frequency_unknown.size(); ++k) {
      if (!l.frequency_unknown(k)) continue;
      double prior = 0.0;
      for (int32_t a = 1; a <= alleles; ++a) prior += l.prior_count(a, k);
      // allele_counting falls back on this column when it counts nothing, so it must not be left
      // at zeros.
      if (prior <= 0.0)
        for (int32_t a = 1; a <= alleles; ++a) l.prior_count(a, k) = 1.0 / alleles;
      static_cast<void>(allele_counting(allele_frequency, cfg.model_locus(m), k));
      int32_t common = 1;
      for (int32_t a = 1; a <= alleles; ++a) {
        l.frequency(a, k) = allele_frequency[static_cast<std::size_t>(a - 1)];
        // The strict comparison keeps the lowest-numbered allele on ties. The entry for common is
        // already stored, as common never exceeds a.
        if (l.frequency(a, k) > l.frequency(common, k)) common = a;
      }
      l.common_allele(k) = common;
    }
    write_estimates(l);
    resolve_phenotypes(cfg.model_locus(m));
  }
}

void resolve_phenotypes(int32_t locus) {
  const locus_type& l = sd.locus(locus);
  const phenotype_summary_type& summary = sd.phenotype_summary(locus);
  const bool x = x_linked(l);
  for (int32_t s = 1; s <= summary.distinct_values; ++s) {
    const FixedText<10>& v = summary.value(s);
    if (v.is_blank() || names_a_genotype(v)) continue;
    int32_t j = 0;
    // An observed value that matches no phenotype defined at the locus leaves j at 0 and is
    // skipped.
    for (int32_t d = 1; d <= l.phenotypes && j == 0; ++d)
      if (l.phenotype_name(d) == v) j = d;
    if (j == 0) continue;
    const int32_t f = l.first_genotype(j);
    const int32_t e = l.last_genotype(j);
    if (!ambiguous(l, f, e)) continue;
    bool female_carrier = false;
    bool male_carrier = false;
    // Sex matters just at an X-linked locus; the scan ends as soon as both kinds of carrier are
    // found.
    for (int32_t i = 1; x && i <= cfg.people && !(female_carrier && male_carrier); ++i) {
      if (!(sd.person(i).phenotype(locus) == v)) continue;
      if (sd.person(i).sex == cfg.female)
        female_carrier = true;
      else
        male_carrier = true;
    }
    // A phenotype carried by both sexes at an X-linked locus gets both tables, since one range
    // means different things for two copies and for one.
    if (!x || female_carrier) diploid_table(l, v, f, e);
    if (x && male_carrier) hemizygous_table(l, v, f, e);
  }
}

}  // namespace parlix::analysis_support
