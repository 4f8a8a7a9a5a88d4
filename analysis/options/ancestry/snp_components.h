// The principal-component scores of model 4 straight from the packed binary SNP columns, without
// the dense people x n matrix: each chosen SNP is decoded through a table of its four standardised
// values (per code: allele-2 count, missing as 2(1 - p), centred on the mean over all people and
// divided by sqrt(2 people p(1 - p)); a SNP of zero variance gives zeros), a block of columns at a
// time, and the block's products are added to the Gram matrix xx' (people x people). Its leading
// eigenpairs give the scores s_q u_q; a second pass over the blocks forms v_q = x'u_q / s_q only
// for its sign (its first entry of largest magnitude positive). When n <= people the matrix x
// itself is no larger than xx' and is decoded whole for component_scores. The columns of a block
// are decoded on the run's threads, each column by one thread into a place of its own, and the
// second pass takes fixed chunks of columns whose largest entries are met in chunk order: the
// scores do not depend on the thread count.
#pragma once

#include <cstdint>
#include <vector>

#include <Eigen/Core>

#include "options/ancestry/information_gain.h"

namespace parlix::ancestry_option {

// Turns SNP columns into standardised columns of x (rows = persons 1..people).
class SnpColumnDecoder {
 public:
  SnpColumnDecoder();

  // Writes the standardised values of SNP `snp` to out[0 .. people - 1]. A decoder is one
  // thread's: it keeps the SNP's codes between calls.
  void decode(int32_t snp, double* out);

 private:
  std::vector<Eigen::Index> slot_rows_;     // row of each typed slot
  std::vector<Eigen::Index> untyped_rows_;  // rows of the persons without SNP genotypes
  std::vector<uint8_t> kinds_;              // per slot: 0, 1, 2 copies of allele 2, 3 missing
};

// The same as component_scores(standardised_markers(ranking, n), components) for binary SNP data.
[[nodiscard]] Eigen::MatrixXd snp_component_scores(const MarkerRanking& ranking, int32_t n, int32_t components);

}  // namespace parlix::ancestry_option
