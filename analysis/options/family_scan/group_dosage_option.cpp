/*
 * Turns the genotypes of a SNP set into feature columns whose row products reproduce a similarity
 * kernel. The set's member chain is walked once, and each member looks up a fixed row per genotype
 * class, scales it and writes it into its own column block. Binary and text data differ only in
 * how the class is found.
 */
#include "options/family_scan/group_dosage_option.h"

#include <array>
#include <cmath>

#include "host/core/constants.h"
#include "host/core/snp_packing.h"
#include "host/core/structures.h"
#include "options/family_scan/marker_dosage_option.h"

namespace parlix::group_dosage_option {
namespace {

constexpr double s = 0.7071067811865476;

// Kernel rows by genotype class (0 allele-1 homozygote, 1 heterozygote, 2 allele-2 homozygote);
// kernels 2 to 4 use the first two entries.
using Row = std::array<double, 3>;
// Products of two rows give the kernel value. Under kernel 1 equal genotypes give 1, a homozygote
// with a heterozygote 0.25 - 0.25 + 0.5 = 0.5, and opposite homozygotes -0.25 - 0.25 + 0.5 = 0.
constexpr std::array<std::array<Row, 3>, 4> kernel_rows = {{
    {{{-0.5, -0.5, s}, {-0.5, 0.5, s}, {0.5, 0.5, s}}},
    {{{s, 0.0, 0.0}, {s, s, 0.0}, {0.0, s, 0.0}}},
    {{{1.0, 0.0, 0.0}, {0.5, 0.5, 0.0}, {0.0, 1.0, 0.0}}},
    {{{-0.5, -0.5, 0.0}, {-0.5, 0.5, 0.0}, {0.5, 0.5, 0.0}}},
}};

void write_row(Eigen::MatrixXd& matrix, int32_t person, Eigen::Index first, int32_t columns, const Row& row,
               double root_weight) {
  for (int32_t c = 0; c < columns; ++c) matrix(person - 1, first + c) = root_weight * row[static_cast<std::size_t>(c)];
}

}  // namespace

int32_t kernel_columns(int32_t ibs_kernel) { return ibs_kernel == 1 ? 3 : 2; }

void fetch_real_snpset_genotypes(int32_t group, Eigen::MatrixXd& genotype_matrix) {
  genotype_matrix.setZero();
  const int32_t columns = kernel_columns(cfg.ibs_kernel);
  const std::array<Row, 3>& rows = kernel_rows[static_cast<std::size_t>(cfg.ibs_kernel - 1)];
  const bool binary = cfg.snp_binary_files != 0;
  Eigen::Index first = 0;
  for (int32_t member = sd.snp_group(group).first_member; member > 0; member = sd.snp_locus(member).next_in_group) {
    // The root, because a product of two rows multiplies it by itself and so restores the weight.
    const double root_weight = std::sqrt(sd.snp_locus(member).weight);
    if (binary) {
      const uint8_t* column = sd.snp_bit.ptr(1, member);
      int64_t slot = 0;
      for (int32_t i = 1; i <= cfg.people; ++i) {
        if (sd.person(i).typed_at_snps == 0) continue;
        // Four genotypes share a byte: slot 5 is position 1 of byte 1. `slot` must advance for
        // typed persons only.
        const int code = snp_byte_codes[column[slot >> 2]][static_cast<std::size_t>(slot & 3)];
        ++slot;
        write_row(genotype_matrix, i, first, columns, rows[code == 0 ? 0 : code == 2 ? 2 : 1], root_weight);
      }
    } else {
      for (int32_t i = 1; i <= cfg.people; ++i) {
        const int sum = marker_dosage_option::text_allele_sum(i, member);
        write_row(genotype_matrix, i, first, columns, rows[sum == 2 ? 0 : sum == 4 ? 2 : 1], root_weight);
      }
    }
    first += columns;
  }
}

}  // namespace parlix::group_dosage_option
