#include "options/maternal_fetal/mfgi_likelihood.h"

#include <string>
#include <utility>
#include <vector>

#include "host/core/constants.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "model/create_summation_sequence.h"
#include "model/genetic_model_routines.h"
#include "options/maternal_fetal/mfgi_table.h"
#include "support/notice.h"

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

// The genetic model of the pedigree with every genotype unknown: no penetrance, the founder priors,
// transmissions and weights of the typed model.
double no_penetrance(const peeling_engine::ModelContext&, const int32_t*, int32_t, int32_t, int32_t) { return 1.0; }

const peeling_engine::GeneticModel& unknown_genotype_model() {
  static const peeling_engine::GeneticModel model = [] {
    peeling_engine::GeneticModel m = typed_model();
    m.penetrance = no_penetrance;
    return m;
  }();
  return model;
}

// Whether model locus l is linked to locus l - 1 in a meiosis of either sex.
bool linked_to_previous(int32_t l) {
  return genetic_model_routines::recombination_fraction(l, true) < 0.5 ||
         genetic_model_routines::recombination_fraction(l, false) < 0.5;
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

int32_t loci_informing_the_first() {
  int32_t k = 1;
  while (k < cfg.model_loci && linked_to_previous(k + 1)) ++k;
  return k;
}

peeling_engine::GenotypeSets unknown_genotype_sets() {
  peeling_engine::GenotypeSets sets(cfg.people, 1);
  const locus_type& locus = sd.locus(cfg.model_locus(1));
  const bool x_linked = locus.chromosome_type == "X";
  std::vector<std::pair<int32_t, int32_t>> diploid;
  std::vector<std::pair<int32_t, int32_t>> hemizygous;
  for (int32_t m = 1; m <= locus.alleles; ++m) {
    hemizygous.emplace_back(m, m);
    for (int32_t p = 1; p <= locus.alleles; ++p) diploid.emplace_back(m, p);
  }
  for (int32_t i = 1; i <= cfg.people; ++i)
    fill(sets(i, 1), x_linked && !(sd.person(i).sex == cfg.female) ? hemizygous : diploid);
  return sets;
}

bool ConditionalLikelihood::prepare() {
  peeled_loci_ = loci_informing_the_first();
  typed_sets_.allocate(cfg.people, peeled_loci_);
  for (int32_t l = 1; l <= peeled_loci_; ++l)
    for (int32_t i = 1; i <= cfg.people; ++i) typed_sets_(i, l) = sd.genotype_set(i, l);
  typed_lists_ = create_summation_sequence::prepare_peeling_engine(typed_sets_);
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


void note_loci_left_out(int32_t peeled) {
  if (peeled >= cfg.model_loci) return;
  const std::string tested(sd.locus(cfg.model_locus(1)).short_name.trim());
  auto name = [](int32_t l) { return std::string(sd.locus(cfg.model_locus(l)).short_name.trim()); };
  const bool one = peeled + 1 == cfg.model_loci;
  const std::string loci = one ? msg::cat("MODEL LOCUS ", name(cfg.model_loci), " IS")
                               : msg::cat("MODEL LOCI ", name(peeled + 1), " TO ", name(cfg.model_loci), " (",
                                          msg::int_text(cfg.model_loci - peeled), " LOCI) ARE");
  const std::string line_1 = msg::cat(" NOTE: ", loci, " NOT LINKED TO THE TESTED LOCUS ", tested);
  const std::string line_2 = " (NO MAP FILE, ANOTHER CHROMOSOME OR FREE RECOMBINATION BETWEEN THEM):";
  const std::string line_3 =
      msg::cat(one ? " IT CANNOT" : " THEY CANNOT", " INFORM ITS LIKELIHOOD AND ", one ? "IS" : "ARE",
               " LEFT OUT OF THE PEELING.");
  analysis_support::notice({line_1, line_2, line_3});
  msg::write(msg::Route::SummaryOnly, {line_1, line_2, line_3});
}

}  // namespace parlix::maternal_fetal
