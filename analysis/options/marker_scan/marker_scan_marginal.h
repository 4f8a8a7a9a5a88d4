// The single-predictor tests of the marginal analysis, shared by the test loop and the fast
// per-SNP pass. Internal to the SNP association option.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "options/marker_scan/marker_scan_run.h"
#include "probability/rng_draws.h"

namespace parlix::marker_scan_option {

// The result of one test of one predictor under one dominance model. The class-sum pass of
// ordinary regression leaves the p-value to settle_f_pvalues and gives the F statistic instead.
struct MarginalCandidate {
  double estimate = 0.0;
  bool estimated = false;
  double std_error = 0.0;
  double pvalue = 2.0;
  double f_statistic = 0.0;
  int32_t count = 0;
  // Logistic regression: the likelihood has no finite maximum (the genotype classes separate
  // cases from controls) or the fit stopped at its iteration cap, so estimate and std_error are
  // where the iteration stopped, not estimates; the p-value stands.
  bool no_finite_estimate = false;
};

// The F statistic of a slope, (count - 2) explained / rss, with the ends of
// one_predictor_f_statistic: 0 (p 1.0) with two persons or fewer and when nothing varies;
// +infinity (p 0.0) with no residual variation in a varying trait.
double slope_f_statistic(int32_t count, double total_ss, double explained_ss, double rss);
// Its p-value: the F(1, count - 2) tail.
double slope_f_pvalue(int32_t count, double f_statistic);

// The p-values of the tested models of one SNP (ordinary regression, one count of persons):
// the F tail falls as F grows, so only the models whose F is the largest, or within rounding of
// it, can keep the smallest p-value; only those get a p-value (the tail is costly with many
// persons). The others keep pvalue above 1 and never replace the kept result.
void settle_f_pvalues(std::array<MarginalCandidate, 3>& candidates, const std::array<bool, 3>& tested);

// Ordinary regression: the trait varies among a subset of the persons, whose sum of squares about
// their own mean is `total` and about the whole-sample mean `about_whole_mean`: `total` is more
// than the rounding of its computation (a share of 1e-9 of `about_whole_mean`).
bool trait_varies_among(double total, double about_whole_mean);

// The values of a predictor vary: their range is more than 1e-12 of their largest magnitude (a
// column that rounding alone makes unequal is constant).
bool predictor_varies(std::span<const double> values);

// Predictor j, when it is a variable that the control file transforms, varies in the values the
// pedigree file gave (its persons' stored texts, which no transform changes) among the persons
// with a value of it: a transform such as STANDARDIZE rescales rounding noise to a spread of 1,
// so testability is decided on the values as read. True for every other predictor, and for a
// variable that INDICATOR fills from the affection status instead.
bool read_values_vary(int32_t j);

// Why the data cannot test predictor j under dominance model m, decided once per run on its values
// as read: those of the persons who have a value of it (of a SNP, the persons typed at it), fetched
// into w and z with only_observed 1, so that no fill-in of a missing genotype counts and nothing is
// drawn from the stream; `count` persons. In this order: nobody returned; for logistic regression
// only cases or only controls among fewer than all persons; for ordinary regression a trait that
// does not vary among them; a predictor that does not vary (predictor_varies, read_values_vary).
// Untestable::none when the data can test it. The marginal tests decide by it (their class-sum pass
// reaches the same decision for a SNP), and so does the pairwise analysis when they did not run.
Untestable data_testability(rng_draws::WichmannHill& stream, const MarkerScanRun& run, int32_t predictor, int32_t model,
                            std::span<double> w, std::span<double> z, int32_t& count);

// What the output file says of a predictor (a SNP when `snp`) that the data cannot test.
std::string_view untestable_reason(Untestable why, bool snp);

// The test of predictor j under dominance model m through fetch_predictor_values, person by
// person, as every non-SNP predictor is tested: Untestable::none when candidate holds the test,
// otherwise data_testability's cause.
Untestable fetch_and_test(rng_draws::WichmannHill& stream, MarkerScanRun& run, int32_t predictor, int32_t model,
                          MarginalCandidate& candidate);

// The tests of SNP predictors from per-genotype class sums: a SNP's packed column gives, for each
// genotype code, the number of persons with that code and the sum of their responses; every
// dominance model then follows in constant time. The counts come from population counts of 64-bit
// words of the column; in logistic regression so do the sums (the cases of a class), and in
// ordinary regression the sums gather a byte at a time from the sums of the responses over each
// subset of the byte's four slots, made once (the allele-1 homozygotes taking the total less the
// other classes). Results equal those of
// fetch_and_test up to rounding. Two models that split the persons into the same two classes (a
// SNP without heterozygotes, or without one of the homozygotes) are one design whatever the scores
// of the classes, and give bit-identical p-values: a design of two classes is tested with the
// scores 0 and 1, its slope and standard error then rescaled to the model's scores. Allocates only
// when constructed.
class SnpClassPass {
 public:
  // The response in slot order: the trait centred at the whole-sample mean (ordinary
  // regression) or the 0/1 trait (logistic regression).
  explicit SnpClassPass(const MarkerScanRun& run);

  // Gathers the class sums of SNP s of sd.snp_bit.
  void collect(int32_t snp);
  // The same from a packed column of the run's slots.
  void collect_column(const uint8_t* column);
  // Why the SNP as last collected cannot be tested whatever its dominance model (nobody typed, only
  // cases or only controls typed, a trait that does not vary among the typed), as data_testability
  // finds it; Untestable::none when it can be.
  Untestable untestable() const;
  // Under dominance model 0, 1 or 2 its typed persons fall into at least two genotype classes.
  bool varies(int32_t model) const;
  // Why a SNP that varies under none of the models tried is no predictor, as its genotypes show:
  // one allele only (monomorphic), heterozygotes only, or else classes that the models merge
  // (constant_predictor).
  Untestable one_class_cause() const;
  // Its test under dominance model 0, 1 or 2.
  MarginalCandidate test(int32_t model) const;
  // Its persons with genotype 0, 1 and 2 whom the SNP's description counts: all of them in
  // ordinary regression, the controls in logistic regression.
  std::array<double, 3> described_classes() const;

 private:
  struct Point {
    double n = 0.0;   // persons
    double s1 = 0.0;  // sum of responses
    double x = 0.0;   // score
  };
  using Points = std::array<Point, 3>;

  Points points(int32_t model) const;
  // A design of exactly two non-empty classes becomes the classes at scores 0 and 1 (the lower
  // first); returns the distance of their scores under the model (1 or 2), else 1.
  static double two_class_coding(Points& p);
  // The non-empty classes, in score order, separate cases from controls: on one side of a score
  // only controls, on the other only cases, a class at that score mixed.
  static bool separated(const Points& p);
  MarginalCandidate linear_test(const Points& p) const;
  MarginalCandidate logistic_test(const Points& p) const;
  bool logistic_fit(const Points& p, double& intercept, double& loglikelihood, double& slope, double& se,
                    bool& converged) const;

  const MarkerScanRun& run_;
  bool linear_;
  std::vector<double> r_;           // response per slot
  std::vector<uint64_t> cases_;     // logistic regression: the cases, at the low bit of their slots
  std::size_t column_bytes_ = 0;
  std::size_t word_count_ = 0;      // 64-bit words of a column, the last one partly filled
  uint64_t last_valid_ = 0;         // the low bits of the slots of the last word
  std::vector<double> subset_sums_;  // ordinary regression: per column byte, the sums of the
                                     // responses over the 16 subsets of its slots (bit k, slot k)
  double total_r_ = 0.0;             // sum of the responses of every slot
  double total_r2_ = 0.0;            // and of their squares
  // Per genotype code 0..3 (3 missing): persons and the sum of their responses; the sum of the
  // squared responses of the persons with a genotype (ordinary regression).
  std::array<double, 4> n_{};
  std::array<double, 4> s1_{};
  double typed_squares_ = 0.0;
};

}  // namespace parlix::marker_scan_option
