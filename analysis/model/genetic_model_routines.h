// The genetic model that pedigree likelihoods evaluate: penetrances, founder priors and
// transmission probabilities of ordered multi-locus genotypes over a span of model loci, and the
// final hook on a pedigree's log-likelihood.
//
// A genotype over model loci first..last is handed over as 2 (last - first + 1) alleles:
// genotype[2 (l - first)] is the maternal and genotype[2 (l - first) + 1] the paternal allele at
// model locus l. A gamete over the same span is one allele per locus: gamete[l - first]. At an
// X-linked locus (chromosome type "X") every person who is not female is hemizygous and carries
// his one allele twice, (m, m).
//
// The routines keep no state: whom an evaluation serves (the pedigree, the person whose alleles
// the QTL scan weights, the values of the scan or search that evaluates) comes to every call as
// the peeling engine's ModelContext, which the caller of compute_likelihood builds.
#pragma once

#include <cstdint>

#include "engines/peeling_engine.h"
#include "host/core/farray.h"

namespace parlix::genetic_model_routines {

// These routines as the peeling engine takes them.
const peeling_engine::GeneticModel& peeling_model();

// The user's model (the analysis of option 30 passes it to the peeling engine): penetrance, prior
// and transmission ask the user's hooks user_penetrance, user_prior and user_transmission first,
// each called with value 0 and done 0, and take the hook's value when it sets done to a non-zero
// value, else the built-in routine's; every finished log-likelihood goes to
// user_new_loglikelihood, which may change it.
const peeling_engine::GeneticModel& user_peeling_model();

// The product over the model loci of the span of the locus's penetrance for the person:
// penetrance source 0 gives 1 (the phenotype is already in the person's genotype set), 1 the
// person's entry of the locus's penetrance matrix (maternal allele first), 5 for the target
// person of the context the product of target_allele_weight(a) over the copies of allele a that
// he or she carries (one copy for a hemizygous male) and 1 for everyone else.
double penetrance(const peeling_engine::ModelContext& context, const int32_t* genotype, int32_t last, int32_t person,
                  int32_t first);

// The founder prior: the product over the loci of p(maternal) p(paternal) from the frequencies of
// the person's population (population 0 takes population 1); a hemizygous male has p(m) for
// (m, m) and 0 for any other genotype. -1 (an error) when a locus has no frequencies.
// Under the admixture likelihood of the ancestry option (option 15, model 1) a founder whose
// population text is blank is admixed: its `population` holds the offset o of its block of
// proportions in the context's par, and each allele a it carries has the probability
// sum over e of par(o + e) frequency(a, e).
double prior(const peeling_engine::ModelContext& context, const int32_t* genotype, int32_t last, int32_t person,
             int32_t first);

// The probability that the parent with the ordered genotype parent_genotype transmits the gamete
// to the child: the loci of the span taken in map order (map_order, whatever their order in
// MODEL_LOCI), each parental allele with probability 1/2 at the first, then a change of parental
// strand between neighbours on the map with the recombination fraction of the parent's sex. At
// an X-linked locus a father gives his son a Y (probability 1) and his daughter his X; a mother
// transmits as at an autosomal locus.
double transmission(const peeling_engine::ModelContext& context, const int32_t* gamete,
                    const int32_t* parent_genotype, int32_t last, int32_t parent, int32_t child, int32_t first);

// The recombination fraction between model loci l - 1 and l (l >= 2), neighbours in MODEL_LOCI,
// in a female (true) or male meiosis: 0.5 under free_recombination, without a map file, or when
// the two loci lie on different chromosomes; otherwise rf_conversion of the sex-specific map
// distance between their points.
double recombination_fraction(int32_t l, bool female);

// Called once at the end of each peeling evaluation that met no error: the built-in model keeps
// the log-likelihood and the score as they are.
void new_loglikelihood(double& loglikelihood, FArray<double, 1>& score);

// The weight of one copy of allele a carried by the target person: entry a of the context's par.
double target_allele_weight(const peeling_engine::ModelContext& context, int32_t allele);

}  // namespace parlix::genetic_model_routines
