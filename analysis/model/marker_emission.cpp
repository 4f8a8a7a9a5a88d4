#include "model/marker_emission.h"

#include <algorithm>

#include "host/core/constants.h"
#include "host/core/structures.h"

namespace parlix::descent_graph_method {
namespace {

// The ordered genotypes that a person's genotype code allows at a locus (none for (0, 0)),
// appended to `out`.
void allowed_pairs(int32_t g1, int32_t g2, const locus_type& locus, std::vector<OrderedPair>& out) {
  const std::size_t first = out.size();
  auto add = [&out, first](int32_t m, int32_t p) {
    for (std::size_t k = first; k < out.size(); ++k)
      if (out[k].maternal == m && out[k].paternal == p) return;
    out.push_back({m, p});
  };
  if (g1 < 0) {  // a declared phenotype: the range of ordered genotypes -g1 .. -g2
    for (int32_t c = -g1; c <= -g2; ++c) add(locus.genotype_allele(1, c), locus.genotype_allele(2, c));
  } else if (g1 > 0 && g2 > 0) {
    add(g1, g2);
    add(g2, g1);
  } else if (g1 > 0 && g2 < 0) {
    add(g1, -g2);
  } else if (g1 == 0 && g2 < 0) {
    add(0, -g2);
  } else if (g1 != 0 || g2 != 0) {  // one allele known, in either place
    const int32_t a = std::max(g1, g2);
    add(a, 0);
    add(0, a);
  }
}

bool closed_under_exchange(const OrderedPair* pairs, int32_t count) {
  for (int32_t k = 0; k < count; ++k) {
    bool found = false;
    for (int32_t j = 0; j < count && !found; ++j)
      found = pairs[j].maternal == pairs[k].paternal && pairs[j].paternal == pairs[k].maternal;
    if (!found) return false;
  }
  return true;
}

// The shortest run of vectors (2^bits) worth testing for probability 0 before it is walked.
constexpr std::size_t zero_run_bits = 4;

}  // namespace

LocusData locus_data(const InheritanceLayout& layout, const PedigreeView& pedigree, int32_t model_locus_index) {
  LocusData data;
  const int32_t l = cfg.model_locus(model_locus_index);
  const locus_type& locus = sd.locus(l);
  data.alleles = locus.alleles;
  data.xlinked = locus.chromosome_type == "X";
  data.frequency.assign(static_cast<std::size_t>(locus.alleles) + 1, 0.0);
  for (int32_t a = 1; a <= locus.alleles; ++a) data.frequency[static_cast<std::size_t>(a)] = locus.frequency(a, 1);
  for (int32_t i = pedigree.first_person; i <= pedigree.last_twin; ++i) {
    const int32_t g1 = sd.genotype(1, i, l);
    const int32_t g2 = sd.genotype(2, i, l);
    if (g1 == 0 && g2 == 0) continue;
    TypedMember t;
    t.member = layout.member_of[static_cast<std::size_t>(i - pedigree.first_person)];
    t.first = static_cast<int32_t>(data.pairs.size());
    allowed_pairs(g1, g2, locus, data.pairs);
    t.count = static_cast<int32_t>(data.pairs.size()) - t.first;
    data.typed.push_back(t);
  }
  return data;
}

std::vector<int32_t> phase_known_founders(const InheritanceLayout& layout, const PedigreeView& pedigree) {
  std::vector<int32_t> known;
  for (int32_t k = 1; k <= cfg.model_loci; ++k) {
    const LocusData data = locus_data(layout, pedigree, k);
    for (const TypedMember& t : data.typed) {
      const GraphMember& g = layout.members[static_cast<std::size_t>(t.member)];
      if (g.founder < 0 || closed_under_exchange(data.pairs.data() + t.first, t.count)) continue;
      if (std::find(known.begin(), known.end(), g.person) == known.end()) known.push_back(g.person);
    }
  }
  return known;
}

void EmissionWorkspace::size_for(const InheritanceLayout& layout, int32_t alleles, int32_t typed) {
  label_count_ = 2 * layout.founders;
  maternal_.resize(layout.members.size());
  paternal_.resize(layout.members.size());
  needed_.resize(layout.members.size());
  gray_bit_.resize(static_cast<std::size_t>(layout.bits));
  gray_child_.resize(static_cast<std::size_t>(layout.bits));
  const auto labels = static_cast<std::size_t>(label_count_);
  const auto edges = static_cast<std::size_t>(std::max(typed, 0));
  edge_l1_.resize(edges);
  edge_l2_.resize(edges);
  edge_typed_.resize(edges);
  link_next_.resize(2 * edges);
  link_edge_.resize(2 * edges);
  check_edge_.resize(edges);
  head_.resize(labels);
  position_.resize(labels);
  order_.resize(labels);
  via_edge_.resize(labels);
  value_.resize(labels);
  check_first_.resize(labels + 1);
  candidates_.resize(labels * static_cast<std::size_t>(std::max(alleles, 1)));
  if (seen_.size() < static_cast<std::size_t>(alleles) + 1) seen_.assign(static_cast<std::size_t>(alleles) + 1, 0);
}

bool EmissionWorkspace::allows(const LocusData& locus, int32_t edge, int32_t m, int32_t p) const {
  const TypedMember& t = locus.typed[static_cast<std::size_t>(edge_typed_[static_cast<std::size_t>(edge)])];
  for (int32_t k = t.first; k < t.first + t.count; ++k) {
    const OrderedPair& q = locus.pairs[static_cast<std::size_t>(k)];
    if ((q.maternal == 0 || q.maternal == m) && (q.paternal == 0 || q.paternal == p)) return true;
  }
  return false;
}

// The sum over the allele assignments of the labels at positions k .. size - 1 of the part,
// given those before, of the product of their frequencies.
double EmissionWorkspace::assign(const LocusData& locus, int32_t k, int32_t size) {
  if (k == size) return 1.0;
  const int32_t label = order_[static_cast<std::size_t>(k)];
  // The edge that gives the candidates: the one that reached the label, or for the first label its
  // first edge; `own` is the side of the label in it, `other` the allele at the other end.
  int32_t edge = via_edge_[static_cast<std::size_t>(k)];
  if (edge < 0) edge = link_edge_[static_cast<std::size_t>(head_[static_cast<std::size_t>(label)])];
  const bool maternal_side = edge_l1_[static_cast<std::size_t>(edge)] == label;
  const int32_t other_label =
      maternal_side ? edge_l2_[static_cast<std::size_t>(edge)] : edge_l1_[static_cast<std::size_t>(edge)];
  const bool other_set = k > 0;
  const int32_t other = other_set ? value_[static_cast<std::size_t>(other_label)] : 0;

  int32_t* list = candidates_.data() + static_cast<std::size_t>(k) * static_cast<std::size_t>(std::max(locus.alleles, 1));
  int32_t n = 0;
  if (++stamp_ == 0) {
    std::fill(seen_.begin(), seen_.end(), 0U);
    stamp_ = 1;
  }
  const TypedMember& t = locus.typed[static_cast<std::size_t>(edge_typed_[static_cast<std::size_t>(edge)])];
  for (int32_t q = t.first; q < t.first + t.count; ++q) {
    const OrderedPair& pair = locus.pairs[static_cast<std::size_t>(q)];
    const int32_t mine = maternal_side ? pair.maternal : pair.paternal;
    const int32_t theirs = maternal_side ? pair.paternal : pair.maternal;
    if (other_set && theirs != 0 && theirs != other) continue;
    const int32_t lo = mine == 0 ? 1 : mine;
    const int32_t hi = mine == 0 ? locus.alleles : mine;
    for (int32_t a = lo; a <= hi; ++a) {
      if (a < 1 || a > locus.alleles || seen_[static_cast<std::size_t>(a)] == stamp_) continue;
      seen_[static_cast<std::size_t>(a)] = stamp_;
      list[n++] = a;
    }
  }

  double sum = 0.0;
  for (int32_t c = 0; c < n; ++c) {
    const int32_t a = list[c];
    value_[static_cast<std::size_t>(label)] = a;
    bool ok = true;
    for (int32_t j = check_first_[static_cast<std::size_t>(k)]; ok && j < check_first_[static_cast<std::size_t>(k) + 1];
         ++j) {
      const int32_t e = check_edge_[static_cast<std::size_t>(j)];
      ok = allows(locus, e, value_[static_cast<std::size_t>(edge_l1_[static_cast<std::size_t>(e)])],
                  value_[static_cast<std::size_t>(edge_l2_[static_cast<std::size_t>(e)])]);
    }
    if (!ok) continue;
    const double f = locus.frequency[static_cast<std::size_t>(a)];
    if (f != 0.0) sum += f * assign(locus, k + 1, size);
  }
  return sum;
}

// The part of the graph reached from the label at position 0: its labels in breadth-first order,
// the edge that reached each, and the edges to check once both their ends are set.
double EmissionWorkspace::part_sum(const LocusData& locus, int32_t size) {
  for (int32_t k = 0; k < size; ++k) {
    const int32_t label = order_[static_cast<std::size_t>(k)];
    for (int32_t link = head_[static_cast<std::size_t>(label)]; link >= 0; link = link_next_[static_cast<std::size_t>(link)]) {
      const int32_t e = link_edge_[static_cast<std::size_t>(link)];
      const int32_t l1 = edge_l1_[static_cast<std::size_t>(e)];
      const int32_t l2 = edge_l2_[static_cast<std::size_t>(e)];
      const int32_t other = l1 == label ? l2 : l1;
      if (position_[static_cast<std::size_t>(other)] >= 0) continue;
      position_[static_cast<std::size_t>(other)] = size;
      order_[static_cast<std::size_t>(size)] = other;
      via_edge_[static_cast<std::size_t>(size)] = e;
      ++size;
    }
  }
  // Edges to check, grouped by the position of their later end (each edge met from that end only).
  int32_t checks = 0;
  for (int32_t k = 0; k < size; ++k) {
    check_first_[static_cast<std::size_t>(k)] = checks;
    const int32_t label = order_[static_cast<std::size_t>(k)];
    for (int32_t link = head_[static_cast<std::size_t>(label)]; link >= 0; link = link_next_[static_cast<std::size_t>(link)]) {
      const int32_t e = link_edge_[static_cast<std::size_t>(link)];
      const int32_t later = std::max(position_[static_cast<std::size_t>(edge_l1_[static_cast<std::size_t>(e)])],
                                     position_[static_cast<std::size_t>(edge_l2_[static_cast<std::size_t>(e)])]);
      if (later != k || e == via_edge_[static_cast<std::size_t>(k)]) continue;
      check_edge_[static_cast<std::size_t>(checks++)] = e;
    }
  }
  check_first_[static_cast<std::size_t>(size)] = checks;
  return assign(locus, 0, size);
}

double EmissionWorkspace::probability(const LocusData& locus, const int16_t* maternal, const int16_t* paternal,
                                      int32_t below) {
  if (locus.typed.empty()) return 1.0;
  std::fill(head_.begin(), head_.end(), -1);
  std::fill(position_.begin(), position_.end(), -1);
  int32_t links = 0;
  int32_t edges = 0;
  for (int32_t t = 0; t < static_cast<int32_t>(locus.typed.size()); ++t) {
    const int32_t u = locus.typed[static_cast<std::size_t>(t)].member;
    if (u >= below) continue;
    const int32_t e = edges++;
    const int32_t l1 = maternal[u];
    const int32_t l2 = paternal[u];
    edge_l1_[static_cast<std::size_t>(e)] = l1;
    edge_l2_[static_cast<std::size_t>(e)] = l2;
    edge_typed_[static_cast<std::size_t>(e)] = t;
    auto link = [&](int32_t end) {
      link_edge_[static_cast<std::size_t>(links)] = e;
      link_next_[static_cast<std::size_t>(links)] = head_[static_cast<std::size_t>(end)];
      head_[static_cast<std::size_t>(end)] = links++;
    };
    link(l1);
    if (l2 != l1) link(l2);  // a person whose two alleles share a label is a loop at that label
  }
  double total = 1.0;
  for (int32_t e = 0; e < edges && total != 0.0; ++e) {
    const int32_t root = edge_l1_[static_cast<std::size_t>(e)];
    if (position_[static_cast<std::size_t>(root)] >= 0) continue;
    position_[static_cast<std::size_t>(root)] = 0;
    order_[0] = root;
    via_edge_[0] = -1;
    total *= part_sum(locus, 1);
  }
  return total;
}

// The order of the meioses in the Gray code: first those that lead to no typed member (their
// flips change no typed member's labels), then the others from the last member's back to the
// first member's, so that the frequent flips relabel the fewest members.
void EmissionWorkspace::gray_order(const InheritanceLayout& layout, const LocusData& locus) {
  std::fill(needed_.begin(), needed_.end(), 0);
  for (const TypedMember& t : locus.typed) needed_[static_cast<std::size_t>(t.member)] = 1;
  for (std::size_t u = layout.members.size(); u-- > 0;) {
    const GraphMember& g = layout.members[u];
    if (needed_[u] == 0 || g.founder >= 0) continue;
    needed_[static_cast<std::size_t>(g.mother)] = 1;
    needed_[static_cast<std::size_t>(g.father)] = 1;
  }
  std::vector<int32_t>& child = gray_child_;
  int32_t free_count = 0;
  int32_t next = layout.bits;  // the bits that matter fill the Gray-code bits from the top down
  for (std::size_t u = 0; u < layout.members.size(); ++u) {
    const GraphMember& g = layout.members[u];
    for (const int32_t bit : {g.maternal_bit, g.paternal_bit}) {
      if (bit == fixed_bit) continue;
      // An X-linked locus uses no meiosis from a father.
      const bool matters = needed_[u] != 0 && !(locus.xlinked && bit == g.paternal_bit);
      const int32_t at = matters ? --next : free_count++;
      gray_bit_[static_cast<std::size_t>(at)] = bit;
      child[static_cast<std::size_t>(at)] = static_cast<int32_t>(u);
    }
  }
  free_bits_ = free_count;
}

void EmissionWorkspace::vector_probabilities(const InheritanceLayout& layout, const LocusData& locus, int64_t block,
                                             int64_t blocks, double* out) {
  gray_order(layout, locus);
  const uint64_t per_block = (uint64_t{1} << layout.bits) / static_cast<uint64_t>(blocks);
  const uint64_t g0 = static_cast<uint64_t>(block) * per_block;
  const uint64_t code = g0 ^ (g0 >> 1);
  uint64_t v = 0;
  for (int32_t i = 0; i < layout.bits; ++i)
    if (((code >> i) & 1U) != 0) v |= uint64_t{1} << gray_bit_[static_cast<std::size_t>(i)];
  assign_labels(layout, v, locus.xlinked, maternal_.data(), paternal_.data());
  out[v] = probability(locus, maternal_.data(), paternal_.data());
  uint64_t zero_until = 0;  // the vectors before this Gray-code index are known to have probability 0
  for (uint64_t g = g0 + 1; g < g0 + per_block; ++g) {
    const auto i = static_cast<std::size_t>(__builtin_ctzll(g));
    const uint64_t before = v;
    v ^= uint64_t{1} << gray_bit_[i];
    if (g < zero_until) {
      out[v] = 0.0;
      continue;
    }
    if (static_cast<int32_t>(i) < free_bits_) {
      out[v] = out[before];
      continue;
    }
    const int32_t child = gray_child_[i];
    // The next 2^i vectors keep the labels of the members before the child.
    if (i >= zero_run_bits && probability(locus, maternal_.data(), paternal_.data(), child) == 0.0) {
      zero_until = g + (uint64_t{1} << i);
      out[v] = 0.0;
      continue;
    }
    assign_labels(layout, v, locus.xlinked, maternal_.data(), paternal_.data(), static_cast<std::size_t>(child));
    out[v] = probability(locus, maternal_.data(), paternal_.data());
  }
}

}  // namespace parlix::descent_graph_method
