/*
 * Draws scores for missing genotypes once and replays them by position from a store in sd that all
 * fetches share, so a SNP's first fetch must finish before another SNP's begins.
 */
#include "support/snp_fill_ins.h"

#include "host/core/structures.h"

namespace parlix::analysis_support {

double draw_fill_in(rng_draws::WichmannHill& stream, char chromosome_type, bool male, double f) {
  if (chromosome_type == 'X' && male) return stream.uniform() <= f ? -1.0 : 1.0;
  if (chromosome_type == 'A' || chromosome_type == 'Z' || chromosome_type == 'X') {
    // Both uniforms are taken before either is tested, so the stream always moves by two here.
    const double u1 = stream.uniform();
    const double u2 = stream.uniform();
    if (u1 <= f && u2 <= f) return -1.0;
    if (u1 > f && u2 > f) return 1.0;
    return 0.0;
  }
  return 2.0;
}

SnpFillIns::SnpFillIns(int32_t snp, int32_t snps) {
  FArray<int64_t, 1>& first = sd.snp_fill_in_first;
  if (!first.allocated() || first.size() != snps) {
    first.allocate(snps);
    sd.snp_fill_in_value.clear();
  }
  // Starts are kept 1-based so that 0 can mean "not fetched yet"; the first SNP gets 1 and reads
  // from index 0.
  drawing_ = first(snp) == 0;
  if (drawing_) first(snp) = static_cast<int64_t>(sd.snp_fill_in_value.size()) + 1;
  next_ = static_cast<std::size_t>(first(snp) - 1);
}

double SnpFillIns::next(rng_draws::WichmannHill& stream, char chromosome_type, bool male, double f) {
  if (chromosome_type != 'A' && chromosome_type != 'Z' && chromosome_type != 'X') return 2.0;
  // Nothing identifies the person here: a later fetch must ask for the same missing genotypes in
  // the same order.
  if (!drawing_) return sd.snp_fill_in_value[next_++];
  const double value = draw_fill_in(stream, chromosome_type, male, f);
  sd.snp_fill_in_value.push_back(static_cast<int8_t>(value));
  return value;
}

}  // namespace parlix::analysis_support
