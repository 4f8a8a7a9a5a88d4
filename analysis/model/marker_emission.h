// The probability of one pedigree's marker genotypes at one model locus given an inheritance
// vector, by the founder-allele graph: every typed person joins its two founder-allele labels by
// the ordered genotypes its phenotype allows; each connected part of the graph is summed over the
// allele assignments of its labels that every such person allows, each assignment weighted by the
// product of its allele frequencies; labels of untyped persons only are free and contribute 1.
//
// A phenotype becomes the ordered genotypes (maternal, paternal) it allows: a known unordered
// genotype both orders, an ordered one (first allele maternal) itself, a declared phenotype its
// range of ordered genotypes, a genotype with one allele missing every pair holding the other
// allele. MZ co-twins hold the union of their data: each typed member adds its own constraint.
#pragma once

#include <climits>
#include <cstdint>
#include <vector>

#include "host/core/pedigree_view.h"
#include "model/inheritance_layout.h"

namespace parlix::descent_graph_method {

// One allowed ordered genotype; allele 0 stands for any allele.
struct OrderedPair {
  int32_t maternal = 0;
  int32_t paternal = 0;
};

// One typed person: its member and its allowed pairs pairs[first .. first + count - 1].
struct TypedMember {
  int32_t member = 0;
  int32_t first = 0;
  int32_t count = 0;
};

// The data of one pedigree at one model locus.
struct LocusData {
  int32_t alleles = 0;
  bool xlinked = false;
  std::vector<double> frequency;  // index 1..alleles (population 1); element 0 unused
  std::vector<TypedMember> typed;
  std::vector<OrderedPair> pairs;
};

// The data of model locus `model_locus_index` (1..model_loci) for the persons of the pedigree.
LocusData locus_data(const InheritanceLayout& layout, const PedigreeView& pedigree, int32_t model_locus_index);

// The founders with children whose data at some model locus tell their maternal allele from their
// paternal one (allowed pairs not closed under exchange), as person numbers.
std::vector<int32_t> phase_known_founders(const InheritanceLayout& layout, const PedigreeView& pedigree);

// Working arrays of the founder-allele graph, sized for the labels and alleles of a pedigree.
class EmissionWorkspace {
 public:
  void size_for(const InheritanceLayout& layout, int32_t alleles, int32_t typed);
  // P(genotypes at the locus | the labels of the members), of the typed members before member
  // `below` only when it is given (an upper bound of the whole: 0 there makes the whole 0).
  double probability(const LocusData& locus, const int16_t* maternal, const int16_t* paternal,
                     int32_t below = INT32_MAX);
  // P(genotypes at the locus | v) into out[v] for the reduced vectors v of block `block` of
  // `blocks` (a power of two, at most 2^bits; the blocks together cover every vector once). The
  // vectors are walked in Gray-code order, so that neighbours differ in one meiosis: only the
  // members from that meiosis's child on are relabelled, and a meiosis that leads to no typed
  // member takes its neighbour's value without a graph. The meioses of later members flip first,
  // so a run of vectors shares the labels of the members before some member c; when the typed
  // members before c already allow no allele assignment (as at a fully informative marker for most
  // vectors), every vector of the run has probability exactly 0 and is skipped.
  void vector_probabilities(const InheritanceLayout& layout, const LocusData& locus, int64_t block, int64_t blocks,
                            double* out);

 private:
  void gray_order(const InheritanceLayout& layout, const LocusData& locus);
  double part_sum(const LocusData& locus, int32_t size);
  double assign(const LocusData& locus, int32_t k, int32_t size);
  bool allows(const LocusData& locus, int32_t edge, int32_t m, int32_t p) const;

  int32_t label_count_ = 0;
  std::vector<int32_t> edge_l1_, edge_l2_, edge_typed_;  // one edge per typed member
  std::vector<int32_t> head_, link_next_, link_edge_;     // adjacency lists of the labels
  std::vector<int32_t> position_;                         // position of a label in the part's order, -1 unseen
  std::vector<int32_t> order_, via_edge_;                 // labels of the part in order, the edge that reached each
  std::vector<int32_t> check_first_, check_edge_;         // edges to check when the label at a position is set
  std::vector<int32_t> value_;                            // allele given to each label
  std::vector<int32_t> candidates_;                       // candidate alleles, per position
  std::vector<uint32_t> seen_;                            // allele stamps for the candidate lists
  uint32_t stamp_ = 0;
  std::vector<int16_t> maternal_, paternal_;  // labels of the members under the current vector
  std::vector<char> needed_;                  // per member: typed at the locus, or an ancestor of a typed member
  std::vector<int32_t> gray_bit_;             // vector bit of each Gray-code bit: the free meioses first
  std::vector<int32_t> gray_child_;           // per Gray-code bit: the member that meiosis goes to
  int32_t free_bits_ = 0;                     // Gray-code bits below this lead to no typed member
};

}  // namespace parlix::descent_graph_method
