/*
 * Computes the kinship coefficients of a pedigree at the analysis points, and its loglikelihood,
 * by a chain over inheritance vectors. The pedigree is laid out as a graph with its locus data;
 * the chain then hands blocks of posteriors to a LocalKinship, from which packed triangles of
 * values are read. baum() adds limits on meioses and memory and stores the result in
 * sd.kinship_coefficient, while local_kinships() returns it without those checks. connect() stands
 * apart and finds the connected parts of a neighbour graph.
 */
#include "host/model/descent_graph_method.h"

#include <unistd.h>

#include <algorithm>
#include <new>
#include <numeric>
#include <string>

#include "host/core/constants.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "host/core/tools.h"
#include "host/model/inheritance_layout.h"
#include "host/model/local_kinship.h"
#include "host/model/marker_emission.h"

namespace parlix::descent_graph_method {
namespace {

// Caps the configured limit. 31 bits give 2147483648 vectors, one more than int32_t can hold, so
// the shifts below start from int64_t{1}.
constexpr int32_t meiosis_ceiling = 31;

struct PedigreeGraph {
  InheritanceLayout layout;
  std::vector<LocusData> loci;  // model loci 1..model_loci
};

// The layout and the genotypes of the pedigree. Founders whose data fix their phase keep all
// their meioses; with keep_all_phases every founder does.
PedigreeGraph pedigree_graph(const PedigreeView& pedigree, bool keep_all_phases) {
  PedigreeGraph g;
  g.layout = make_layout(pedigree);
  for (int32_t l = 1; l <= cfg.model_loci; ++l) g.loci.push_back(locus_data(g.layout, pedigree, l));
  std::vector<int32_t> keep;
  if (keep_all_phases) {
    for (const GraphMember& m : g.layout.members)
      if (m.founder >= 0) keep.push_back(m.person);
  } else {
    // These founders can be found only from a finished layout, which is why the layout is made
    // first without them and then again with their meioses kept.
    keep = phase_known_founders(g.layout, pedigree);
  }
  // The members and their order do not depend on the phases kept, so the locus data stay valid.
  if (!keep.empty()) g.layout = make_layout(pedigree, keep);
  return g;
}

LocalKinships kinships_of(const PedigreeGraph& g, const PedigreeView& pedigree, const std::vector<AnalysisPoint>& points,
                          Conditioning conditioning) {
  LocalKinship kinship;
  kinship.start(g.layout, points);
  InheritanceChain chain;
  const ChainResult r = chain.run(g.layout, points, g.loci, conditioning,
                                  [&kinship](int32_t first, int32_t count, const double* posteriors) {
                                    kinship.add(first, count, posteriors);
                                  });
  LocalKinships out;
  out.zero_likelihood = r.zero_likelihood;
  out.loglikelihood = r.loglikelihood;
  // `values` stays empty in this case, so a caller must test zero_likelihood before indexing it.
  if (r.zero_likelihood) return out;
  const int64_t n = pedigree.persons();
  // One value for each pair j <= i, a person with himself included: 3 persons take 6. The pairs
  // follow the pedigree's person order, and member_of translates to the order of the layout.
  out.values.assign(points.size(), std::vector<double>(static_cast<std::size_t>(n * (n + 1) / 2)));
  for (std::size_t k = 0; k < points.size(); ++k) {
    for (int64_t i = 1; i <= n; ++i) {
      const int32_t u = g.layout.member_of[static_cast<std::size_t>(i - 1)];
      for (int64_t j = 1; j <= i; ++j) {
        const int32_t w = g.layout.member_of[static_cast<std::size_t>(j - 1)];
        out.values[k][static_cast<std::size_t>(tools::locate_vector_index(i, j) - 1)] =
            kinship.at(static_cast<int32_t>(k), u, w);
      }
    }
  }
  return out;
}

// Half the computer's memory, the most the vectors of one pedigree may take.
double memory_for_vectors() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page = sysconf(_SC_PAGE_SIZE);
  // sysconf() gives -1 for a value it cannot tell; 4 GiB is assumed then.
  if (pages <= 0 || page <= 0) return 4.0 * 1024.0 * 1024.0 * 1024.0;
  return 0.5 * static_cast<double>(pages) * static_cast<double>(page);
}

void skip_pedigree(const PedigreeView& pedigree, std::string_view reason) {
  msg::write(msg::Route::Standard,
             {msg::cat(msg::warning_head, "PEDIGREE ", sd.pedigree_summary(pedigree.pedigree).name.trim(), reason),
              " THE PEDIGREE IS SKIPPED."});
  cfg.pedigrees_skipped = 1;
}

// Refuses a pedigree whose vectors exceed the meiosis limit or the memory (false then).
bool fits(const PedigreeView& pedigree, const InheritanceLayout& layout, const std::vector<AnalysisPoint>& points) {
  // Must come before the shifts below, which it keeps to at most 31 places.
  if (layout.bits > meiosis_limit()) {
    skip_pedigree(pedigree, msg::cat(" HAS ", msg::int_text(layout.bits), " MEIOSES IN ITS INHERITANCE VECTORS;",
                                     " DESCENT GRAPHS TAKE AT MOST ", msg::int_text(meiosis_limit()), "."));
    return false;
  }
  // One double for each inheritance vector, times the number from vectors_needed(): with 20 bits
  // that is 1048576 * 8 bytes, or 8 MiB, each.
  const double bytes = static_cast<double>(InheritanceChain::vectors_needed(points)) * 8.0 *
                       static_cast<double>(int64_t{1} << layout.bits);
  if (bytes > memory_for_vectors()) {
    skip_pedigree(pedigree, msg::cat(" NEEDS MORE MEMORY FOR ITS ", msg::int_text(int64_t{1} << layout.bits),
                                     " INHERITANCE VECTORS THAN THIS COMPUTER OFFERS."));
    return false;
  }
  return true;
}

}  // namespace

void get_graph_counts(const PedigreeView& pedigree) { adjusted_meioses = adjusted_meioses_of(pedigree); }

int32_t meiosis_limit() { return std::min(cfg.maximum_adjusted_meioses, meiosis_ceiling); }

LocalKinships local_kinships(const PedigreeView& pedigree, const std::vector<AnalysisPoint>& points,
                             Conditioning conditioning, bool keep_all_phases) {
  return kinships_of(pedigree_graph(pedigree, keep_all_phases), pedigree, points, conditioning);
}

GraphOutcome baum(const PedigreeView& pedigree, double& result) {
  result = 0.0;
  const std::vector<AnalysisPoint> points = analysis_points();
  const PedigreeGraph g = pedigree_graph(pedigree, false);
  if (!fits(pedigree, g.layout, points)) return GraphOutcome::refused;
  LocalKinships local;
  // fits() compares an estimate with the installed memory, so an allocation can still fail here;
  // that ends in the same refusal and not in the end of the run.
  try {
    local = kinships_of(g, pedigree, points, Conditioning::multipoint);
  } catch (const std::bad_alloc&) {
    skip_pedigree(pedigree, msg::cat(" NEEDS MORE MEMORY FOR ITS ", msg::int_text(int64_t{1} << g.layout.bits),
                                     " INHERITANCE VECTORS THAN THIS COMPUTER OFFERS."));
    return GraphOutcome::refused;
  }
  if (local.zero_likelihood) {
    cfg.inconsistent_pedigree = pedigree.pedigree;
    return GraphOutcome::zero_likelihood;
  }
  // Reached only for a computed outcome; with the other two, `result` keeps the 0 set at the
  // start.
  result = local.loglikelihood;
  for (std::size_t k = 0; k < points.size(); ++k)
    sd.kinship_coefficient(pedigree.pedigree, static_cast<int64_t>(k + 1)).values.allocate(
        static_cast<int64_t>(local.values[k].size()));
  for (std::size_t k = 0; k < points.size(); ++k)
    std::copy(local.values[k].begin(), local.values[k].end(),
              sd.kinship_coefficient(pedigree.pedigree, static_cast<int64_t>(k + 1)).values.data());
  return GraphOutcome::computed;
}

// Union-find over the nodes 1..n. component(v) becomes the smallest node of v's part, and next(v)
// the next larger node of that part, or 0 at its end. With the edges 1-3 and 3-4 among four nodes,
// `component` is 1, 2, 1, 1 and `next` is 3, 0, 4, 0. An edge may be listed at one of its ends
// alone. Both output arrays must already have room for n entries.
void connect(FArray<int32_t, 1>& component, const FArray<int32_t, 1>& degree, const FArray<int32_t, 2>& neighbor,
             FArray<int32_t, 1>& next) {
  const auto n = static_cast<int32_t>(degree.size());
  std::vector<int32_t> root(static_cast<std::size_t>(n) + 1);
  std::iota(root.begin(), root.end(), 0);
  auto find = [&root](int32_t v) {
    while (root[static_cast<std::size_t>(v)] != v) {
      // Points v at its grandparent on the way up, which shortens later searches; a root is its
      // own parent, so the step cannot pass it.
      root[static_cast<std::size_t>(v)] = root[static_cast<std::size_t>(root[static_cast<std::size_t>(v)])];
      v = root[static_cast<std::size_t>(v)];
    }
    return v;
  };
  for (int32_t v = 1; v <= n; ++v) {
    for (int32_t k = 1; k <= degree(v); ++k) {
      const int32_t a = find(v);
      const int32_t b = find(neighbor(k, v));
      // The smaller root survives, so every part's root is its smallest member.
      if (a != b) root[static_cast<std::size_t>(std::max(a, b))] = std::min(a, b);
    }
  }
  // Holds the latest node met in each part, 0 for none. Since v rises, each link leads to a larger
  // node.
  std::vector<int32_t> last(static_cast<std::size_t>(n) + 1, 0);
  for (int32_t v = 1; v <= n; ++v) {
    const int32_t head = find(v);
    component(v) = head;
    next(v) = 0;
    if (last[static_cast<std::size_t>(head)] != 0) next(last[static_cast<std::size_t>(head)]) = v;
    last[static_cast<std::size_t>(head)] = v;
  }
}

}  // namespace parlix::descent_graph_method
