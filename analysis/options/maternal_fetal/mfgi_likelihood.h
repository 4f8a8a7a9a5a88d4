// The likelihood of the maternal-fetal genotype incompatibility analysis: the genotypes of a
// pedigree given its affection statuses. The genetic model handed to the peeling engine weights
// each transmission from a mother to an affected child by the incompatibility factor of its cell
// (mfgi_table.h), and nothing normalises
// that weighting, so the weighted likelihood of the pedigree as typed is divided by the weighted
// likelihood of the same pedigree with every genotype unknown (the same weights, by the same
// engine). For a fully typed case-parent trio this is
//   P(m) P(f) T(c | m, f) w(m, c) / sum over m', f', c' of P(m') P(f') T(c' | m', f') w(m', c'),
// the founders' priors P in both terms from the same allele frequencies.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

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
  // elimination, which must have run, at the model loci that can inform the first:
  // loci_informing_the_first) and with every genotype unknown (the first model locus alone).
  // Pedigrees whose cost exceeds the threshold in either form become "SKIPPED"; the others
  // "PEELING_ENGINE". A founder of an evaluated pedigree whose every genotype at a peeled locus
  // carries an allele of frequency 0 in the founder's population, or anybody else whose every
  // genotype there carries an allele of frequency 0 in the population of every founder of the
  // pedigree, stops the run with an error naming that frequency (and its populations) (no value of MFG_PAR makes the pedigree possible). False when the run stopped (the builder or that
  // error has said why). The engine then writes no line of its own for an impossible pedigree:
  // the option names the cause.
  [[nodiscard]] bool prepare();

  // The model loci 1..peeled_loci() that the typed lists span.
  int32_t peeled_loci() const { return peeled_loci_; }

  // The two log-likelihoods of the view's pedigree at `weights`: the values of mfg_par's 7
  // elements, followed by the log ratios of the estimated allele frequencies of the tested locus
  // (mfgi_frequencies.h; without them the locus's frequencies); the status of the first that
  // failed. A pedigree alike to one already peeled at the same values (mfgi_alike.h) takes its
  // terms without peeling.
  [[nodiscard]] peeling_engine::PeelStatus terms(const PedigreeView& view, const FArray<double, 1>& weights,
                                                 PedigreeTerms& out);

  // The size of the numbers whose difference is the log-likelihood at `weights`: the sum over the
  // pedigrees evaluated of their copies times |typed| + |unknown|. Far out, where the weights are
  // huge, both terms are large and the log-likelihood, a small difference of them, carries their
  // rounding; 0 when some term cannot be computed.
  [[nodiscard]] double magnitude(const FArray<double, 1>& weights);

  // typed - unknown: the log-likelihood of the pedigree's genotypes given the affection statuses.
  [[nodiscard]] peeling_engine::PeelStatus pedigree_loglikelihood(const PedigreeView& view,
                                                                  const FArray<double, 1>& weights,
                                                                  double& loglikelihood);

  // The values at which the next log-likelihoods are asked for (as `weights` above): a search
  // takes each point once, then asks for every pedigree's log-likelihood there. Each kind of
  // pedigree takes its terms there from those it kept, where it can.
  void move_to(const FArray<double, 1>& values);
  // pedigree_loglikelihood of the pedigrees `views` at the values of the last move_to, in order,
  // into `values`, up to the first that cannot be evaluated (optimize::PointLoglikelihoods).
  std::size_t loglikelihoods_here(const std::vector<PedigreeView>& views, std::vector<double>& values,
                                  peeling_engine::PeelStatus& status) {
    for (std::size_t i = 0; i < views.size(); ++i) {
      status = loglikelihood_here(views[i], values[i]);
      if (status != peeling_engine::PeelStatus::computed || !std::isfinite(values[i])) return i;
    }
    return views.size();
  }

 private:
  int32_t peeled_loci_ = 0;
  // The genotype sets of genotype elimination at the peeled loci, and those of nobody typed.
  peeling_engine::GenotypeSets typed_sets_;
  peeling_engine::GenotypeSets unknown_sets_;
  peeling_engine::PeelingLists typed_lists_;
  peeling_engine::PeelingLists unknown_lists_;
  peeling_engine::PeelingWorkspace workspace_;
  // The terms of one form of the pedigrees (as typed, or with every genotype unknown). Alike
  // pedigrees are of one kind (`kind`, index p - 1; numbered from 0), and a kind's term reads the
  // log ratios and the elements of mfg_par in `reads` (by kind): as typed, those of the cells its
  // mothers' and affected children's genotypes reach; with every genotype unknown, every element.
  // `known` holds each kind's term at at_ once peeled or found among those `kept` for it: the
  // terms peeled at the last few values that differ in what the term reads. A search's
  // differences move one or two entries at a time about one point, so most kinds find their terms
  // there; a term is taken over only from values equal bit for bit in every entry it reads, so it
  // is the term the peeling would give.
  struct Kept {
    std::vector<double> read;  // the entries read: `reads`, then the log ratios
    double term = 0.0;
  };
  struct Terms {
    std::vector<int32_t> kind;
    std::vector<std::vector<int32_t>> reads;
    std::vector<std::optional<double>> known;
    std::vector<std::vector<Kept>> kept;
    std::vector<std::size_t> replaced;  // by kind: the slot of `kept` the next term peeled takes
  };
  Terms typed_;
  Terms unknown_;
  // The pair of kinds (as typed, with every genotype unknown) of each pedigree (index p - 1;
  // numbered from 0), and each pair's log-likelihood at at_ once both its terms come out.
  std::vector<int32_t> pair_;
  std::vector<std::optional<double>> pair_known_;
  FArray<double, 1> at_;     // the values of the last move_to, which the peeling reads
  bool unweighted_ = false;  // every weight of at_ is 1

  // pedigree_loglikelihood at the values of the last move_to. Where it is known for the pedigree's
  // pair of kinds, the common case of a large study, it is taken here, inline.
  peeling_engine::PeelStatus loglikelihood_here(const PedigreeView& view, double& loglikelihood) {
    const std::optional<double>& known = pair_known_[static_cast<std::size_t>(pair_[static_cast<std::size_t>(view.pedigree - 1)])];
    if (!known) return peeled_loglikelihood(view, loglikelihood);
    loglikelihood = *known;
    return peeling_engine::PeelStatus::computed;
  }
  // loglikelihood_here from the pedigree's terms, known or peeled; kept for its pair of kinds when
  // both come out.
  peeling_engine::PeelStatus peeled_loglikelihood(const PedigreeView& view, double& loglikelihood);
  // The two terms of the view's pedigree at at_ (as terms above).
  peeling_engine::PeelStatus terms_here(const PedigreeView& view, PedigreeTerms& out);
  // One term of the view's pedigree at at_ by `lists` under `model`: known for its kind, or
  // peeled, and kept when it comes out.
  peeling_engine::PeelStatus term(const PedigreeView& view, const peeling_engine::GeneticModel& model,
                                  const peeling_engine::PeelingLists& lists, Terms& terms, double& value);
};

// The model loci 1..k that can inform the first: each linked to the one before it (a
// recombination fraction below 1/2 in a meiosis of either sex, from the map file). A locus after
// an unlinked one (no map file, another chromosome, free recombination) is independent of the
// first in every meiosis: its factor of the likelihood does not depend on the weights, so leaving
// it out changes the log-likelihoods by a constant and the estimates not at all.
int32_t loci_informing_the_first();

// The genotype sets of a study in which nothing is known, at the first model locus alone: every
// ordered genotype of the alleles that are not absent (mfgi_frequencies.h; maternal allele
// ascending, then paternal; (m, m) only for a person who is not female at an X-linked locus). The later model loci, summed out without data, contribute a
// factor of exactly 1 and are left out.
peeling_engine::GenotypeSets unknown_genotype_sets();

// When the peeled loci are fewer than the model loci, a note in the output file (and on the
// terminal) and in the summary file naming the loci left out and why: the first of them is not
// linked to the locus before it in MODEL_LOCI, and the peeling takes the loci in the order of the
// list.
void note_loci_left_out(int32_t peeled);

}  // namespace parlix::maternal_fetal
