// The leaves of every peeling computation: the penetrance-and-prior array of one person and the
// transmission array from a parent to a child, over the ordered multi-locus genotypes that
// genotype elimination left.
#include <cmath>
#include <cstdint>

#include "engines/peeling_engine.h"
#include "host/core/constants.h"
#include "host/core/messages.h"
#include "host/core/option_rules.h"
#include "host/core/structures.h"

namespace parlix::peeling_engine {
namespace {

// Genotypes of the person over model loci first..last (the instruction list was checked, so the
// product fits).
int32_t span_genotypes(int32_t person, int32_t first, int32_t last) {
  int32_t n = 1;
  for (int32_t l = first; l <= last; ++l) n *= sd.genotype_set(person, l).genotypes;
  return n;
}

void report_negative(std::string_view what, int32_t person) {
  const person_type& who = sd.person(person);
  msg::write(msg::Route::Standard, {msg::cat(msg::error_head, "NEGATIVE ", what, " COMPUTED FOR PERSON ", who.name.trim()),
                                    msg::cat(" OF PEDIGREE ", who.pedigree_name.trim(), ".")});
}

// Calls visit(g, l, k) for the genotypes g = 1..n of the person over model loci first..last and
// each locus l of the span, k being the person's single-locus genotype at l: g - 1 is a
// mixed-radix number whose digit at l is k - 1, the first locus varying fastest.
template <class Visit>
void for_each_digit(int32_t person, int32_t first, int32_t last, int32_t n, Visit visit) {
  for (int32_t g = 1; g <= n; ++g) {
    int32_t rest = g - 1;
    for (int32_t l = first; l <= last; ++l) {
      const int32_t radix = sd.genotype_set(person, l).genotypes;
      visit(g, l, rest % radix + 1);
      rest /= radix;
    }
  }
}

// Copies of allele 2 among the two alleles.
int32_t copies_of_2(const int32_t* genotype) { return (genotype[0] == 2 ? 1 : 0) + (genotype[1] == 2 ? 1 : 0); }

}  // namespace

bool counts_as_affected(int32_t person) {
  if (cfg.all_affected != 0) return true;
  if (cfg.affected_number <= 0) return false;
  const FixedText<10>& status = sd.person(person).phenotype(cfg.affected_number);
  return status == cfg.affected_designator(1) || status == cfg.affected_designator(2);
}

void construct_multi_genotypes(FArray<int32_t, 3>& multi_genotype, int32_t last, int32_t n, int32_t person,
                               int32_t first) {
  multi_genotype.allocate(2, Bounds(first, last), n);
  for_each_digit(person, first, last, n, [&](int32_t g, int32_t l, int32_t k) {
    multi_genotype(1, l, g) = sd.genotype_set(person, l).maternal_allele(k);
    multi_genotype(2, l, g) = sd.genotype_set(person, l).paternal_allele(k);
  });
}

void construct_gametes(FArray<int32_t, 2>& gamete, int32_t last, int32_t n, int32_t child, int32_t first,
                       bool from_mother) {
  gamete.allocate(Bounds(first, last), n);
  for_each_digit(child, first, last, n, [&](int32_t c, int32_t l, int32_t k) {
    const genotype_set_type& set = sd.genotype_set(child, l);
    gamete(l, c) = from_mother ? set.maternal_allele(k) : set.paternal_allele(k);
  });
}

void construct_penetrance_and_prior(FArray<double, 1>& array, const peeling_instruction_type& in,
                                    const GeneticModel& model, const ModelContext& context) {
  const int32_t first = in.operand(1);
  const int32_t last = in.operand(2);
  const int32_t person = in.operand(3);
  const int32_t n = span_genotypes(person, first, last);
  FArray<int32_t, 3> multi_genotype;
  construct_multi_genotypes(multi_genotype, last, n, person, first);
  const bool no_penetrance = first == last && sd.locus(cfg.model_locus(first)).penetrance_source == 0;
  const bool founder = sd.mother(person) == 0;
  for (int32_t g = 1; g <= n; ++g) {
    const int32_t* genotype = multi_genotype.ptr(1, first, g);
    double v = 1.0;
    if (!no_penetrance) {
      v = model.penetrance(context, genotype, last, person, first);
      if (v < 0.0) report_negative("PENETRANCE", person);
      for (int32_t t = sd.next_twin(person); t > 0; t = sd.next_twin(t)) {
        const double twin = model.penetrance(context, genotype, last, t, first);
        if (twin < 0.0) report_negative("PENETRANCE", t);
        v *= twin;
      }
    }
    if (founder) {
      const double prior = model.prior(context, genotype, last, person, first);
      if (prior < 0.0) report_negative("PRIOR", person);
      v *= prior;
    }
    array(g) = v;
  }
}

void construct_transmission(FArray<double, 1>& array, const peeling_instruction_type& in, const GeneticModel& model,
                            const ModelContext& context) {
  const int32_t first = in.operand(1);
  const int32_t last = in.operand(2);
  const int32_t parent = in.operand(3);
  const int32_t child = in.operand(4);
  const int32_t n_parent = span_genotypes(parent, first, last);
  const int32_t n_child = span_genotypes(child, first, last);
  const bool mother = sd.person(parent).sex == cfg.female;
  FArray<int32_t, 3> multi_genotype;
  FArray<int32_t, 3> cmulti_genotype;
  FArray<int32_t, 2> gamete;
  construct_multi_genotypes(multi_genotype, last, n_parent, parent, first);
  construct_multi_genotypes(cmulti_genotype, last, n_child, child, first);
  construct_gametes(gamete, last, n_child, child, first, mother);
  const bool weighted = option_rules::current().maternal_fetal_weighting && context.par != nullptr && mother &&
                        counts_as_affected(child);
  for (int32_t c = 1; c <= n_child; ++c) {
    for (int32_t p = 1; p <= n_parent; ++p) {
      const int64_t e = int64_t{c - 1} * n_parent + p;
      double v = model.transmission(context, gamete.ptr(first, c), multi_genotype.ptr(1, first, p), last, parent, child,
                                    first);
      if (v < 0.0) {
        const person_type& kid = sd.person(child);
        msg::write(msg::Route::Standard,
                   {msg::cat(msg::error_head, "NEGATIVE TRANSMISSION PROBABILITY COMPUTED BETWEEN"),
                    msg::cat(" PARENT ", sd.person(parent).name.trim(), " AND CHILD ", kid.name.trim()),
                    msg::cat(" OF PEDIGREE ", kid.pedigree_name.trim(), ".")});
      }
      if (weighted)
        v *= mfgi_factor(*context.par, multi_genotype.ptr(1, first, p), cmulti_genotype.ptr(1, first, c), first, last,
                         child);
      array(e) = v;
    }
  }
}

int32_t mfgi_elements(int32_t model) {
  switch (model) {
    case 1: return 2;
    case 2: return 4;
    case 3: return 7;
    case 4: return 4;
    default: return 0;
  }
}

int32_t mfgi_cells(int32_t model) {
  switch (model) {
    case 1: return 4;
    case 2: return 6;
    case 3: return 7;
    case 4: return 4;
    default: return 0;
  }
}

int32_t mfgi_cell(int32_t model, const int32_t* mother_genotype, const int32_t* child_genotype, bool male_child) {
  const int32_t mother_2 = copies_of_2(mother_genotype);
  const int32_t child_2 = copies_of_2(child_genotype);
  switch (model) {
    case 1:
      if (mother_2 > 0) return 1;
      if (child_2 == 0) return 4;
      return male_child ? 2 : 3;
    case 2:
      if (mother_2 == 0) return child_2 > 0 ? 5 : 6;
      if (child_2 == 0) return male_child ? 1 : 2;
      return child_2 == 1 ? 3 : 4;
    case 3:
      if (mother_2 == 0) return child_2 == 0 ? 1 : 2;
      if (mother_2 == 1) return 3 + child_2;
      return child_2 < 2 ? 6 : 7;
    case 4: {
      const int32_t m1 = mother_genotype[0];
      const int32_t m2 = mother_genotype[1];
      const int32_t c1 = child_genotype[0];
      const int32_t c2 = child_genotype[1];
      if ((c1 == m1 && c2 == m2) || (c1 == m2 && c2 == m1)) return 1;
      if (m1 == m2) return 2;
      return c1 == c2 ? 3 : 4;
    }
    default:
      return 0;
  }
}

int32_t mfgi_element(int32_t model, int32_t cell) {
  switch (model) {
    case 1: return cell == 2 ? 1 : cell == 3 ? 2 : 0;
    case 2: return cell == 5 ? 3 : cell == 6 ? 0 : cell;
    case 3:
    case 4: return cell;
    default: return 0;
  }
}

double mfgi_factor(const FArray<double, 1>& weights, const int32_t* mother_genotype, const int32_t* child_genotype,
                   int32_t, int32_t, int32_t child) {
  const bool male = sd.person(child).sex == cfg.male;
  const int32_t element = mfgi_element(cfg.model, mfgi_cell(cfg.model, mother_genotype, child_genotype, male));
  return element == 0 ? 1.0 : std::exp(weights(element));
}

}  // namespace parlix::peeling_engine
