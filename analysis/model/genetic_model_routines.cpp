#include "model/genetic_model_routines.h"

#include <cmath>
#include <span>

#include "engines/user_hooks.h"
#include "host/core/constants.h"
#include "host/core/messages.h"
#include "host/core/option_rules.h"
#include "host/core/structures.h"
#include "input/map_distance.h"

namespace parlix::genetic_model_routines {
namespace {

const locus_type& model_locus(int32_t l) { return sd.locus(cfg.model_locus(l)); }

bool x_linked(const locus_type& locus) { return locus.chromosome_type == "X"; }

bool female(int32_t person) { return sd.person(person).sex == cfg.female; }

bool admixed_founder(int32_t person) {
  return option_rules::holds(option_rules::current().admixed_founders, cfg) && cfg.population_factor_number >= 1 &&
         sd.person(person).phenotype(cfg.population_factor_number).is_blank();
}

// Calls visit(l, before) for the model loci l of first..last in map order, `before` the locus of
// the span before l on the map (0 for the first). A span whose loci stand in map order in the list
// (the common case, and every span of one locus) is walked in the list's order directly.
template <typename Visit>
void along_the_map(int32_t first, int32_t last, Visit&& visit) {
  bool listed_in_map_order = true;
  for (int32_t l = first + 1; l <= last && listed_in_map_order; ++l)
    listed_in_map_order = sd.model_locus_point(l - 1) < sd.model_locus_point(l);
  if (listed_in_map_order) {
    for (int32_t l = first; l <= last; ++l) visit(l, l == first ? 0 : l - 1);
    return;
  }
  int32_t before = 0;
  for (int32_t i = 1; i <= cfg.model_loci; ++i) {
    const int32_t l = sd.map_order(i);
    if (l < first || l > last) continue;
    visit(l, before);
    before = l;
  }
}

// The recombination fraction between model loci k and l in a female (true) or male meiosis: 0.5
// under free_recombination, without a map file, or when the two loci lie on different
// chromosomes; otherwise rf_conversion of the sex-specific map distance between their points.
double fraction_between(int32_t k, int32_t l, bool female_meiosis) {
  if (option_rules::free_recombination() || cfg.map_file.is_blank() || !sd.map_position.allocated()) return 0.5;
  const int32_t a = sd.model_locus_point(k);
  const int32_t b = sd.model_locus_point(l);
  if (!(sd.map_chrom_name(a) == sd.map_chrom_name(b))) return 0.5;
  const int r = female_meiosis ? 2 : 1;
  return data_readers::rf_conversion(cfg.mb_per_cm, std::fabs(sd.map_position(r, b) - sd.map_position(r, a)));
}

}  // namespace

double penetrance(const peeling_engine::ModelContext& context, const int32_t* genotype, int32_t last, int32_t person,
                  int32_t first) {
  double v = 1.0;
  for (int32_t l = first; l <= last; ++l) {
    const locus_type& locus = model_locus(l);
    const int32_t m = genotype[2 * (l - first)];
    const int32_t p = genotype[2 * (l - first) + 1];
    switch (locus.penetrance_source) {
      case 1:
        v *= sd.pen_matrix(locus.pen_matrix_index).penetrance(m, p, person);
        break;
      case 5:
        if (person != context.target_person) break;
        v *= target_allele_weight(context, m);
        if (!(x_linked(locus) && !female(person))) v *= target_allele_weight(context, p);
        break;
      default:
        break;
    }
  }
  return v;
}

double prior(const peeling_engine::ModelContext& context, const int32_t* genotype, int32_t last, int32_t person,
             int32_t first) {
  const person_type& who = sd.person(person);
  const bool admixed = admixed_founder(person);
  const int32_t population = who.population < 1 ? 1 : who.population;
  // The probability of allele a: its frequency in the person's population, or the mixture over the
  // populations with the person's proportions.
  auto frequency = [&](const locus_type& locus, int32_t a) {
    if (!admixed) return locus.frequency(a, population);
    const FArray<double, 1>& par = *context.par;
    double f = 0.0;
    for (int32_t e = 1; e <= cfg.populations; ++e) f += par(who.population + e) * locus.frequency(a, e);
    return f;
  };
  double v = 1.0;
  for (int32_t l = first; l <= last; ++l) {
    const locus_type& locus = model_locus(l);
    if (!locus.frequency.allocated()) return -1.0;
    const int32_t m = genotype[2 * (l - first)];
    const int32_t p = genotype[2 * (l - first) + 1];
    if (x_linked(locus) && !female(person)) {
      v *= m == p ? frequency(locus, m) : 0.0;
    } else {
      v *= frequency(locus, m) * frequency(locus, p);
    }
  }
  return v;
}

double recombination_fraction(int32_t l, bool female_meiosis) { return fraction_between(l - 1, l, female_meiosis); }

double transmission(const peeling_engine::ModelContext&, const int32_t* gamete, const int32_t* parent_genotype,
                    int32_t last, int32_t parent, int32_t child, int32_t first) {
  const bool mother = female(parent);
  const bool son = !female(child);
  // Forward sums over the parental strand the gamete's allele came from at each locus: f0 the
  // parent's maternal strand, f1 the paternal one.
  double f0 = 0.0;
  double f1 = 0.0;
  along_the_map(first, last, [&](int32_t l, int32_t before) {
    const int32_t g = gamete[l - first];
    const int32_t m = parent_genotype[2 * (l - first)];
    const int32_t p = parent_genotype[2 * (l - first) + 1];
    const bool y_to_son = !mother && son && x_linked(model_locus(l));
    const double e0 = y_to_son || g == m ? 1.0 : 0.0;
    const double e1 = y_to_son || g == p ? 1.0 : 0.0;
    if (before == 0) {
      f0 = 0.5 * e0;
      f1 = 0.5 * e1;
    } else {
      const double theta = fraction_between(before, l, mother);
      const double n0 = (f0 * (1.0 - theta) + f1 * theta) * e0;
      const double n1 = (f0 * theta + f1 * (1.0 - theta)) * e1;
      f0 = n0;
      f1 = n1;
    }
  });
  return f0 + f1;
}

void new_loglikelihood(double&, FArray<double, 1>&) {}

double target_allele_weight(const peeling_engine::ModelContext& context, int32_t allele) {
  return (*context.par)(allele);
}

const peeling_engine::GeneticModel& peeling_model() {
  static const peeling_engine::GeneticModel model{locus_and_pedigree_structures::fetch_lumped_allele_frequencies,
                                                  penetrance, prior, transmission, new_loglikelihood};
  return model;
}

namespace {

// The alleles of a multi-locus genotype over first..last, and of a gamete.
std::span<const int32_t> genotype_span(const int32_t* genotype, int32_t last, int32_t first) {
  return {genotype, static_cast<std::size_t>(2 * (last - first + 1))};
}
std::span<const int32_t> gamete_span(const int32_t* gamete, int32_t last, int32_t first) {
  return {gamete, static_cast<std::size_t>(last - first + 1)};
}

double user_or_built_in_penetrance(const peeling_engine::ModelContext& context, const int32_t* genotype, int32_t last,
                                   int32_t person, int32_t first) {
  double value = 0.0;
  int32_t done = 0;
  user_hooks::user_penetrance(value, genotype_span(genotype, last, first), last, person, first, done);
  return done != 0 ? value : penetrance(context, genotype, last, person, first);
}

double user_or_built_in_prior(const peeling_engine::ModelContext& context, const int32_t* genotype, int32_t last,
                              int32_t person, int32_t first) {
  double value = 0.0;
  int32_t done = 0;
  user_hooks::user_prior(value, genotype_span(genotype, last, first), last, person, first, done);
  return done != 0 ? value : prior(context, genotype, last, person, first);
}

double user_or_built_in_transmission(const peeling_engine::ModelContext& context, const int32_t* gamete,
                                     const int32_t* parent_genotype, int32_t last, int32_t parent, int32_t child,
                                     int32_t first) {
  double value = 0.0;
  int32_t done = 0;
  user_hooks::user_transmission(value, gamete_span(gamete, last, first), genotype_span(parent_genotype, last, first),
                                last, parent, child, first, done);
  return done != 0 ? value : transmission(context, gamete, parent_genotype, last, parent, child, first);
}

void user_new_loglikelihood(double& loglikelihood, FArray<double, 1>& score) {
  int32_t done = 0;
  user_hooks::user_new_loglikelihood(loglikelihood, score, done);
}

}  // namespace

const peeling_engine::GeneticModel& user_peeling_model() {
  static const peeling_engine::GeneticModel model{locus_and_pedigree_structures::fetch_lumped_allele_frequencies,
                                                  user_or_built_in_penetrance, user_or_built_in_prior,
                                                  user_or_built_in_transmission, user_new_loglikelihood};
  return model;
}

}  // namespace parlix::genetic_model_routines
