#include "options/maternal_fetal/mfgi_likelihood.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "host/core/constants.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "model/create_summation_sequence.h"
#include "model/genetic_model_routines.h"
#include "options/maternal_fetal/mfgi_alike.h"
#include "options/maternal_fetal/mfgi_checks.h"
#include "options/maternal_fetal/mfgi_frequencies.h"
#include "options/maternal_fetal/mfgi_table.h"
#include "support/notice.h"

namespace parlix::maternal_fetal {
namespace {

// The genetic model of the pedigree as typed: the host's routines, the founder priors at the tested
// locus from the frequencies of the evaluation's values where they are estimated, each
// transmission from a mother to an affected child weighted by its cell of the model.
const peeling_engine::GeneticModel& typed_model() {
  static const peeling_engine::GeneticModel model = [] {
    peeling_engine::GeneticModel m = genetic_model_routines::peeling_model();
    m.prior = founder_prior;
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

// The elements whose weights the view's pedigree as typed reads: those of the cells of every
// genotype of a mother (or another female parent) at a peeled locus with every genotype of her
// child there who counts as affected, for either sex of the child (a superset of the pairs the
// engine weights).
std::vector<int32_t> elements_read(const PedigreeView& view, const peeling_engine::GenotypeSets& sets) {
  std::vector<bool> read(static_cast<std::size_t>(mfgi_elements(cfg.model) + 1), false);
  for (int32_t child = view.first_person; child <= view.last_twin; ++child) {
    if (!counts_as_affected(child)) continue;
    for (const int32_t parent : {sd.mother(child), sd.father(child)}) {
      if (parent == 0 || !(sd.person(parent).sex == cfg.female)) continue;
      for (int32_t l = 1; l <= sets.size(2); ++l) {
        const genotype_set_type& mothers = sets(parent, l);
        const genotype_set_type& children = sets(child, l);
        for (int32_t m = 1; m <= mothers.genotypes; ++m) {
          for (int32_t c = 1; c <= children.genotypes; ++c) {
            const int32_t mother[2] = {mothers.maternal_allele(m), mothers.paternal_allele(m)};
            const int32_t kid[2] = {children.maternal_allele(c), children.paternal_allele(c)};
            for (const bool male : {true, false})
              read[static_cast<std::size_t>(mfgi_element(cfg.model, mfgi_cell(cfg.model, mother, kid, male)))] = true;
          }
        }
      }
    }
  }
  std::vector<int32_t> out;
  for (int32_t k = 1; k < static_cast<int32_t>(read.size()); ++k)
    if (read[static_cast<std::size_t>(k)]) out.push_back(k);
  return out;
}

// How many terms each kind of pedigree keeps: enough for the differences of a search about one
// point, which take an element and a log ratio each to three values.
constexpr std::size_t terms_kept = 12;

// The entries of `values` that a term reads: those of `reads`, then the log ratios.
std::vector<double> entries_read(const std::vector<int32_t>& reads, const FArray<double, 1>& values) {
  std::vector<double> out;
  out.reserve(reads.size() + static_cast<std::size_t>(std::max<int64_t>(values.size() - first_log_ratio + 1, 0)));
  for (const int32_t k : reads) out.push_back(values(k));
  for (int64_t k = first_log_ratio; k <= values.size(); ++k) out.push_back(values(k));
  return out;
}

// Whether `read` (entries_read of earlier values of the same length) equals those of `values`
// bit for bit.
bool reads_alike(const std::vector<double>& read, const std::vector<int32_t>& reads, const FArray<double, 1>& values) {
  std::size_t i = 0;
  auto alike = [&](double v) { return std::bit_cast<uint64_t>(read[i++]) == std::bit_cast<uint64_t>(v); };
  for (const int32_t k : reads)
    if (!alike(values(k))) return false;
  for (int64_t k = first_log_ratio; k <= values.size(); ++k)
    if (!alike(values(k))) return false;
  return true;
}

// The kind of each pedigree (index p - 1) over `sets`: alike pedigrees (alike_pedigrees) are of
// one kind, numbered from 0 in the order of their first pedigree, which `first` lists.
std::vector<int32_t> kinds_of_pedigree(const peeling_engine::GenotypeSets& sets, std::vector<int32_t>& first) {
  const std::vector<int32_t> alike = alike_pedigrees(sets);
  std::vector<int32_t> kind(alike.size(), 0);
  first.clear();
  for (std::size_t p = 0; p < alike.size(); ++p) {
    if (alike[p] == static_cast<int32_t>(p + 1)) {
      kind[p] = static_cast<int32_t>(first.size());
      first.push_back(alike[p]);
    } else {
      kind[p] = kind[static_cast<std::size_t>(alike[p] - 1)];
    }
  }
  return kind;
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


// A person every one of whose genotypes at a peeled locus carries an allele of frequency 0 makes
// the pedigree impossible whatever MFG_PAR holds: a founder when the definition file gives the
// frequency 0 in the founder's population (an estimated one may grow), anybody else when it is 0
// in the population of every founder of the pedigree (some founder must have passed it on). The
// run stops naming the frequency, and with a population factor the populations. False then.
bool frequencies_fit_the_carriers(const peeling_engine::GenotypeSets& sets) {
  for (const PedigreeView view : all_pedigrees()) {
    if (sd.pedigree_summary(view.pedigree).status == "SKIPPED") continue;
    for (int32_t l = 1; l <= sets.size(2); ++l) {
      const locus_type& locus = sd.locus(cfg.model_locus(l));
      auto population_of = [](int32_t i) { return std::max(sd.person(i).population, 1); };
      // Whether the definition file gives the allele the frequency 0 in the population.
      auto zero_in = [&](int32_t a, int32_t population) {
        const bool given = !locus.frequency_unknown.allocated() || !locus.frequency_unknown(population);
        return zero_in_every_population(locus, a) || (given && locus.frequency(a, population) <= 0.0);
      };
      // The populations of the pedigree's founders, when none of them can carry the allele; empty
      // when one can.
      auto founders_without = [&](int32_t a) {
        std::vector<int32_t> populations;
        for (int32_t i = view.first_person; i <= view.last_person; ++i) {
          if (sd.mother(i) != 0) continue;
          if (!zero_in(a, population_of(i))) return std::vector<int32_t>{};
          if (std::find(populations.begin(), populations.end(), population_of(i)) == populations.end())
            populations.push_back(population_of(i));
        }
        return populations;
      };
      for (int32_t i = view.first_person; i <= view.last_person; ++i) {
        if (primary_twin(i) != i) continue;
        const bool founder = sd.mother(i) == 0;
        const genotype_set_type& set = sets(i, l);
        auto impossible = [&](int32_t a) { return founder ? zero_in(a, population_of(i)) : !founders_without(a).empty(); };
        int32_t absent = 0;  // an allele of frequency 0 that the person's genotypes carry
        bool possible = false;
        for (int32_t g = 1; g <= set.genotypes && !possible; ++g) {
          const int32_t m = set.maternal_allele(g);
          const int32_t p = set.paternal_allele(g);
          if (impossible(m)) absent = m;
          else if (impossible(p)) absent = p;
          else possible = true;
        }
        if (possible || absent == 0) continue;
        std::string where;
        if (cfg.populations > 1 && !zero_in_every_population(locus, absent)) {
          std::vector<std::string> names;
          for (const int32_t e : founder ? std::vector<int32_t>{population_of(i)} : founders_without(absent))
            names.emplace_back(sd.locus(cfg.population_factor_number).allele_name(e).trim());
          where = msg::cat(names.size() == 1 ? " IN POPULATION " : " IN POPULATIONS ", msg::list_text(names));
        }
        const std::string who = msg::cat(" BUT PERSON ", sd.person(i).name.trim(), " OF PEDIGREE ",
                                         sd.pedigree_summary(view.pedigree).name.trim());
        stop_with({msg::cat(msg::error_head, "THE FREQUENCY OF ALLELE ", locus.allele_name(absent).trim(),
                            " OF LOCUS ", locus.short_name.trim(), " IS 0", where, " IN THE DEFINITION FILE,"),
                   founder ? msg::cat(who, ", A FOUNDER, CARRIES IT: THE PEDIGREE IS IMPOSSIBLE.")
                           : msg::cat(who, " CARRIES IT, SO A FOUNDER MUST: THE PEDIGREE IS IMPOSSIBLE.")});
        return false;
      }
    }
  }
  return true;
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
    if (absent_allele(m)) continue;
    hemizygous.emplace_back(m, m);
    for (int32_t p = 1; p <= locus.alleles; ++p)
      if (!absent_allele(p)) diploid.emplace_back(m, p);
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
  // The option says why a pedigree is impossible in its own words.
  workspace_.writes_inconsistency = false;
  unknown_sets_ = unknown_genotype_sets();
  unknown_lists_ = create_summation_sequence::prepare_peeling_engine(unknown_sets_);
  if (sd.run_status.stop_program != 0) return false;
  for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
    pedigree_summary_type& summary = sd.pedigree_summary(p);
    if (!(summary.status == "SKIPPED")) summary.status = "PEELING_ENGINE";
  }
  std::vector<int32_t> first;
  typed_.kind = kinds_of_pedigree(typed_sets_, first);
  typed_.reads.clear();
  for (const int32_t p : first) typed_.reads.push_back(elements_read(make_pedigree_view(p), typed_sets_));
  unknown_.kind = kinds_of_pedigree(unknown_sets_, first);
  std::vector<int32_t> every(static_cast<std::size_t>(mfgi_elements(cfg.model)));
  for (std::size_t k = 0; k < every.size(); ++k) every[k] = static_cast<int32_t>(k + 1);
  unknown_.reads.assign(first.size(), every);
  for (Terms* terms : {&typed_, &unknown_}) {
    terms->known.assign(terms->reads.size(), std::nullopt);
    terms->kept.assign(terms->reads.size(), {});
    terms->replaced.assign(terms->reads.size(), 0);
  }
  std::map<std::pair<int32_t, int32_t>, int32_t> pairs;
  pair_.assign(typed_.kind.size(), 0);
  for (std::size_t p = 0; p < pair_.size(); ++p)
    pair_[p] = pairs.emplace(std::pair(typed_.kind[p], unknown_.kind[p]), static_cast<int32_t>(pairs.size())).first->second;
  pair_known_.assign(pairs.size(), std::nullopt);
  return frequencies_fit_the_carriers(typed_sets_);
}

void ConditionalLikelihood::move_to(const FArray<double, 1>& values) {
  const auto entries = static_cast<std::size_t>(values.size());
  const bool resized = at_.size() != values.size();
  if (!resized && std::memcmp(values.data(), at_.data(), entries * sizeof(double)) == 0) return;
  at_ = values;
  unweighted_ = unweighted(values);
  std::fill(pair_known_.begin(), pair_known_.end(), std::nullopt);
  for (Terms* terms : {&typed_, &unknown_}) {
    for (std::size_t kind = 0; kind < terms->known.size(); ++kind) {
      std::vector<Kept>& kept = terms->kept[kind];
      if (resized) kept.clear();
      const auto same = std::find_if(kept.begin(), kept.end(),
                                     [&](const Kept& k) { return reads_alike(k.read, terms->reads[kind], at_); });
      terms->known[kind] = same == kept.end() ? std::nullopt : std::optional<double>(same->term);
    }
  }
}

peeling_engine::PeelStatus ConditionalLikelihood::term(const PedigreeView& view, const peeling_engine::GeneticModel& model,
                                                       const peeling_engine::PeelingLists& lists, Terms& terms,
                                                       double& value) {
  const auto kind = static_cast<std::size_t>(terms.kind[static_cast<std::size_t>(view.pedigree - 1)]);
  std::optional<double>& known = terms.known[kind];
  if (known) {
    value = *known;
    return peeling_engine::PeelStatus::computed;
  }
  const peeling_engine::PeelStatus status =
      peeling_engine::compute_likelihood({view, 0, &at_}, model, lists, workspace_, value);
  if (status != peeling_engine::PeelStatus::computed) return status;
  known = value;
  std::vector<Kept>& kept = terms.kept[kind];
  std::size_t& slot = terms.replaced[kind];
  if (kept.size() < terms_kept) kept.emplace_back();
  kept[slot] = {entries_read(terms.reads[kind], at_), value};
  slot = (slot + 1) % terms_kept;
  return status;
}

peeling_engine::PeelStatus ConditionalLikelihood::terms_here(const PedigreeView& view, PedigreeTerms& out) {
  out = {};
  const peeling_engine::PeelStatus typed = term(view, typed_model(), typed_lists_, typed_, out.typed);
  if (typed != peeling_engine::PeelStatus::computed || unweighted_) return typed;
  return term(view, unknown_genotype_model(), unknown_lists_, unknown_, out.unknown);
}

peeling_engine::PeelStatus ConditionalLikelihood::terms(const PedigreeView& view, const FArray<double, 1>& weights,
                                                        PedigreeTerms& out) {
  move_to(weights);
  return terms_here(view, out);
}

double ConditionalLikelihood::magnitude(const FArray<double, 1>& weights) {
  double total = 0.0;
  for (const PedigreeView view : all_pedigrees()) {
    if (!(sd.pedigree_summary(view.pedigree).status == "PEELING_ENGINE")) continue;
    PedigreeTerms both;
    if (terms(view, weights, both) != peeling_engine::PeelStatus::computed) return 0.0;
    total += sd.pedigree_copies(view.pedigree) * (std::abs(both.typed) + std::abs(both.unknown));
  }
  return total;
}

peeling_engine::PeelStatus ConditionalLikelihood::pedigree_loglikelihood(const PedigreeView& view,
                                                                         const FArray<double, 1>& weights,
                                                                         double& loglikelihood) {
  move_to(weights);
  return loglikelihood_here(view, loglikelihood);
}

peeling_engine::PeelStatus ConditionalLikelihood::peeled_loglikelihood(const PedigreeView& view,
                                                                       double& loglikelihood) {
  PedigreeTerms both;
  const peeling_engine::PeelStatus status = terms_here(view, both);
  loglikelihood = both.typed - both.unknown;
  if (status == peeling_engine::PeelStatus::computed)
    pair_known_[static_cast<std::size_t>(pair_[static_cast<std::size_t>(view.pedigree - 1)])] = loglikelihood;
  return status;
}


void note_loci_left_out(int32_t peeled) {
  if (peeled >= cfg.model_loci) return;
  auto name = [](int32_t l) { return std::string(sd.locus(cfg.model_locus(l)).short_name.trim()); };
  auto show = [](std::initializer_list<fmt::Item> lines) {
    analysis_support::notice(lines);
    msg::write(msg::Route::SummaryOnly, lines);
  };
  const std::string unlinked = name(peeled + 1);
  const std::string line_1 =
      msg::cat(" NOTE: MODEL LOCUS ", unlinked, " IS NOT LINKED TO ", name(peeled), ", THE LOCUS BEFORE IT IN MODEL_LOCI");
  const std::string line_2 = " (NO MAP FILE, ANOTHER CHROMOSOME OR FREE RECOMBINATION BETWEEN THEM):";
  if (peeled + 1 == cfg.model_loci) {
    show({line_1, line_2, msg::cat(" IT CANNOT INFORM THE TESTED LOCUS ", name(1), " AND IS LEFT OUT OF THE PEELING.")});
    return;
  }
  show({line_1, line_2,
        msg::cat(" THE PEELING TAKES THE LOCI IN THE ORDER OF THE LIST, SO MODEL LOCI ", unlinked, " TO ",
                 name(cfg.model_loci), " (", msg::int_text(cfg.model_loci - peeled), " LOCI)"),
        msg::cat(" CANNOT INFORM THE TESTED LOCUS ", name(1), " AND ARE LEFT OUT OF THE PEELING.")});
}

}  // namespace parlix::maternal_fetal
