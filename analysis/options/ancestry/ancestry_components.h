// Principal components of ancestry (model 4 of the ancestry option): the most informative markers
// (ranked by information gain) as a matrix of standardised allele counts, one row per person, and
// every person's scores on the leading components of its singular value decomposition, written as
// new quantitative variables "PC#1", "PC#2", ... of a new pedigree and definition file, with
// new SNP files for the persons of the new pedigree file when the data are binary SNP files.
#pragma once

#include <cstdint>

#include <Eigen/Core>

#include "options/ancestry/information_gain.h"

namespace parlix::ancestry_option {

// The people x n matrix of the markers permutation(1..n): allele-2 counts (a missing SNP code
// 2(1 - p) with p the allele-1 frequency, a phased heterozygote 1; a missing model-locus genotype
// 2p with p the allele-2 frequency counted from the persons with a genotype, a male at an X-linked
// locus adding one allele), each column centred on its mean over all people and divided by
// sqrt(2 people p(1 - p)), a column of zero variance left 0.
[[nodiscard]] Eigen::MatrixXd standardised_markers(const MarkerRanking& ranking, int32_t n);

// The scores x v_q (q = 1..components) of the right singular vectors v_q of x, in the order of
// decreasing singular value, each v_q signed so that its first entry of largest magnitude is
// positive. Computed from the smaller of the Gram matrices x'x and xx' (the latter through
// u_q = x v_q / s_q). components <= min(people, n).
[[nodiscard]] Eigen::MatrixXd component_scores(const Eigen::MatrixXd& x, int32_t components);

// Model 4 whole: the checks, the scores of the `markers_used` most informative markers (at most the
// markers there are), the new files and the summary table of every person's scores; sets
// finished_program when done.
void principal_components_model(int32_t markers_used);

}  // namespace parlix::ancestry_option
