/*
 * Finds least-cost state paths by dynamic programming, and turns each person's category of the
 * population factor into strain numbers, per-pedigree strain tables and majority alleles per
 * strain. person_strain is the shared source: the records, the StrainHaplotypes constructor and
 * strain_indicator all take their strains from it. These read cfg and sd at the time of the call,
 * so both must be filled first. The path search uses neither and works in the caller's workspace.
 */
#include "model/mouse.h"

#include <algorithm>
#include <span>
#include <utility>

#include "engines/scoring_model.h"
#include "host/core/constants.h"
#include "host/core/farray.h"
#include "host/core/structures.h"
#include "input/snp_genotypes.h"

namespace parlix::mouse {

// A forward pass keeps two rows of least costs and a back-pointer per position and state; a
// backward walk then reads the path off the pointers. With 2 states, costs {0, 1, 5, 0} and
// penalties {0, 2, 2, 0}, the rows are (0, 1) and (5, 1), so the walk starts in state 2, whose
// pointer is state 2, and the path is 2, 2 at cost 1.
void penalized_dynamic_programming(int32_t states, int64_t m, std::span<const double> cost,
                                   std::span<const double> penalty, int32_t& /*extra*/, std::span<int32_t> solution,
                                   DynamicProgrammingWorkspace& workspace) {
  if (m <= 0 || states <= 0) return;
  const auto n = static_cast<std::size_t>(states);
  const auto positions = static_cast<std::size_t>(m);
  // Values left from an earlier search do no harm: an entry is written before it is read, and the
  // pointers of the first position are neither.
  if (workspace.best.size() < 2 * n) workspace.best.resize(2 * n);
  if (workspace.came_from.size() < n * positions) workspace.came_from.resize(n * positions);
  double* previous = workspace.best.data();
  double* current = previous + n;
  for (std::size_t s = 0; s < n; ++s) previous[s] = cost[s];
  for (std::size_t l = 1; l < positions; ++l) {
    uint8_t* from = workspace.came_from.data() + l * n;
    for (std::size_t b = 0; b < n; ++b) {
      std::size_t arg = 0;
      double least = previous[0] + penalty[b];
      for (std::size_t a = 1; a < n; ++a) {
        const double v = previous[a] + penalty[a * n + b];
        if (v < least) {
          least = v;
          arg = a;
        }
      }
      current[b] = least + cost[l * n + b];
      from[b] = static_cast<uint8_t>(arg);
    }
    // previous now holds the finished row, so after the loop it is the row of the last position.
    std::swap(previous, current);
  }
  std::size_t state = 0;
  for (std::size_t s = 1; s < n; ++s)
    if (previous[s] < previous[state]) state = s;
  for (std::size_t l = positions; l-- > 0;) {
    solution[l] = static_cast<int32_t>(state) + 1;
    if (l > 0) state = workspace.came_from[l * n + state];
  }
}



int32_t person_strain(int32_t person) {
  const int32_t f = cfg.population_factor_number;
  if (f < 1) return 0;
  const FixedText<10>& text = sd.person(person).phenotype(f);
  if (text.is_blank()) return 0;
  const locus_type& factor = sd.locus(f);
  // Names are compared in the phenotype's own 10-character type, and the first match wins if two
  // categories are equal in it.
  for (int32_t s = 1; s <= cfg.populations; ++s)
    if (text == FixedText<10>(factor.allele_name(s).view())) return s;
  return 0;
}

scoring_engine::StrainRecords build_strain_records() {
  const int32_t strains = cfg.populations;
  scoring_engine::StrainRecords records;
  records.strain.allocate(cfg.pedigrees);
  for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
    const int32_t first = sd.pedigree_start(p);
    const int32_t last = sd.pedigree_twin_finish(p);
    const Bounds persons(first, last);
    scoring_engine::strain_pedigree_type& record = records.strain(p);
    record.proportion.allocate(strains, persons);
    record.sharing.allocate(strains, strains, persons, persons);
    for (int32_t i = first; i <= last; ++i)
      if (const int32_t s = person_strain(i); s > 0) record.proportion(s, i) = 1.0;
    // This needs the proportions of the whole pedigree in place, hence the separate loop. With
    // person i in strain 2 and j in strain 3, sharing(2, 3, i, j) is 1 and the pair's other
    // entries are 0.
    for (int32_t j = first; j <= last; ++j)
      for (int32_t i = first; i <= last; ++i)
        for (int32_t s2 = 1; s2 <= strains; ++s2)
          for (int32_t s1 = 1; s1 <= strains; ++s1)
            record.sharing(s1, s2, i, j) = record.proportion(s1, i) * record.proportion(s2, j);
  }
  return records;
}

bool strain_records_read() {
  for (int32_t k = 1; k <= cfg.covariance_classes; ++k)
    if (scoring_engine::class_kind(cfg.covariance_component(k)) == scoring_engine::ClassKind::InbredStrain) return true;
  if (!sd.quantitative_trait.allocated()) return false;
  for (int32_t t = 1; t <= std::min<int64_t>(cfg.quantitative_traits, sd.quantitative_trait.size()); ++t) {
    const quantitative_trait_type& trait = sd.quantitative_trait(t);
    for (int32_t k = 1; k <= trait.predictors; ++k)
      if (trait.predictor_name(k) == "STRAIN") return true;
  }
  return false;
}

std::optional<scoring_engine::StrainRecords> strain_records_for_model() {
  // Asked first because sharing takes strains² x persons² values per pedigree, 6400 for 8 strains
  // and 10 persons.
  if (!strain_records_read()) return std::nullopt;
  return build_strain_records();
}

StrainHaplotypes::StrainHaplotypes() : strains_(cfg.populations), snps_(snps_read()) {
  // An empty SNP range, say 5..3, becomes 5..4, which has no elements.
  allele_.allocate(Bounds(snps_.first, std::max(snps_.last, snps_.first - 1)), Bounds(1, std::max(strains_, 0)));
  const auto people = static_cast<std::size_t>(cfg.people);
  std::vector<int32_t> strain_of(people);
  for (std::size_t i = 0; i < people; ++i) strain_of[i] = person_strain(static_cast<int32_t>(i + 1));
  std::vector<int32_t> code(people);
  std::vector<int32_t> first(static_cast<std::size_t>(strains_) + 1), second(first.size());
  for (const int32_t snp : snps_) {
    analysis_support::fetch_snp_genotypes(snp, code);
    std::fill(first.begin(), first.end(), 0);
    std::fill(second.begin(), second.end(), 0);
    for (std::size_t i = 0; i < people; ++i) {
      const auto s = static_cast<std::size_t>(strain_of[i]);
      if (s == 0) continue;
      // Code 0 counts for allele 1 and code 2 for allele 2; other codes count for neither.
      if (code[i] == 0) ++first[s];
      if (code[i] == 2) ++second[s];
    }
    for (int32_t s = 1; s <= strains_; ++s) {
      const auto k = static_cast<std::size_t>(s);
      allele_(snp, s) = first[k] > second[k] ? 1 : second[k] > first[k] ? 2 : unknown;
    }
  }
}

std::vector<int32_t> StrainHaplotypes::strain_blocks(int32_t c, int32_t flanking) const {
  const int32_t from = std::max(c - flanking, snps_.first);
  const int32_t to = std::min(c + flanking, snps_.last);
  std::vector<int32_t> block(static_cast<std::size_t>(strains_), 0);
  int32_t blocks = 0;
  for (int32_t s = 1; s <= strains_; ++s) {
    // Comparing with earlier strains is enough, as equal strings already share a number. Strings
    // 12, 11 and 12 give blocks 1, 2, 1; a window clipped to nothing puts every strain in block 1.
    for (int32_t t = 1; t < s && block[static_cast<std::size_t>(s - 1)] == 0; ++t) {
      bool same = true;
      for (int32_t snp = from; snp <= to && same; ++snp) same = allele_(snp, s) == allele_(snp, t);
      if (same) block[static_cast<std::size_t>(s - 1)] = block[static_cast<std::size_t>(t - 1)];
    }
    if (block[static_cast<std::size_t>(s - 1)] == 0) block[static_cast<std::size_t>(s - 1)] = ++blocks;
  }
  return block;
}

int32_t StrainHaplotypes::strain_indicator(int32_t h, int32_t c, int32_t person) {
  static_cast<void>(h);
  static_cast<void>(c);
  return person_strain(person);
}

}  // namespace parlix::mouse
