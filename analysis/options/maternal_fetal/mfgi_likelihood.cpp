#include "options/maternal_fetal/mfgi_likelihood.h"

#include <utility>
#include <vector>

#include "host/core/constants.h"
#include "host/core/structures.h"
#include "model/create_summation_sequence.h"
#include "model/genetic_model_routines.h"
#include "options/maternal_fetal/mfgi_table.h"

namespace parlix::maternal_fetal {
namespace {

// The genetic model of the pedigree as typed: the host's routines, each transmission from a mother
// to an affected child weighted by its cell of the model.
const peeling_engine::GeneticModel& typed_model() {
  static const peeling_engine::GeneticModel model = [] {
    peeling_engine::GeneticModel m = genetic_model_routines::peeling_model();
    m.mother_child_weight = mother_child_weight;
    return m;
  }();
  return model;
}

// The genetic model of the pedigree with every genotype unknown: no penetrance, founder priors at
// the first locus of the span only (the later loci hold the one genotype of unknown_genotype_sets),
// the host's transmissions with the same weights.
double no_penetrance(const peeling_engine::ModelContext&, const int32_t*, int32_t, int32_t, int32_t) { return 1.0; }

double prior_at_first_locus(const peeling_engine::ModelContext& context, const int32_t* genotype, int32_t,
                            int32_t person, int32_t first) {
  return genetic_model_routines::prior(context, genotype, first, person, first);
}

const peeling_engine::GeneticModel& unknown_genotype_model() {
  const peeling_engine::GeneticModel& host = genetic_model_routines::peeling_model();
  static const peeling_engine::GeneticModel model{host.fetch_lumped_allele_frequencies, no_penetrance,
                                                  prior_at_first_locus, host.transmission,
                                                  host.new_loglikelihood, mother_child_weight};
  return model;
}

// Whether every weight of the model is 1: the unknown pedigree's likelihood is then 1 exactly.
bool unweighted(const FArray<double, 1>& weights) {
  for (int32_t k = 1; k <= mfgi_elements(cfg.model); ++k)
    if (weights(k) != 0.0) return false;
  return true;
}

void fill(genotype_set_type& set, const std::vector<std::pair<int32_t, int32_t>>& genotypes) {
  set.genotypes = static_cast<int32_t>(genotypes.size());
  set.maternal_allele.allocate(set.genotypes);
  set.paternal_allele.allocate(set.genotypes);
  for (int32_t k = 1; k <= set.genotypes; ++k) {
    set.maternal_allele(k) = genotypes[static_cast<std::size_t>(k - 1)].first;
    set.paternal_allele(k) = genotypes[static_cast<std::size_t>(k - 1)].second;
  }
}

}  // namespace

FArray<genotype_set_type, 2> unknown_genotype_sets() {
  FArray<genotype_set_type, 2> sets(cfg.people, cfg.model_loci);
  const locus_type& locus = sd.locus(cfg.model_locus(1));
  const bool x_linked = locus.chromosome_type == "X";
  std::vector<std::pair<int32_t, int32_t>> diploid;
  std::vector<std::pair<int32_t, int32_t>> hemizygous;
  for (int32_t m = 1; m <= locus.alleles; ++m) {
    hemizygous.emplace_back(m, m);
    for (int32_t p = 1; p <= locus.alleles; ++p) diploid.emplace_back(m, p);
  }
  for (int32_t i = 1; i <= cfg.people; ++i) {
    fill(sets(i, 1), x_linked && !(sd.person(i).sex == cfg.female) ? hemizygous : diploid);
    for (int32_t l = 2; l <= cfg.model_loci; ++l) fill(sets(i, l), {{1, 1}});
  }
  return sets;
}

bool ConditionalLikelihood::prepare() {
  typed_lists_ = create_summation_sequence::prepare_peeling_engine();
  if (sd.run_status.stop_program != 0) return false;
  unknown_sets_ = unknown_genotype_sets();
  unknown_lists_ = create_summation_sequence::prepare_peeling_engine(unknown_sets_);
  if (sd.run_status.stop_program != 0) return false;
  for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
    pedigree_summary_type& summary = sd.pedigree_summary(p);
    if (!(summary.status == "SKIPPED")) summary.status = "PEELING_ENGINE";
  }
  return true;
}

peeling_engine::PeelStatus ConditionalLikelihood::terms(const PedigreeView& view, const FArray<double, 1>& weights,
                                                        PedigreeTerms& out) {
  out = {};
  const peeling_engine::ModelContext context(view, 0, &weights);
  const peeling_engine::PeelStatus typed = peeling_engine::compute_likelihood(
      context, typed_model(), typed_lists_, workspace_, out.typed);
  if (typed != peeling_engine::PeelStatus::computed || unweighted(weights)) return typed;
  return peeling_engine::compute_likelihood(context, unknown_genotype_model(), unknown_lists_, workspace_,
                                            out.unknown);
}

peeling_engine::PeelStatus ConditionalLikelihood::pedigree_loglikelihood(const PedigreeView& view,
                                                                         const FArray<double, 1>& weights,
                                                                         double& loglikelihood) {
  PedigreeTerms both;
  const peeling_engine::PeelStatus status = terms(view, weights, both);
  loglikelihood = both.typed - both.unknown;
  return status;
}

}  // namespace parlix::maternal_fetal
