/*
 * Decides which persons of one pedigree survive trimming and how the survivors hang together. The
 * steps build on each other: core_persons marks those who matter under the model, kept_persons
 * starts from everyone and strips away those the core does not need, and form_parts turns the
 * remaining parent-child links into a graph and splits it. The kept flags end at last_person, so a
 * parent's number has to go through kept_flag_index before its flag is read.
 */
#include "options/trimming/pedigree_pruning.h"

#include <algorithm>

#include "host/core/constants.h"
#include "host/core/snp_range.h"
#include "host/core/structures.h"
#include "host/core/tools.h"
#include "model/descent_graph_method.h"

namespace parlix::trim_families_option {
namespace {

// A factor number of 0 means that there is no proband column, so it is tested before the phenotype
// is looked up.
bool proband(int32_t i) {
  return cfg.all_probands != 0 ||
         (cfg.proband_factor_number != 0 && sd.person(i).phenotype(cfg.proband_factor_number) == cfg.proband);
}

// Models 0 and 4: typed at the SNPs with some genotype, or informative at a model locus.
bool informative_at_loci(int32_t i) {
  const person_type& who = sd.person(i);
  // With binary SNP files this line alone decides, and the model loci below are not consulted.
  if (cfg.snp_binary_files != 0) return who.typed_at_snps != 0 && who.missing_snps != snps_read().count();
  for (int32_t j = 1; j <= cfg.model_loci; ++j) {
    const int32_t l = cfg.model_locus(j);
    if (!who.phenotype(l).is_blank()) return true;
    const int32_t matrix = sd.locus(l).pen_matrix_index;
    if (matrix != 0 && sd.pen_matrix(matrix).informative(i)) return true;
  }
  return false;
}

// cfg.absent marks a missing value, so only values below it count.
bool has_trait_value(int32_t i) {
  for (int32_t t = 1; t <= cfg.quantitative_traits; ++t)
    if (sd.person(i).variable_value(sd.quantitative_trait(t).variable) < cfg.absent) return true;
  return false;
}

bool is_core(int32_t i) {
  switch (cfg.model) {
    case 1:
      return affected(i);
    case 2:
      return cfg.all_affected != 0 ||
             (cfg.affected_number != 0 && !sd.person(i).phenotype(cfg.affected_number).is_blank());
    case 3:
      return true;
    case 0:
    case 4:
      return affected(i) || proband(i) || informative_at_loci(i) || has_trait_value(i);
    default:
      return false;
  }
}

// The flag of person i in flags held from person `first` on.
template <typename Flags>
auto flag_at(Flags& flags, int32_t first) {
  // The lambda returns a reference, so callers can assign through it, and it refers to the vector
  // itself, which must outlive it. With first = 101, person 103 is at position 2.
  return [&flags, first](int32_t i) -> auto& { return flags[static_cast<std::size_t>(i - first)]; };
}

}  // namespace

bool affected(int32_t i) {
  if (cfg.all_affected != 0) return true;
  if (cfg.affected_number == 0) return false;
  const FixedText<10>& status = sd.person(i).phenotype(cfg.affected_number);
  return status == cfg.affected_designator(1) || status == cfg.affected_designator(2);
}

int32_t kept_flag_index(const PedigreeView& view, int32_t p) { return p > view.last_person ? primary_twin(p) : p; }

PersonFlags core_persons(const PedigreeView& view) {
  PersonFlags flags(static_cast<std::size_t>(view.persons()), 0);
  const auto core = flag_at(flags, view.first_person);
  // Every member is first judged alone, co-twins included; the loop below then gathers the marks
  // of each twin set on its primary.
  for (int32_t i = view.first_person; i <= view.last_twin; ++i) core(i) = is_core(i) ? 1 : 0;
  for (int32_t i = view.first_person; i <= view.last_person; ++i) {
    if (sd.next_twin(i) == 0) continue;
    if (cfg.individuals_permuted != 0) {
      // The co-twins keep their own marks, which does no harm because kept_persons reads the flags
      // of primary members only.
      for (int32_t j = sd.next_twin(i); j > 0; j = sd.next_twin(j))
        if (core(j) != 0) core(i) = 1;
    } else if (core(i) != 0) {
      // The chain ends in the negated number of the primary. Take twins 4 and 7, with next_twin(4)
      // = 7 and next_twin(7) = -4: if only 7 is core, the loop clears 7, stops at j = -4 and marks
      // 4. Clearing comes first, since the primary may itself be on the path.
      int32_t j = i;
      for (; j > 0; j = sd.next_twin(j)) core(j) = 0;
      core(-j) = 1;
    }
  }
  return flags;
}

PersonFlags kept_persons(const PedigreeView& view, const PersonFlags& core_flags) {
  PersonFlags flags(static_cast<std::size_t>(view.last_person - view.first_person + 1), 1);
  const auto kept = flag_at(flags, view.first_person);
  const auto core = flag_at(core_flags, view.first_person);
  // Children with designators A, A and blank count as 2: the second A matches the first kept child
  // and is passed over. If the first kept child has a blank designator, nobody is passed over.
  const auto kept_children = [&](int32_t parent) {
    const list_type& children = sd.offspring(parent);
    int32_t count = 0;
    const FixedText<8>* first_designator = nullptr;
    for (int32_t c = 1; c <= children.count; ++c) {
      const int32_t child = children.list(c);
      if (kept(child) == 0) continue;
      const FixedText<8>& designator = sd.person(child).twin_designator;
      if (first_designator == nullptr) {
        first_designator = &designator;
      } else if (!first_designator->is_blank() && designator == *first_designator) {
        continue;
      }
      ++count;
    }
    return count;
  };
  // True for a founder, and for a person whose parents have both been removed already.
  const auto no_kept_parent = [&](int32_t p) {
    const int32_t f = sd.father(p);
    return f <= 0 || (kept(kept_flag_index(view, f)) == 0 && kept(kept_flag_index(view, sd.mother(p))) == 0);
  };
  // One removal can make another possible, hence the repeated passes. If founders 3 and 4 have
  // only the childless children 5 and 6 and nobody is core, the first pass removes 5 and 6, the
  // second 3 and 4, and the third finds nothing. Flags only change from 1 to 0, so the loop ends.
  for (bool removed = true; removed;) {
    removed = false;
    for (int32_t i = view.first_person; i <= view.last_person; ++i) {
      if (kept(i) == 0) continue;
      if (core(i) == 0 && kept_children(i) == 0) {
        kept(i) = 0;
        removed = true;
        continue;
      }
      if (sd.father(i) == 0) continue;
      const int32_t f = kept_flag_index(view, sd.father(i));
      const int32_t m = kept_flag_index(view, sd.mother(i));
      // Person i is kept, so a count of at most 1 means that the couple has no other kept child,
      // co-twins aside. Such a couple links i to nobody else, and i stays on as a founder.
      if (kept(f) != 0 && core(f) == 0 && core(m) == 0 && no_kept_parent(f) && no_kept_parent(m) &&
          kept_children(f) <= 1 && kept_children(m) <= 1) {
        kept(f) = 0;
        kept(m) = 0;
        removed = true;
      }
    }
  }
  return flags;
}

PedigreeParts form_parts(const PedigreeView& view, const PersonFlags& kept_flags) {
  const int32_t first = view.first_person;
  const int32_t size = view.last_person - first + 1;
  const auto kept = flag_at(kept_flags, first);
  FArray<int32_t, 1> degree(size);
  degree.fill(0);
  // The edges of every kept child with a kept mother, as (child, mother, father) by local index.
  std::vector<int32_t> edges;
  for (int32_t i = first; i <= view.last_person; ++i) {
    if (kept(i) == 0 || sd.mother(i) == 0) continue;
    const int32_t m = kept_flag_index(view, sd.mother(i));
    if (kept(m) == 0) continue;
    const int32_t f = kept_flag_index(view, sd.father(i));
    for (int32_t v : {i, m, f}) edges.push_back(v - first + 1);
    degree(i - first + 1) += 2;
    degree(m - first + 1) += 1;
    degree(f - first + 1) += 1;
  }
  // Starting from 1 keeps a row in the neighbor table even when there are no edges.
  int32_t widest = 1;
  for (int32_t v = 1; v <= size; ++v) widest = std::max(widest, degree(v));
  FArray<int32_t, 2> neighbor(widest, size);
  neighbor.fill(0);
  // The degrees have served to size the table; from here link uses them as fill counters, and they
  // end at the same values. For one child with two parents these are 2, 1 and 1.
  degree.fill(0);
  const auto link = [&](int32_t a, int32_t b) {
    neighbor(++degree(a), a) = b;
    neighbor(++degree(b), b) = a;
  };
  for (std::size_t e = 0; e < edges.size(); e += 3) {
    link(edges[e], edges[e + 1]);
    link(edges[e], edges[e + 2]);
  }
  PedigreeParts parts;
  parts.labels.allocate(size);
  parts.next.allocate(size);
  descent_graph_method::connect(parts.labels, degree, neighbor, parts.next);
  // Before this, labels holds one entry per member. Entries 1 1 4 1 4 are sorted to 1 1 1 4 4 and
  // reduced to 1 4, with a count of 2.
  tools::sort_integers(parts.labels);
  tools::purge_integers(parts.labels, parts.count);
  return parts;
}

}  // namespace parlix::trim_families_option
