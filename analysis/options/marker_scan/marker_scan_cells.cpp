/*
 * Turns the genotype classes of SNPs into the values the tables show and the lasso weights use. A
 * SnpDescriber fixes at construction which persons count, as byte masks over a packed column, and
 * then serves any number of SNPs without changing. Its describe() takes the classes from the
 * counts kept in the run or counts them through a mask, and passes them to the Hardy-Weinberg test
 * for the chromosome type. The array from describe_tested_snps, indexed by SNP number, is in the
 * form renew_lasso_weights takes. The remaining functions place predictors and write headings.
 */
#include "options/marker_scan/marker_scan_cells.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>

#include "host/core/constants.h"
#include "host/core/fortran_format.h"
#include "host/core/messages.h"
#include "host/core/snp_packing.h"
#include "host/core/structures.h"
#include "host/core/thread_pool.h"
#include "options/marker_scan/marker_scan_stages.h"
#include "support/hardy_weinberg.h"
#include "support/predictors.h"
#include "support/report_cells.h"

namespace parlix::marker_scan_option {

using analysis_support::blank_chromosome;
using analysis_support::blank_group;

// The masks begin with every slot left out, and the loop opens the slots of the persons to be
// counted. This also leaves the unused slots of the last byte closed.
SnpDescriber::SnpDescriber(const MarkerScanRun& run)
    : non_snp_predictor_count_(run.non_snp_predictor_count), run_(run) {
  const auto bytes = static_cast<std::size_t>(snp_column_bytes(cfg.total_typed_at_snps));
  all_mask_.assign(bytes, 0xFF);
  female_mask_.assign(bytes, 0xFF);
  male_mask_.assign(bytes, 0xFF);
  const bool controls_only = run.linear_model != 1;
  std::size_t slot = 0;
  for (int32_t i = 1; i <= cfg.people; ++i) {
    const person_type& person = sd.person(i);
    if (person.typed_at_snps != 1) continue;
    // The slot advances for every typed person, before the test for cases, because a case still
    // occupies a slot in the packed column. Skipping it would shift all later persons.
    const std::size_t k = slot++;
    if (controls_only && run.y(i) > 0.5) continue;
    // Four slots share a byte, two bits each. Slot 6 lies in byte 1 at shift 4, so keep is 0xCF
    // and clears only bits 4 and 5.
    const auto keep = static_cast<uint8_t>(~(3u << (2 * (k & 3))));
    all_mask_[k >> 2] &= keep;
    (person.sex == cfg.female ? female_mask_ : male_mask_)[k >> 2] &= keep;
  }
}

namespace {

// The slots of genotype codes 0, 1 and 2 among `bytes` bytes of a packed column, 32 slots at a
// time; a slot whose pair is set in `mask` reads as code 3 and is not counted.
PARLIX_HARDWARE_POPCOUNT
std::array<int64_t, 3> count_unmasked_codes(const uint8_t* column, const uint8_t* mask, std::size_t bytes) {
  std::array<int64_t, 3> n{};
  const auto add = [&n](uint64_t w) {
    const SnpCodeMasks m = snp_code_masks(w);
    for (int c = 0; c < 3; ++c) n[c] += std::popcount(m.code[c]);
  };
  std::size_t b = 0;
  for (; b + 8 <= bytes; b += 8) {
    uint64_t w;
    uint64_t m;
    std::memcpy(&w, column + b, 8);
    std::memcpy(&m, mask + b, 8);
    // Any two-bit code OR 3 is 3, so a masked slot falls outside the three codes counted.
    add(w | m);
  }
  if (b < bytes) {
    std::array<uint8_t, 8> tail;
    // The bytes past the end are filled with code 3, so they add nothing. For 10 bytes, one full
    // word is counted, then a word of 2 real and 6 filler bytes.
    tail.fill(0xFF);
    for (std::size_t k = 0; b + k < bytes; ++k) tail[k] = static_cast<uint8_t>(column[b + k] | mask[b + k]);
    uint64_t w;
    std::memcpy(&w, tail.data(), 8);
    add(w);
  }
  return n;
}

}  // namespace

// The mask's size sets how many bytes are read, so the column must hold at least that many.
SnpDescriber::Classes SnpDescriber::count_classes(const uint8_t* column, const std::vector<uint8_t>& mask) const {
  const std::array<int64_t, 3> n = count_unmasked_codes(column, mask.data(), mask.size());
  return {static_cast<double>(n[0]), static_cast<double>(n[1]), static_cast<double>(n[2])};
}

std::array<double, 6> SnpDescriber::sex_classes(const uint8_t* column) const {
  const Classes female = count_classes(column, female_mask_);
  const Classes male = count_classes(column, male_mask_);
  // This order matches rows 1 to 6 of snp_sex_class_counts, which describe() uses in its place for
  // streamed genotypes.
  return {female[0], female[1], female[2], male[0], male[1], male[2]};
}

SnpDescription SnpDescriber::describe(int32_t predictor) const {
  SnpDescription d;
  const snp_locus_type& snp = sd.snp_locus(predictor - non_snp_predictor_count_);
  // Set before the chromosome test, so a SNP left undescribed still has its typing rate. With 200
  // typed persons and 10 missing genotypes it is 190 / 200 = 0.95.
  if (cfg.total_typed_at_snps > 0) {
    d.typing_rate = static_cast<double>(cfg.total_typed_at_snps - snp.genotype_count(4)) /
                    cfg.total_typed_at_snps;
  }
  const bool x_linked = snp.chromosome_type == "X";
  if (!(snp.chromosome_type == "A" || snp.chromosome_type == "Z" || x_linked)) return d;
  d.described = true;
  const int32_t s = predictor - non_snp_predictor_count_;
  // Streamed genotypes are not held: their classes were gathered by the marginal tests.
  const bool held = sd.snp_bit.allocated();
  const uint8_t* column = held ? sd.snp_bit.ptr(1, s) : nullptr;
  if (x_linked) {
    const std::array<double, 6> c =
        held ? sex_classes(column)
             : std::array<double, 6>{run_.snp_sex_class_counts(1, s), run_.snp_sex_class_counts(2, s),
                                     run_.snp_sex_class_counts(3, s), run_.snp_sex_class_counts(4, s),
                                     run_.snp_sex_class_counts(5, s), run_.snp_sex_class_counts(6, s)};
    analysis_support::xlinked_hardy_weinberg_test({c[0], c[1], c[2]}, {c[3], c[4], c[5]}, d.minor_allele_frequency,
                                                  d.minor_allele, d.hardy_weinberg_pvalue);
  } else {
    // Counts kept by the marginal tests spare a pass over the column. When genotypes are streamed,
    // column is null, so the SNP must have been counted before it is described.
    const bool counted = run_.snp_classes_counted.allocated() && run_.snp_classes_counted(s);
    const Classes classes = counted ? Classes{run_.snp_class_counts(1, s), run_.snp_class_counts(2, s),
                                              run_.snp_class_counts(3, s)}
                                    : count_classes(column, all_mask_);
    analysis_support::hardy_weinberg_test(classes, d.minor_allele_frequency, d.minor_allele, d.hardy_weinberg_pvalue);
  }
  d.minor_allele_name = d.minor_allele == 1 ? snp.allele1_name : snp.allele2_name;
  return d;
}

// Each call builds the masks anew with a pass over all people; for many SNPs, share one describer
// as describe_tested_snps does.
SnpDescription describe_snp(const MarkerScanRun& run, int32_t predictor) {
  return SnpDescriber(run).describe(predictor);
}

FArray<SnpDescription, 1> describe_tested_snps(const MarkerScanRun& run) {
  const SnpDescriber describer(run);
  const int32_t snps = run.candidate_predictor_count - run.non_snp_predictor_count;
  FArray<SnpDescription, 1> described(snps);
  // Each SNP's description is its own entry, so runs of SNPs are described on the threads.
  constexpr int32_t snps_per_task = 2048;
  // The division rounds up: 5000 SNPs make 3 tasks, the last covering SNPs 4097 to 5000. The
  // threads share the describer, whose methods are const.
  threads::parallel_for((snps + snps_per_task - 1) / snps_per_task, [&](int64_t task, int32_t) {
    const int32_t first = static_cast<int32_t>(task) * snps_per_task + 1;
    for (int32_t s = first; s <= std::min(snps, first + snps_per_task - 1); ++s) {
      const int32_t j = run.non_snp_predictor_count + s;
      if (run.marginal_pvalue(j) <= 1.0) described(s) = describer.describe(j);
    }
  });
  return described;
}

PredictorPlace predictor_place(const MarkerScanRun& run, int32_t predictor) {
  PredictorPlace place;
  place.chromosome = blank_chromosome;
  place.group = blank_group;
  if (predictor > run.non_snp_predictor_count) {
    const snp_locus_type& snp = sd.snp_locus(predictor - run.non_snp_predictor_count);
    if (!snp.chromosome.is_blank()) place.chromosome = snp.chromosome;
    if (snp.position > 0) fmt::write_internal("(I10)", {int64_t{snp.position}}, place.position);
    if (snp.group > cfg.unassigned_snps) place.group = sd.snp_group(snp.group).name;
    return place;
  }
  const quantitative_trait_type& trait = sd.quantitative_trait(association_trait);
  // The kind must be tested first, because source() is a locus number for a factor level but a
  // variable number for a variable.
  if (analysis_support::named_predictor_kind(trait.predictor_name(predictor)) ==
      analysis_support::NamedPredictorKind::factor_level) {
    place.group = sd.locus(trait.source(predictor)).name;
  }
  return place;
}

void write_descriptive_headings(int32_t linear_model) {
  const std::string gap_105(105, ' ');
  const std::string gap_94(94, ' ');
  // Both forms print three lines. "BASED ON" and its three spaces take 11 columns, so 94 + 11 =
  // 105 puts FREQUENCY in the same column in both.
  if (linear_model == 1) {
    msg::write(msg::Route::SummaryOnly, {gap_105 + "FREQUENCY    P-VALUE       RATE", " ", " "}, "(A)");
  } else {
    msg::write(msg::Route::SummaryOnly,
               {gap_94 + "BASED ON   FREQUENCY    P-VALUE       RATE", gap_94 + "CONTROLS  IN CONTROLS  IN CONTROLS", " "},
               "(A)");
  }
}

void renew_snp_weight(int32_t snp, double minor_allele_frequency) {
  snp_locus_type& locus = sd.snp_locus(snp);
  if (locus.retained == 1 || locus.weight_fixed == 1) return;
  const double maf = minor_allele_frequency;
  // The bounds keep the divisor away from 0. A frequency of 0.5 gives weight 1, and 0.1 gives 1 /
  // sqrt(0.36), about 1.67, so rarer alleles get larger weights.
  if (maf > 1e-8 && maf < 0.99999999 && cfg.uniform_weight != 1) {
    locus.weight = 1.0 / std::sqrt(4.0 * maf * (1.0 - maf));
  } else {
    locus.weight = 1.0;
  }
}

void renew_lasso_weights(const FArray<SnpDescription, 1>& described) {
  // Undescribed SNPs are passed over because their frequency is still the default 0.0, which would
  // reset their weight to 1.0.
  for (int32_t s = 1; s <= described.size(); ++s)
    if (described(s).described) renew_snp_weight(s, described(s).minor_allele_frequency);
}

}  // namespace parlix::marker_scan_option
