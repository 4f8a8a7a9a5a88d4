/*
 * Splits pedigrees into connected clusters of relatives by thresholding a kinship table, and
 * passes each cluster on to be written as a new pedigree. Construction comes first, then
 * write_pedigree for the pedigrees, then finish once. counter_ and names_ carry over from one
 * pedigree to the next, and finish stores counter_ in new_order(0) before the SNP files are
 * written.
 */
#include "options/kinship/snp_clusters.h"

#include <algorithm>

#include "host/core/constants.h"
#include "host/core/farray.h"
#include "host/core/structures.h"
#include "host/core/tools.h"
#include "host/core/units.h"
#include "host/input_data/snp_files_in_new_order.h"
#include "input/pedigree/pedigree_reader.h"
#include "model/descent_graph_method.h"

namespace parlix::dense_relatedness_option {

ClusterWriter::ClusterWriter() : snps_typed_(analysis_support::snps_typed_flag()) {
  data_readers::write_new_file_formats();
  analysis_support::reset_new_order();
}

bool ClusterWriter::write_pedigree(int32_t p) {
  const int32_t first = sd.pedigree_start(p);
  const int32_t last = sd.pedigree_twin_finish(p);
  const int32_t n = last - first + 1;
  const FArray<double, 1>& kinship = sd.kinship_coefficient(p, 1).values;
  const auto linked = [&](int32_t i, int32_t j) {
    return kinship(tools::locate_vector_index(i, j, first - 1)) >= cfg.pedigree_cut_point;
  };
  FArray<int32_t, 1> degree(n);
  degree.fill(0);
  for (int32_t i = first; i <= last; ++i)
    for (int32_t j = first; j < i; ++j)
      if (linked(i, j)) {
        ++degree(i - first + 1);
        ++degree(j - first + 1);
      }
  // At least one row, so the neighbour table is not empty when nobody is linked.
  int32_t widest = 1;
  for (int32_t v = 1; v <= n; ++v) widest = std::max(widest, degree(v));
  FArray<int32_t, 2> neighbor(widest, n);
  neighbor.fill(0);
  // Cleared to serve again as the fill position of each member's list. With links 2-1 and 3-2, the
  // degrees 1, 2, 1 are rebuilt while member 2's list becomes 1, 3.
  degree.fill(0);
  analysis_support::mark_persons_without_snp_genotypes(first, last);
  for (int32_t i = first; i <= last; ++i) {
    const int32_t a = i - first + 1;
    for (int32_t j = first; j < i; ++j) {
      if (!linked(i, j)) continue;
      const int32_t b = j - first + 1;
      neighbor(++degree(a), a) = b;
      neighbor(++degree(b), b) = a;
    }
  }
  // The links are now all in neighbor; linked() reads set 1 and must not be called after this.
  sd.kinship_coefficient(p, 0).values.deallocate();
  sd.kinship_coefficient(p, 1).values.deallocate();
  FArray<int32_t, 1> component(n);
  FArray<int32_t, 1> next(n);
  descent_graph_method::connect(component, degree, neighbor, next);
  // A copy, because sorting would break the member order that component keeps for the writer.
  FArray<int32_t, 1> heads = component;
  int32_t parts = 0;
  tools::sort_integers(heads);
  tools::purge_integers(heads, parts);
  return analysis_support::output_subpedigrees(p, parts, snps_typed_, component, heads, next, counter_, names_);
}

bool ClusterWriter::finish() {
  sd.new_order(0) = counter_;
  int32_t error = 0;
  input_data::write_snp_data_with_new_order(error);
  if (error != 0) {
    sd.run_status.stop_program = 1;
    return false;
  }
  io::close(new_ped_unit);
  io::close(new_snp_def_unit);
  io::close(new_snp_data_unit);
  if (!cfg.snp_phase_file.is_blank()) io::close(new_snp_phase_unit);
  return true;
}

}  // namespace parlix::dense_relatedness_option
