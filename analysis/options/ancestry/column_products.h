// The products x'u of a block of decoded SNP columns with a few unit vectors (the second pass of
// the principal components, which signs each component by its loadings). With 512-bit vector
// instructions four columns meet four vectors at a time, 16 sums in registers; otherwise Eigen's
// matrix product.
#pragma once

#include <Eigen/Core>

namespace parlix::ancestry_option {

// out(j, q) = block.col(j) . u.col(q) for j < width; block and u have the same rows.
void column_products(const Eigen::MatrixXd& block, Eigen::Index width, const Eigen::MatrixXd& u, Eigen::MatrixXd& out);

}  // namespace parlix::ancestry_option
