/*
 * Supplies the steps of the inbred-strain scan: the check of the settings, the focal SNPs, each
 * person's allele counts and the test's degrees of freedom. The block vector, indexed by strain
 * number less one and holding levels from 1, ties them together: the counts are built from it, and
 * block names are looked up in it. The counts have to be filled before the degrees of freedom are
 * taken from them, with the same uninformative flags.
 */
#include "options/qtl_scan/inbred_strain_scan.h"

#include <algorithm>
#include <string>

#include "host/core/messages.h"
#include "host/core/structures.h"
#include "model/mouse.h"

namespace parlix::qtl_scan_option {
namespace {

void refuse(const std::string& line) {
  msg::write(msg::Route::Standard, {line, msg::terminated});
}

}  // namespace

bool inbred_strain_entry_accepted(const Constants& c) {
  if (!c.new_ped_file.is_blank()) {
    refuse(msg::cat(msg::error_head, "THE INBRED-STRAIN VARIANT OF THE QTL SCAN WRITES NO NEW PEDIGREE FILE."));
    return false;
  }
  if (c.snp_binary_files != 1) {
    refuse(msg::cat(msg::error_head, "THE INBRED-STRAIN VARIANT OF THE QTL SCAN NEEDS BINARY SNP FILES (SNP_DATA_FILE)."));
    return false;
  }
  if (c.population_factor_number < 1) {
    refuse(msg::cat(msg::error_head, "THE INBRED-STRAIN VARIANT OF THE QTL SCAN NEEDS THE STRAINS (POPULATION_FACTOR)."));
    return false;
  }
  return true;
}

std::vector<int32_t> inbred_strain_positions(const Constants& c, SnpRange scanned) {
  std::vector<int32_t> positions;
  if (c.zoom_snp >= 1) {
    // The window is cut at the scanned range: zoom SNP 100 with 5 flanking SNPs in a scan of 98 to
    // 200 gives 98 to 105.
    for (int32_t k = std::max(scanned.first, c.zoom_snp - c.flanking_snps);
         k <= std::min(scanned.last, c.zoom_snp + c.flanking_snps); ++k)
      positions.push_back(k);
    return positions;
  }
  // An increment of 0 would keep the loop below from advancing, so anything under 1 counts as 1.
  // SNPs 1 to 20 with 2 flanking SNPs and step 5 give 3, 8, 13 and 18.
  const int32_t step = std::max(c.snp_sampling_increment, 1);
  for (int32_t k = scanned.first + c.flanking_snps; k <= scanned.last - c.flanking_snps; k += step)
    positions.push_back(k);
  return positions;
}

bool inbred_strain_keeps_top_list(const Constants& c, int32_t scan_loci) {
  if (c.zoom_snp >= 1) return false;
  return (scan_loci - 2 * c.flanking_snps) / std::max(c.snp_sampling_increment, 1) > 30;
}

void strain_block_counts(const std::vector<int32_t>& block, int32_t focal, const FArray<int32_t, 1>& uninformative,
                         FArray<double, 2>& expected_alleles) {
  // An empty vector has no largest element to read, hence the separate case of zero levels.
  const int32_t levels = block.empty() ? 0 : *std::max_element(block.begin(), block.end());
  const int32_t people = static_cast<int32_t>(uninformative.size());
  expected_alleles.allocate(levels, people);
  for (int32_t p = 1; p <= people; ++p) {
    const bool informative = uninformative(p) == 0 && mouse::StrainHaplotypes::strain_indicator(1, focal, p) > 0;
    for (int32_t l = 1; l <= levels; ++l) expected_alleles(l, p) = informative ? 0.0 : cfg.absent;
    if (!informative) continue;
    for (const int32_t h : {1, 2}) {
      const int32_t s = mouse::StrainHaplotypes::strain_indicator(h, focal, p);
      // Adding rather than setting matters when both strains share a block: that level then gets
      // 2.
      expected_alleles(block[static_cast<std::size_t>(s - 1)], p) += 1.0;
    }
  }
}

int32_t strain_test_df(int32_t traits, const FArray<double, 2>& expected_alleles,
                       const FArray<int32_t, 1>& uninformative) {
  const auto levels = static_cast<int32_t>(expected_alleles.size(1));
  int32_t df = (levels - 1) * traits;
  for (int32_t l = 1; l <= levels; ++l) {
    // Absent entries stay out of the sum, as the marker would make the total positive and hide a
    // level that nobody carries.
    double total = 0.0;
    for (int32_t p = 1; p <= static_cast<int32_t>(uninformative.size()); ++p)
      if (uninformative(p) == 0 && expected_alleles(l, p) < cfg.absent) total += expected_alleles(l, p);
    if (total <= 0.0) --df;
  }
  return df;
}

FixedText<8> block_name(const std::vector<int32_t>& block, int32_t level, int32_t population_factor) {
  // The first match is the lowest strain: with blocks {2, 1, 2}, level 2 takes the name of strain
  // 1. A level without a strain gets a blank name.
  const auto lowest = std::find(block.begin(), block.end(), level);
  if (lowest == block.end()) return FixedText<8>();
  return sd.locus(population_factor).allele_name(static_cast<int32_t>(lowest - block.begin()) + 1);
}

}  // namespace parlix::qtl_scan_option
