/*
 * Fills pedigrees with simulated marker genotypes from a table of model loci prepared beforehand.
 * define_ordered_alleles builds that table, which simulate_genotypes and draws_per_drop only read,
 * so it must run first; with an empty table a drop changes nothing and counts 0 draws. A drop
 * works locus by locus on arrays indexed by layout member, founders before descendants, and then
 * copies the result over the stored genotypes. draws_per_drop repeats the drop's branching without
 * drawing, so a change to the draws in one must be made in the other.
 */
#include "model/random_sample.h"

#include <algorithm>
#include <vector>

#include "host/core/constants.h"
#include "host/core/structures.h"
#include "input/map_distance.h"
#include "model/inheritance_chain.h"
#include "model/inheritance_layout.h"

namespace parlix::random_sample {
namespace {

using descent_graph_method::InheritanceLayout;

// One model locus as the drop needs it.
struct DropLocus {
  int32_t locus = 0;
  bool xlinked = false;
  bool new_chromosome = true;
  double theta_father = 0.5;  // recombination fractions from the model locus before
  double theta_mother = 0.5;
  std::vector<double> cumulative;  // cumulative frequency of alleles 1..n (element a - 1)
};

// Kept in the order of the analysis points, because each element's recombination fractions refer
// to the element before it.
std::vector<DropLocus> drop_loci;

// With cumulative frequencies 0.2, 0.7, 1.0 a draw of 0.2 gives allele 2, since the comparison is
// strict, and 0.7 or more gives allele 3 without consulting the last sum.
int32_t draw_allele(const DropLocus& d, rng_draws::WichmannHill& stream) {
  const double u = stream.uniform();
  const auto n = static_cast<int32_t>(d.cumulative.size());
  for (int32_t a = 1; a < n; ++a)
    if (u < d.cumulative[static_cast<std::size_t>(a - 1)]) return a;
  return n;  // the last allele also takes what rounding leaves below 1
}

// The origin (0 maternal, 1 paternal) of the allele a meiosis hands on at this locus.
uint8_t draw_meiosis(uint8_t before, const DropLocus& d, double theta, rng_draws::WichmannHill& stream) {
  // Drawn before the branch, so a meiosis uses one uniform whether or not the locus starts a
  // chromosome.
  const double u = stream.uniform();
  if (d.new_chromosome) return u >= 0.5 ? 1 : 0;
  return u < theta ? static_cast<uint8_t>(1 - before) : before;
}

bool hemizygous(const descent_graph_method::GraphMember& g, const DropLocus& d) { return d.xlinked && !g.female; }

}  // namespace

void define_ordered_alleles() {
  drop_loci.clear();
  const std::vector<descent_graph_method::AnalysisPoint> points = descent_graph_method::analysis_points();
  const descent_graph_method::AnalysisPoint* previous = nullptr;
  bool new_chromosome = true;
  for (const descent_graph_method::AnalysisPoint& p : points) {
    // The flag accumulates over points that are not model loci: a chromosome that starts at such a
    // point still marks the next model locus as new.
    new_chromosome = new_chromosome || p.starts_chromosome;
    if (p.model_locus == 0) continue;
    DropLocus d;
    d.locus = cfg.model_locus(p.model_locus);
    d.xlinked = p.xlinked;
    d.new_chromosome = previous == nullptr || new_chromosome;
    if (!d.new_chromosome) {
      // The positions are subtracted between model loci, so the distance spans the points skipped
      // between them.
      d.theta_father = data_readers::fraction_of_morgans(p.male - previous->male);
      d.theta_mother = data_readers::fraction_of_morgans(p.female - previous->female);
    }
    const locus_type& locus = sd.locus(d.locus);
    double sum = 0.0;
    for (int32_t a = 1; a <= locus.alleles; ++a) d.cumulative.push_back(sum += locus.frequency(a, 1));
    drop_loci.push_back(std::move(d));
    previous = &p;
    new_chromosome = false;
  }
}

void deallocate_ordered_allele() {
  drop_loci.clear();
  drop_loci.shrink_to_fit();
}

int64_t draws_per_drop(const PedigreeView& pedigree) {
  const InheritanceLayout layout = descent_graph_method::make_layout(pedigree);
  // For two founder parents and one child this gives 2 + 2 + 2 = 6 draws at an autosomal locus and
  // 1 + 2 + 1 = 4 at an X-linked one.
  int64_t draws = 0;
  for (const DropLocus& d : drop_loci)
    for (const descent_graph_method::GraphMember& g : layout.members)
      draws += g.founder >= 0 ? (hemizygous(g, d) ? 1 : 2) : (d.xlinked ? 1 : 2);
  return draws;
}

void simulate_genotypes(const PedigreeView& pedigree, rng_draws::WichmannHill& stream) {
  const InheritanceLayout layout = descent_graph_method::make_layout(pedigree);
  const std::size_t n = layout.members.size();
  std::vector<int32_t> maternal(n, 0);
  std::vector<int32_t> paternal(n, 0);
  // Declared outside the locus loop because linkage rests on these values surviving from one locus
  // to the next; the initial 0 is not used, as the first locus always counts as a new chromosome.
  std::vector<uint8_t> from_mother(n, 0);  // origin of the allele each meiosis handed on at the locus before
  std::vector<uint8_t> from_father(n, 0);
  for (const DropLocus& d : drop_loci) {
    for (std::size_t u = 0; u < n; ++u) {
      const descent_graph_method::GraphMember& g = layout.members[u];
      if (g.founder < 0) continue;
      maternal[u] = draw_allele(d, stream);
      paternal[u] = hemizygous(g, d) ? maternal[u] : draw_allele(d, stream);
    }
    // Parents come before their children in the member order, so both alleles of each parent are
    // already those of this locus when read here.
    for (std::size_t u = 0; u < n; ++u) {
      const descent_graph_method::GraphMember& g = layout.members[u];
      if (g.founder >= 0) continue;
      const auto mother = static_cast<std::size_t>(g.mother);
      const auto father = static_cast<std::size_t>(g.father);
      from_mother[u] = draw_meiosis(from_mother[u], d, d.theta_mother, stream);
      maternal[u] = from_mother[u] != 0 ? paternal[mother] : maternal[mother];
      if (d.xlinked) {
        // A male holds his one allele in both slots, so the father's maternal slot serves for a
        // daughter, and a son's copy makes him a homozygote.
        paternal[u] = g.female ? maternal[father] : maternal[u];
        continue;
      }
      from_father[u] = draw_meiosis(from_father[u], d, d.theta_father, stream);
      paternal[u] = from_father[u] != 0 ? paternal[father] : maternal[father];
    }
    for (int32_t i = pedigree.first_person; i <= pedigree.last_twin; ++i) {
      // A person with just one allele recorded counts as typed and receives both.
      if (sd.genotype(1, i, d.locus) == 0 && sd.genotype(2, i, d.locus) == 0) continue;
      const auto u = static_cast<std::size_t>(layout.member_of[static_cast<std::size_t>(i - pedigree.first_person)]);
      sd.genotype(1, i, d.locus) = std::min(maternal[u], paternal[u]);
      sd.genotype(2, i, d.locus) = std::max(maternal[u], paternal[u]);
    }
  }
}

}  // namespace parlix::random_sample
