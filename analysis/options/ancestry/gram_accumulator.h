// The Gram matrix xx' of a tall matrix x met a block of columns at a time (the columns are decoded
// from packed SNP codes and never held whole). Only the lower triangle is formed: the rows are
// grouped in panels of 24, each block is copied panel by panel so that a panel's entries of one
// column lie together, and tiles of 24 x 8 entries are summed in registers over the block's
// columns. The tile loop runs with 512-bit or 256-bit vector instructions when the processor has
// them and as plain code otherwise; every kernel adds the same products in the same order (with
// or without fused multiply-adds). Products G x for the tridiagonal iteration are taken from the tiles
// themselves, so that the people x people matrix is formed only for the full eigensolver.
#pragma once

#include <memory>
#include <vector>

#include <Eigen/Core>

namespace parlix::ancestry_option {

class GramAccumulator {
 public:
  // best: the widest the processor has; vector256: the 256-bit kernel (plain without it); plain.
  enum class Kernel { best, vector256, plain };

  explicit GramAccumulator(Eigen::Index rows, Kernel kernel = Kernel::best);

  // Adds block.leftCols(width) times its transpose; block has the accumulator's rows.
  void add(const Eigen::MatrixXd& block, Eigen::Index width);

  // The same a column at a time, without the whole block: start_block(width), set_column(e, values)
  // for e = 0..width-1 (values: one per row, copied), then finish_block().
  void start_block(Eigen::Index width);
  void set_column(Eigen::Index e, const double* values);
  void finish_block();

  // The symmetric sum so far, both triangles filled.
  [[nodiscard]] Eigen::MatrixXd matrix() const;

  // y = G x with G the sum so far, x at `x` (rows() entries), straight from the tiles, on the run's
  // threads; the same sums for every thread count.
  void product(const double* x, Eigen::VectorXd& y);

  [[nodiscard]] Eigen::Index rows() const { return rows_; }

 private:
  void zero_tiles();

  Eigen::Index rows_;
  Eigen::Index panels_;
  Kernel kernel_;
  // Per panel: per column of the block, its 24 rows; on 64-byte boundaries, so that each column
  // group of a panel's column (8 entries) is one cache line.
  struct AlignedDelete {
    void operator()(double* p) const;
  };
  std::unique_ptr<double[], AlignedDelete> packed_;
  Eigen::Index packed_size_ = 0;
  Eigen::Index width_ = 0;  // the columns of the block being filled
  // Per panel a, tiles (a, 0..3a+2): 8 columns of 24 rows each; zeroed by the threads (each
  // touching its panels' pages first) when the first block is added.
  std::unique_ptr<double[]> tiles_;
  bool zeroed_ = false;
  // The product's workspace: x padded to whole panels, each panel's row sums, and per panel a the
  // products of its tiles left of the diagonal block with its rows of x (24a entries).
  std::vector<double> padded_x_;
  std::vector<double> panel_sums_;
  std::vector<double> partials_;
};

}  // namespace parlix::ancestry_option
