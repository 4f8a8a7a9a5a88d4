/*
 * Prints the kinship vectors pair by pair and frees each one as soon as its block is written, so a
 * table can be written only once per run of the analysis. Both tables share the walk over a
 * pedigree's pairs and the test that leaves out pedigrees without delivered pairs. The map list is
 * separate: it reads only the map and lets a reader translate the point numbers of the local
 * table.
 */
#include "options/kinship/pedigree_kinship_tables.h"

#include "host/core/constants.h"
#include "host/core/fortran_format.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "host/core/tools.h"
#include "options/kinship/kinship_report_lines.h"

namespace parlix::relatedness_option {
namespace {

// A count of 0 marks a pedigree left out of the analysis. The counts are 0-based while pedigrees
// are numbered from 1.
bool delivered(std::span<const int64_t> pair_count, int32_t p) { return pair_count[static_cast<std::size_t>(p - 1)] > 0; }

// Calls row(a, b, q) for the pairs of pedigree p in packed order: every member a with each member
// b up to itself, q the pair's position in the packed vectors.
template <class Row>
void for_each_pair(int32_t p, Row&& row) {
  // Three members give six calls: (1,1), (2,1), (2,2), (3,1), (3,2), (3,3). locate_vector_index
  // gets the number before the first member, so that q counts from 1 within the pedigree.
  const int32_t first = sd.pedigree_start(p);
  const int32_t last = sd.pedigree_twin_finish(p);
  for (int32_t i = first; i <= last; ++i)
    for (int32_t j = first; j <= i; ++j) row(sd.person(i), sd.person(j), tools::locate_vector_index(i, j, first - 1));
}

}  // namespace

void write_global_kinship_tables(std::span<const int64_t> pair_count, bool xlinked) {
  msg::write(msg::Route::SummaryOnly, {"                PEDIGREE-BASED GLOBAL KINSHIP ESTIMATES",
                                       "             FOR ALL PAIRS OF INDIVIDUALS IN EACH PEDIGREE.", " "});
  for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
    if (!delivered(pair_count, p)) continue;
    FArray<double, 1>& kinship = sd.kinship_coefficient(p, 0).values;
    msg::write(msg::Route::SummaryOnly, {"     PEDIGREE          INDIVIDUALS      GLOBAL KINSHIP",
                                         "  NUMBER   NAME      FIRST     SECOND     COEFFICIENT", " "});
    for_each_pair(p, [&](const person_type& a, const person_type& b, int64_t q) {
      (void)fmt::write(summary_unit, "(I8,2X,A8,3X,A8,2X,A8,4X,F8.5)",
                       {int64_t{p}, a.pedigree_name.view(), a.name.view(), b.name.view(), kinship(q)});
    });
    // The self pairs are read from the same vector, so this has to come before its release.
    write_average_inbreeding(p, kinship, xlinked);
    kinship.deallocate();
  }
}

void write_local_kinship_tables(std::span<const int64_t> pair_count, int32_t points) {
  msg::write(msg::Route::SummaryOnly, {"          PEDIGREE AND GENOTYPE-BASED LOCAL KINSHIP ESTIMATES",
                                       "             FOR ALL PAIRS OF INDIVIDUALS IN EACH PEDIGREE.", " "});
  // Points form the outer loop, so the file shows all pedigrees at point 1 before any at point 2.
  for (int32_t k = 1; k <= points; ++k) {
    for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
      // For a pedigree left out, set k is neither read nor released here.
      if (!delivered(pair_count, p)) continue;
      FArray<double, 1>& kinship = sd.kinship_coefficient(p, k).values;
      msg::write(msg::Route::SummaryOnly, {"                 PEDIGREE          INDIVIDUALS       LOCAL KINSHIP",
                                           "   POINT      NUMBER   NAME      FIRST     SECOND     COEFFICIENT", " "});
      for_each_pair(p, [&](const person_type& a, const person_type& b, int64_t q) {
        (void)fmt::write(summary_unit, "(I8,4X,I8,2X,A8,3X,A8,2X,A8,4X,F8.5)",
                         {int64_t{k}, int64_t{p}, a.pedigree_name.view(), a.name.view(), b.name.view(), kinship(q)});
      });
      (void)fmt::write(summary_unit, "(A)", {" "});
      kinship.deallocate();
    }
  }
  // Set 0 is not printed by this table, so it is released without regard to the pair counts.
  for (int32_t p = 1; p <= cfg.pedigrees; ++p) sd.kinship_coefficient(p, 0).values.deallocate();
}

void write_point_map_correspondence() {
  msg::write(msg::Route::OutputOnly, {" THE SUMMARY FILE CONTAINS THE GENOTYPE-BASED LOCAL KINSHIP COEFFICIENTS."});
  msg::write(msg::Route::OutputOnly, {" CORRESPONDENCE BETWEEN POINTS AND MAP:"});
  msg::write(msg::Route::OutputOnly, {"           MARKER           CHR        NEUTER ",
                                      " POINT      NAME            NAME      MAP (cM)", " "});
  // The numbers run over cfg.map_points and match the POINT column of the local table only while
  // that equals the `points` used there. The position is the mean of the two map distances times
  // 100: 0.10 and 0.14 give 12.
  for (int32_t k = 1; k <= cfg.map_points; ++k)
    (void)fmt::write(output_unit, "(I5,6X,A16,1X,A4,2X,F12.4)",
                     {int64_t{k}, sd.map_name(k).view(), sd.map_chrom_name(k).view(),
                      50.0 * (sd.map_distance(1, k) + sd.map_distance(2, k))});
}

}  // namespace parlix::relatedness_option
