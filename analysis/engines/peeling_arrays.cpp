// The leaves of every peeling computation: the penetrance-and-prior array of one person and the
// transmission array from a parent to a child, over the ordered multi-locus genotypes that
// genotype elimination left.
#include <cstdint>

#include "engines/peeling_engine.h"
#include "host/core/constants.h"
#include "host/core/messages.h"
#include "host/core/structures.h"

namespace parlix::peeling_engine {
namespace {

// Genotypes of the person over model loci first..last (the instruction list was checked, so the
// product fits).
int32_t span_genotypes(const GenotypeSets& sets, int32_t person, int32_t first, int32_t last) {
  // An empty span (first > last) gives 1; a locus with no genotype left gives 0, and the callers'
  // loops then do nothing.
  int32_t n = 1;
  for (int32_t l = first; l <= last; ++l) n *= sets(person, l).genotypes;
  return n;
}

// Writes a message and lets the computation go on. The negative factor still enters the product;
// check_initial_array is the place that tests a finished array for negative entries.
void report_negative(std::string_view what, int32_t person) {
  const person_type& who = sd.person(person);
  msg::write(msg::Route::Standard, {msg::cat(msg::error_head, "NEGATIVE ", what, " COMPUTED FOR PERSON ", who.name.trim()),
                                    msg::cat(" OF PEDIGREE ", who.pedigree_name.trim(), ".")});
}

// Calls visit(g, l, k) for the genotypes g = 1..n of the person over model loci first..last and
// each locus l of the span, k being the person's single-locus genotype at l: g - 1 is a
// mixed-radix number whose digit at l is k - 1, the first locus varying fastest.
template <class Visit>
void for_each_digit(const GenotypeSets& sets, int32_t person, int32_t first, int32_t last, int32_t n, Visit visit) {
  for (int32_t g = 1; g <= n; ++g) {
    // With 2 and 3 genotypes at two loci, g = 4 gives rest = 3: the digit is 3 % 2 + 1 = 2 at the
    // first locus, then rest = 1 gives 2 at the second.
    int32_t rest = g - 1;
    for (int32_t l = first; l <= last; ++l) {
      const int32_t radix = sets(person, l).genotypes;
      visit(g, l, rest % radix + 1);
      rest /= radix;
    }
  }
}

}  // namespace

// Stores the maternal allele under index 1 and the paternal under 2. n must be span_genotypes of
// the same person and span: a larger n would wrap round and repeat genotypes.
void construct_multi_genotypes(const GenotypeSets& sets, FArray<int32_t, 3>& multi_genotype, int32_t last, int32_t n,
                               int32_t person, int32_t first) {
  multi_genotype.allocate(2, Bounds(first, last), n);
  for_each_digit(sets, person, first, last, n, [&](int32_t g, int32_t l, int32_t k) {
    multi_genotype(1, l, g) = sets(person, l).maternal_allele(k);
    multi_genotype(2, l, g) = sets(person, l).paternal_allele(k);
  });
}

// For each child genotype, the alleles one parent must have passed on. Child genotypes that differ
// only in the other parent's alleles give equal gametes; the repeats are kept so that c numbers
// genotypes and gametes alike.
void construct_gametes(const GenotypeSets& sets, FArray<int32_t, 2>& gamete, int32_t last, int32_t n, int32_t child,
                       int32_t first, bool from_mother) {
  gamete.allocate(Bounds(first, last), n);
  for_each_digit(sets, child, first, last, n, [&](int32_t c, int32_t l, int32_t k) {
    const genotype_set_type& set = sets(child, l);
    gamete(l, c) = from_mother ? set.maternal_allele(k) : set.paternal_allele(k);
  });
}

// Entry g is the product of the penetrances of the person and the twins and, for a founder, the
// prior. The caller must have sized array for n entries; only the genotype table is allocated
// here.
void construct_penetrance_and_prior(FArray<double, 1>& array, const peeling_instruction_type& in,
                                    const GenotypeSets& sets, const GeneticModel& model, const ModelContext& context) {
  const int32_t first = in.operand(1);
  const int32_t last = in.operand(2);
  const int32_t person = in.operand(3);
  const int32_t n = span_genotypes(sets, person, first, last);
  FArray<int32_t, 3> multi_genotype;
  construct_multi_genotypes(sets, multi_genotype, last, n, person, first);
  // The shortcut holds for a single locus only; across several loci penetrance is called even if
  // some have source 0.
  const bool no_penetrance = first == last && sd.locus(cfg.model_locus(first)).penetrance_source == 0;
  const bool founder = sd.mother(person) == 0;
  for (int32_t g = 1; g <= n; ++g) {
    const int32_t* genotype = multi_genotype.ptr(1, first, g);
    double v = 1.0;
    if (!no_penetrance) {
      v = model.penetrance(context, genotype, last, person, first);
      if (v < 0.0) report_negative("PENETRANCE", person);
      // Twins share genotype g, so their penetrances multiply into one entry, while the prior
      // below enters once for the whole chain.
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

void construct_transmission(FArray<double, 1>& array, const peeling_instruction_type& in, const GenotypeSets& sets,
                            const GeneticModel& model, const ModelContext& context) {
  const int32_t first = in.operand(1);
  const int32_t last = in.operand(2);
  const int32_t parent = in.operand(3);
  const int32_t child = in.operand(4);
  const int32_t n_parent = span_genotypes(sets, parent, first, last);
  const int32_t n_child = span_genotypes(sets, child, first, last);
  const bool mother = sd.person(parent).sex == cfg.female;
  FArray<int32_t, 3> multi_genotype;
  FArray<int32_t, 3> cmulti_genotype;
  FArray<int32_t, 2> gamete;
  construct_multi_genotypes(sets, multi_genotype, last, n_parent, parent, first);
  construct_multi_genotypes(sets, cmulti_genotype, last, n_child, child, first);
  construct_gametes(sets, gamete, last, n_child, child, first, mother);
  // The weight applies to mother-child pairs only, and only where the model supplies the function.
  const bool weighted = mother && model.mother_child_weight != nullptr;
  for (int32_t c = 1; c <= n_child; ++c) {
    for (int32_t p = 1; p <= n_parent; ++p) {
      // The parent's genotype varies fastest: with n_parent = 3, c = 2 and p = 1 give e = 4.
      // Widening c − 1 first keeps the product from overflowing 32 bits.
      const int64_t e = int64_t{c - 1} * n_parent + p;
      double v = model.transmission(context, gamete.ptr(first, c), multi_genotype.ptr(1, first, p), last, parent, child,
                                    first);
      // Tested before the weight is applied, so the message concerns the transmission value alone.
      if (v < 0.0) {
        const person_type& kid = sd.person(child);
        msg::write(msg::Route::Standard,
                   {msg::cat(msg::error_head, "NEGATIVE TRANSMISSION PROBABILITY COMPUTED BETWEEN"),
                    msg::cat(" PARENT ", sd.person(parent).name.trim(), " AND CHILD ", kid.name.trim()),
                    msg::cat(" OF PEDIGREE ", kid.pedigree_name.trim(), ".")});
      }
      if (weighted)
        v *= model.mother_child_weight(context, multi_genotype.ptr(1, first, p), cmulti_genotype.ptr(1, first, c), last,
                                       parent, child, first);
      array(e) = v;
    }
  }
}

}  // namespace parlix::peeling_engine
