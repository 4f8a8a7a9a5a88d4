// The likelihood of the maternal-fetal genotype incompatibility analysis: the genotypes of a
// pedigree given its affection statuses. The genetic model handed to the peeling engine weights
// each transmission from a mother to an affected child by the incompatibility factor of its cell
// (mfgi_table.h), and nothing normalises
// that weighting, so the weighted likelihood of the pedigree as typed is divided by the weighted
// likelihood of the same pedigree with every genotype unknown (the same weights, by the same
// engine). For a fully typed case-parent trio this is
//   P(m) P(f) T(c | m, f) w(m, c) / sum over m', f', c' of P(m') P(f') T(c' | m', f') w(m', c').
#pragma once

#include <cstdint>

#include "engines/peeling_engine.h"
#include "host/core/farray.h"
#include "host/core/pedigree_view.h"
#include "host/core/structures.h"

namespace parlix::maternal_fetal {

// The two log-likelihoods of one pedigree at given weights.
struct PedigreeTerms {
  double typed = 0.0;    // weighted log-likelihood of the pedigree as typed
  double unknown = 0.0;  // weighted log-likelihood with every genotype unknown
};

class ConditionalLikelihood {
 public:
  ConditionalLikelihood() = default;
  // The lists point at the genotype sets held here: the object stays where it was built.
  ConditionalLikelihood(const ConditionalLikelihood&) = delete;
  ConditionalLikelihood& operator=(const ConditionalLikelihood&) = delete;

  // Builds the peeling lists of the pedigrees as typed (from the genotype sets of genotype
  // elimination, which must have run) and with every genotype unknown. Pedigrees whose cost
  // exceeds the threshold in either form become "SKIPPED"; the others "PEELING_ENGINE". False
  // when the run stopped (the builder has said why).
  [[nodiscard]] bool prepare();

  // The two log-likelihoods of the view's pedigree at `weights` (the values of mfg_par's 7
  // elements); the status of the first that failed.
  [[nodiscard]] peeling_engine::PeelStatus terms(const PedigreeView& view, const FArray<double, 1>& weights,
                                                 PedigreeTerms& out);

  // typed - unknown: the log-likelihood of the pedigree's genotypes given the affection statuses.
  [[nodiscard]] peeling_engine::PeelStatus pedigree_loglikelihood(const PedigreeView& view,
                                                                  const FArray<double, 1>& weights,
                                                                  double& loglikelihood);

 private:
  peeling_engine::PeelingLists typed_lists_;
  peeling_engine::PeelingLists unknown_lists_;
  // The genotype sets of nobody typed, which the unknown lists are run over.
  peeling_engine::GenotypeSets unknown_sets_;
  peeling_engine::PeelingWorkspace workspace_;
};

// The genotype sets of a study in which nothing is known: at model locus 1 every ordered genotype
// (maternal allele ascending, then paternal; (m, m) only for a person who is not female at an
// X-linked locus); at every later model locus the one genotype (1, 1). Peeled with penetrance 1
// and founder priors taken at the first locus only, the later loci contribute a factor of exactly
// 1, as their genotypes summed out without data do, so the arrays keep the size of one locus.
FArray<genotype_set_type, 2> unknown_genotype_sets();

}  // namespace parlix::maternal_fetal
