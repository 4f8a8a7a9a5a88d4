#include "options/kinship/dense_relatedness_option.h"

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/core/alloc.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/snp_range.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "host/core/thread_pool.h"
#include "input/kinship.h"
#include "input/snp_conversions.h"
#include "options/kinship/global_snp_kinship.h"
#include "options/kinship/local_snp_kinship.h"
#include "options/kinship/snp_clusters.h"
#include "options/kinship/snp_deviant_pairs.h"
#include "options/kinship/snp_pair_sums.h"

namespace parlix::dense_relatedness_option {
namespace {

// This file fills in the configuration record.
constinit Constants& cfg = configuration_record;

void stop_with(std::initializer_list<fmt::Item> lines) {
  msg::write(msg::Route::Standard, lines);
  sd.run_status.stop_program = 1;
}

int64_t members(int32_t p) { return sd.pedigree_twin_finish(p) - sd.pedigree_start(p) + 1; }
int64_t pair_count(int32_t p) { return members(p) * (members(p) + 1) / 2; }

// The number of kinship sets of the model, or 0 after the model's error.
int32_t kinship_sets() {
  switch (cfg.model) {
    case 1:
    case 3:
    case 4:
      return 1;
    case 2:
      // The increment divides and the window spans 2F + 1 SNPs: both must make sense.
      if (cfg.snp_sampling_increment < 1 || cfg.flanking_snps < 0) {
        stop_with({" *** ERROR *** SNP_SAMPLING_INCREMENT MUST BE AT LEAST 1 AND FLANKING_SNPS AT LEAST 0.",
                   msg::terminated});
        return 0;
      }
      if (snps_read().count() < 2 * cfg.flanking_snps + 1) {
        stop_with({" *** ERROR *** SNP MAP TOO SMALL FOR DESIRED WINDOW WIDTH.", msg::terminated});
        return 0;
      }
      return snps_read().count() / cfg.snp_sampling_increment + 1;
    default:
      stop_with({" *** ERROR *** IN THIS ANALYSIS OPTION, MODEL MUST BE 1, 2, 3, OR 4.", msg::terminated});
      return 0;
  }
}

// The X-linked flag (0 or 1), or -1 after the chromosome-type error.
int32_t xlinked_flag() {
  if (cfg.all_snps_autosomal != 0) return 0;
  if (cfg.all_snps_xlinked != 0) return 1;
  stop_with({" *** ERROR *** ALL SNPS MUST BE AUTOSOMAL OR ALL SNPS MUST BE X-LINKED.", msg::terminated});
  return -1;
}

// The checks in order; nothing is changed before they pass.
bool check_settings(int32_t& sets, int32_t& xlinked) {
  sets = kinship_sets();
  if (sets == 0) return false;
  if (cfg.fisher_option != 0 && cfg.model > 2) {
    stop_with({" *** ERROR *** THIS SUB-OPTION SHOULD ONLY BE RUN AS PART OF THE",
               " DEDICATED KINSHIP ESTIMATION OPTION, NOT CALLED FROM ANOTHER OPTION.", msg::terminated});
    return false;
  }
  xlinked = xlinked_flag();
  return xlinked >= 0;
}

bool table_has_shape(int32_t sets) {
  const FArray<coefficient_vector_type, 2>& table = sd.kinship_coefficient;
  if (!table.allocated() || table.lbound(1) != 1 || table.ubound(1) != cfg.pedigrees || table.lbound(2) != 0 ||
      table.ubound(2) != sets)
    return false;
  for (int32_t p = 1; p <= cfg.pedigrees; ++p)
    for (int32_t s = 0; s <= sets; ++s) {
      const FArray<double, 1>& v = table(p, s).values;
      if (!v.allocated() || v.lbound(1) != 1 || v.size() != pair_count(p)) return false;
    }
  return true;
}

// The pedigree kinships of every pedigree in set 0; false when a pedigree cannot be completed.
bool fill_pedigree_kinships(int32_t xlinked) {
  for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
    data_readers::kin_and_delta7(xlinked, sd.pedigree_twin_finish(p), sd.pedigree_start(p),
                                 sd.kinship_coefficient(p, 0).values);
    if (sd.run_status.stop_program != 0) return false;
  }
  return true;
}

// Unphased codes, and for the local kinships (model 2) the person-major copy that they read; the
// global sums read the SNP columns themselves.
bool prepare_genotypes() {
  int32_t error = 0;
  if (cfg.all_unphased != 1) data_readers::convert_to_unphased_snps(error);
  if (error == 0 && cfg.model == 2) data_readers::create_snp_minor_array(error);
  if (error != 0) sd.run_status.stop_program = 1;
  return error == 0;
}

// Model 1 with its table written: the estimates are formed from the pair sums as the table is
// written, and the kinship table holds the pedigree kinships only (the sums and the table are the
// run's largest arrays).
bool reports_global_kinships() { return cfg.model == 1 && cfg.fisher_option != 1; }

// Models 1, 3 and 4: the sums over all SNPs and the global estimates, pedigree by pedigree, with
// model 1's table or model 4's clusters.
bool global_kinships(const data_readers::SnpReplay& snps, int32_t xlinked) {
  SnpPairSums sums;
  if (!sums.prepare()) {
    sd.run_status.stop_program = 1;
    return false;
  }
  const bool report = reports_global_kinships();
  if (report) write_global_kinship_title();
  if (!sums.pedigree_sums(snps)) {
    sd.run_status.stop_program = 1;
    return false;
  }
  std::optional<ClusterWriter> clusters;
  if (cfg.model == 4) clusters.emplace();
  for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
    if (!report) estimate_global_kinships(p, sums);
    if (clusters && !clusters->write_pedigree(p)) return false;
    if (!report) continue;
    write_global_kinship_table(p, xlinked != 0, sums);
    sd.kinship_coefficient(p, 0).values.deallocate();
  }
  return !clusters || clusters->finish();
}

bool run_model(const data_readers::SnpReplay& snps, int32_t xlinked, int32_t sets) {
  switch (cfg.model) {
    case 1:
      return global_kinships(snps, xlinked);
    case 2:
      return local_snp_kinships(sets);
    case 3:
      return global_kinships(snps, xlinked) && write_snp_deviant_pairs();
    default:
      return global_kinships(snps, xlinked);
  }
}

}  // namespace

bool prepare_kinship_table(int32_t sets) {
  if (table_has_shape(sets)) return true;
  FArray<coefficient_vector_type, 2>& table = sd.kinship_coefficient;
  table.deallocate();
  try {
    table.allocate(Bounds(1, cfg.pedigrees), Bounds(0, sets));
    for (int32_t p = 1; p <= cfg.pedigrees; ++p)
      for (int32_t s = 0; s <= sets; ++s) {
        FArray<double, 1>& v = table(p, s).values;
        v.allocate_for_overwrite(pair_count(p));
      }
  } catch (const std::bad_alloc&) {
    table.deallocate();
    report_out_of_memory("KINSHIP COEFFICIENT", true);
    return false;
  }
  // The zeros are written on the run's threads: a large pedigree's vectors are first touched
  // there, a part each.
  constexpr int64_t kPart = int64_t{1} << 18;
  for (int32_t p = 1; p <= cfg.pedigrees; ++p)
    for (int32_t s = 0; s <= sets; ++s) {
      double* v = table(p, s).values.data();
      const int64_t n = pair_count(p);
      threads::parallel_for((n + kPart - 1) / kPart, [&](int64_t t, int32_t) {
        std::fill(v + t * kPart, v + std::min(n, (t + 1) * kPart), 0.0);
      });
    }
  return true;
}

void snp_kinship_coefficients(const data_readers::SnpReplay& snps) {
  int32_t sets = 0;
  int32_t xlinked = 0;
  if (!check_settings(sets, xlinked)) return;
  if (cfg.changed_pedigree_cut_point != 1) cfg.pedigree_cut_point = 0.05000000074505806;
  if (!prepare_kinship_table(reports_global_kinships() ? 0 : sets)) {
    sd.run_status.stop_program = 1;
    return;
  }
  if (!fill_pedigree_kinships(xlinked)) return;
  if (!prepare_genotypes()) return;
  if (!run_model(snps, xlinked, sets)) return;
  if (cfg.fisher_option == 1) return;
  if (cfg.model == 1 || cfg.model == 3)
    msg::write(msg::Route::Standard,
               {" THE SUMMARY FILE CONTAINS THE PEDIGREE-BASED AND SNP-BASED", " GLOBAL KINSHIP COEFFICIENTS."});
  if (cfg.model == 2) write_focal_snp_table();
  sd.kinship_coefficient.deallocate();
  sd.run_status.finished_program = 1;
}

}  // namespace parlix::dense_relatedness_option
