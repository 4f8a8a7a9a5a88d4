// Base-set pairwise interaction analysis of the SNP association option, run directly on a
// hand-filled call state: interaction p-values and refitted estimates against R
// (tests/peers/option24_interactions.R), the base sets of the three kinds, the user-name matching
// rules, the listing, the Bonferroni lines and the warnings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../support/pairwise_table.h"
#include "../support/run_files.h"
#include "../support/snp_fixture.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/core/tools.h"
#include "options/marker_scan/marker_scan_run.h"
#include "options/marker_scan/marker_scan_stages.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::marker_scan_option;
using namespace parlix::testing_support;

namespace {

// ---- The R reference -------------------------------------------------------------------------

struct Reference {
  // Filled in step with the score and trait vectors: each "person" line appends one entry to all
  // of them, so index i means the same person everywhere. A value of 1 is turned into 'F' by the
  // study set-up, anything else into 'M'.
  std::vector<int> female;
  std::vector<std::vector<int>> scores;  // scores[s][i], SNP s = 0..3
  std::vector<double> y_linear, y_case;
  // pairs[family][b][s], predictors indexed 1 = sex, 2..5 = SNP1..SNP4
  PairReference pairs[2][6][6];
};

const Reference& reference() {
  // The lambda runs on the first call and its result is kept for the rest of the program, so the
  // parameterised tests share one parse and can hold references into it. The stored numbers must
  // stay unmodified, hence the const.
  static const Reference ref = [] {
    Reference r;
    r.scores.resize(4);
    std::ifstream in(std::string(PARLIX_TEST_DATA) + "/marker_scan/pairwise_reference.tsv");
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream f(line);
      std::string key;
      f >> key;
      // The first word of a line selects its layout, and a line with another key is passed over
      // without effect.
      if (key == "person") {
        double female = 0, y = 0, c = 0;
        f >> female;
        r.female.push_back(static_cast<int>(female));
        // The scores sit between the sex and the two traits on the line. The loop takes as many as
        // r.scores has entries, so the resize to 4 above must agree with the file's columns.
        for (auto& s : r.scores) {
          double v = 0;
          f >> v;
          s.push_back(static_cast<int>(v));
        }
        f >> y >> c;
        r.y_linear.push_back(y);
        r.y_case.push_back(c);
      } else if (key == "pair") {
        std::string family;
        int b = 0, s = 0;
        f >> family >> b >> s;
        // The family index must follow the rule of the lookups further down: 0 for linear, 1 for
        // logistic. Here any word other than "linear" lands in the second slot.
        PairReference& p = r.pairs[family == "linear" ? 0 : 1][b][s];
        // The coefficients come as intercept, first slope, second slope and product. The summary
        // table prints the product's estimate before the intercept, so the two orders must not be
        // mixed up.
        f >> p.p_first >> p.p_lrt >> p.coef[0] >> p.coef[1] >> p.coef[2] >> p.coef[3];
      }
    }
    return r;
  }();
  return ref;
}

// Predictor number of the reference index (1 sex, 2..5 SNPs) in the study below (grand mean 1,
// sex 2, SNP s = 2 + s): one more.
int predictor_of(int index) { return index + 1; }

// ---- The study -------------------------------------------------------------------------------

// The reference persons and SNPs with a trait whose named predictors are the grand mean and sex;
// the call state as the earlier stages leave it (marginal analysis done, only_observed 0).
void set_up_reference_study(MarkerScanRun& run, bool linear) {
  const Reference& ref = reference();
  // Both resets come first because everything below writes into the shared configuration and study
  // data. A field set before this call, such as the threshold or the base predictor names, could
  // be lost.
  reset_constants();
  reset_shared_data();
  cfg.verbose = 0;
  cfg.model = linear ? 1 : 2;
  std::string sexes;
  for (int f : ref.female) sexes += f == 1 ? 'F' : 'M';
  testing_support::make_persons(sexes);
  // One letter per SNP: the four here must match the four score columns packed below, as
  // cfg.binary_snps is used afterwards to count the candidates.
  testing_support::make_snps("AAAA");
  std::vector<testing_support::Bytes> columns;
  for (const auto& s : ref.scores) {
    std::string codes;
    // A score v becomes the digit 1 + v: -1 gives '0', 0 gives '1' and 1 gives '2'. The middle
    // code '1' is the heterozygous one, as in the last SNP of the small study.
    for (int v : s) codes += static_cast<char>('1' + v);
    columns.push_back(testing_support::pack_codes(codes));
  }
  testing_support::set_snp_columns(columns);
  cfg.quantitative_traits = 1;
  sd.quantitative_trait.allocate(1);
  quantitative_trait_type& trait = sd.quantitative_trait(1);
  trait.predictors = 2;
  trait.predictor_name.allocate(2);
  trait.source.allocate(2);
  trait.predictor_name(1) = "GRAND";
  trait.predictor_name(2) = "SEX";

  const int32_t n = cfg.people;
  run.linear_model = linear ? 1 : 0;
  run.only_observed = 0;
  run.non_snp_predictor_count = 2;
  // Predictors are numbered with the named ones first, so with four SNPs there are 2 + 4 = 6
  // candidates and SNP3, for example, is predictor 5.
  run.candidate_predictor_count = 2 + cfg.binary_snps;
  run.y.allocate(n);
  double sum = 0.0;
  // Run arrays count from 1 while the reference vectors count from 0, hence the i - 1 on the
  // right.
  for (int32_t i = 1; i <= n; ++i) {
    run.y(i) = linear ? ref.y_linear[i - 1] : ref.y_case[i - 1];
    sum += run.y(i);
  }
  run.trait_mean = sum / n;
  // This needs a mean strictly between 0 and 1, that is at least one case and one control. A mean
  // of 0.5 gives log odds of 0.
  if (!linear) run.trait_log_odds = std::log(run.trait_mean / (1.0 - run.trait_mean));
  run.snp_model.allocate(run.candidate_predictor_count);
  // The pairwise stage looks at this flag: when it is 0 the dominance coding is fixed in advance,
  // possibly with a warning, as the PairwiseDominance test shows. Setting it to 1 makes the stage
  // work from the run state prepared here.
  cfg.do_marginal_analysis = 1;
  cfg.do_interaction_analysis = 1;
  cfg.interaction_levels = 2;
}

// Call this after a study set-up, which resets the configuration. The order of the names matters,
// since it becomes the order of the base set and so decides which position of the triangle a pair
// takes.
void name_base_predictors(const std::vector<std::string>& names) {
  cfg.base_predictors = static_cast<int32_t>(names.size());
  cfg.base_predictor.allocate(cfg.base_predictors);
  for (std::size_t i = 0; i < names.size(); ++i) cfg.base_predictor(static_cast<int64_t>(i + 1)) = names[i];
}

// ---- The summary file ------------------------------------------------------------------------

const PairReference& pair_reference(bool linear, const std::string& base, const std::string& partner) {
  // Turns a printed name into the reference index: "Sex" gives 1, and "SNP3" loses its first three
  // characters and gives 1 + 3 = 4. Other names, such as a covariate's, have no entry and must be
  // translated by the caller first.
  auto index = [](const std::string& name) { return name == "Sex" ? 1 : 1 + std::stoi(name.substr(3)); };
  return reference().pairs[linear ? 0 : 1][index(base)][index(partner)];
}

// Mirrors the choice of test. The linear model has one p-value; the logistic model keeps the score
// p-value at or above the threshold and takes the likelihood-ratio p-value below it. With a
// threshold of 0.1, a score p of 0.1 stays and one of 0.04 is replaced. The threshold is read at
// the time of the call, so it must still be the one the run used.
double expected_p(bool linear, const PairReference& p) {
  if (linear) return p.p_first;
  return p.p_first >= cfg.score_to_lrt_threshold ? p.p_first : p.p_lrt;
}

void expect_rows_match_reference(const std::vector<PairwiseRow>& rows, bool linear) {
  // The lookup uses base and partner in the order the row prints them, because the first slope
  // belongs to the base and the second to the partner. Swapping them would compare the slopes
  // crosswise.
  for (const PairwiseRow& r : rows) {
    const PairReference& ref = pair_reference(linear, r.base, r.partner);
    expect_row_matches(r, ref, expected_p(linear, ref));
  }
}

// ---- Interaction tests against R ---------------------------------------------------------

class PairwiseAgainstR : public ::testing::TestWithParam<bool> {};

TEST_P(PairwiseAgainstR, WithinUserBaseSet) {
  rng_draws::WichmannHill stream(cfg.seed1, cfg.seed2, cfg.seed3);
  const bool linear = GetParam();
  MarkerScanRun run;
  set_up_reference_study(run, linear);
  cfg.score_to_lrt_threshold = 0.1;  // some pairs take the likelihood-ratio test
  cfg.interaction_analysis = "BASEBASE";
  // The mixed case is deliberate input: names are matched without regard to case, while the table
  // prints the study's own spelling, which the reference lookup depends on.
  name_base_predictors({"snp1", "Sex", "SNP3", "snp4"});
  RunFiles files("pairwise_within");
  run_pairwise_interaction_analysis(stream, run, cfg.desired_predictors(3));
  // A fatal check, because the arrays read below are meaningful after a completed run and indexing
  // them otherwise could fail in a confusing way.
  ASSERT_EQ(sd.run_status.finished_program, 1);
  ASSERT_EQ(run.predictor_name_baseset.size(), 4);
  const int refs[4] = {2, 1, 4, 5};  // reference indices of the base set, in request order
  // Visits the lower triangle without its diagonal, (2,1), (3,1), (3,2) and so on to (4,3), which
  // is 4 * 3 / 2 = 6 pairs and the count expected below.
  for (int v = 2; v <= 4; ++v)
    for (int c = 1; c < v; ++c) {
      const PairReference& ref = reference().pairs[linear ? 0 : 1][refs[v - 1]][refs[c - 1]];
      // The relative part of the tolerance does the work for ordinary p-values; the small absolute
      // part keeps the allowance from shrinking to nothing when the p-value is extremely small.
      EXPECT_NEAR(run.sort_criterion(tools::locate_vector_index(v, c)), expected_p(linear, ref),
                  1e-7 * expected_p(linear, ref) + 1e-12)
          << v << " " << c;
    }
  EXPECT_EQ(run.interaction_test_count, 6.0);
  const std::vector<PairwiseRow> rows = pairwise_table_rows(files.summary());
  ASSERT_EQ(rows.size(), 6u);
  expect_rows_match_reference(rows, linear);
  // Within a base set the table is one list over all pairs, sorted by ascending p-value. Ties are
  // allowed, hence LE instead of LT.
  for (std::size_t k = 1; k < rows.size(); ++k) EXPECT_LE(rows[k - 1].value[0], rows[k].value[0]);
}

TEST_P(PairwiseAgainstR, AgainstAllPredictors) {
  rng_draws::WichmannHill stream(cfg.seed1, cfg.seed2, cfg.seed3);
  const bool linear = GetParam();
  MarkerScanRun run;
  set_up_reference_study(run, linear);
  cfg.score_to_lrt_threshold = 0.1;
  cfg.interaction_analysis = "BASE-ALL";
  name_base_predictors({"sex", "snp2"});
  RunFiles files("pairwise_all");
  run_pairwise_interaction_analysis(stream, run, cfg.desired_predictors(3));
  ASSERT_EQ(sd.run_status.finished_program, 1);
  // Positions hold the pass of the last base predictor, SNP2: its own position and the grand
  // mean's hold 1.
  EXPECT_EQ(run.sort_criterion(1), 1.0);
  // SNP2 has reference index 3, and predictor_of turns that into its candidate position 4.
  EXPECT_EQ(run.sort_criterion(predictor_of(3)), 1.0);
  // Index 3 is left out because it is SNP2 itself. In this mode the array is indexed by candidate
  // predictor, not by a position in a triangle.
  for (int s : {1, 2, 4, 5}) {
    const double p = expected_p(linear, reference().pairs[linear ? 0 : 1][3][s]);
    EXPECT_NEAR(run.sort_criterion(predictor_of(s)), p, 1e-7 * p + 1e-12) << s;
  }
  // Sex and SNP2 are tested against each other twice; each base predictor lists its own four.
  EXPECT_EQ(run.interaction_test_count, 8.0);
  const std::vector<PairwiseRow> rows = pairwise_table_rows(files.summary());
  ASSERT_EQ(rows.size(), 8u);
  // Rows are grouped by base predictor in request order, Sex before SNP2. There are six
  // candidates, and leaving out the grand mean and the base itself gives four rows for each.
  for (std::size_t k = 0; k < rows.size(); ++k) EXPECT_EQ(rows[k].base, k < 4 ? "Sex" : "SNP2");
  expect_rows_match_reference(rows, linear);
}

// A covariate Dose, SNP1's scores written from the origin -offset, as the first base predictor: its
// pairs are SNP1's pairs of the reference, whatever the offset. The p-values and the product's
// coefficient are R's; the slopes and the intercept are those of the model on Dose = SNP1 + offset,
// the reference's moved by the offset (y = b0 + b1 u + b2 v + b3 u v, u = u' + cu, v = v' + cv),
// to the digits that the offset times the precision of the fitted product coefficient gives
// (least squares to rounding; the logistic fit stops when its log-likelihood moves by 1E-5).
TEST_P(PairwiseAgainstR, CovariateFromAnyOrigin) {
  const bool linear = GetParam();
  // Offset 0 is the plain case, where the expected coefficients are the reference's own. The
  // growing offsets make Dose and its product columns ever larger against their spread, which a
  // fit on uncentred columns would answer with lost digits.
  for (const double offset : {0.0, 1e4, 1e6, 1e8}) {
    SCOPED_TRACE(offset);
    rng_draws::WichmannHill stream(cfg.seed1, cfg.seed2, cfg.seed3);
    MarkerScanRun run;
    set_up_reference_study(run, linear);
    quantitative_trait_type& trait = sd.quantitative_trait(1);
    trait.predictors = 3;
    // The resize keeps the grand mean and sex entries written by the set-up, and adds a third
    // predictor whose source points to variable 1.
    trait.predictor_name.resize_keep(Bounds(3));
    trait.source.resize_keep(Bounds(3));
    trait.predictor_name(3) = "";
    trait.source(3) = 1;
    sd.variable.allocate(1);
    sd.variable(1).name = "Dose";
    for (int32_t i = 1; i <= cfg.people; ++i) {
      sd.person(i).variable_value.allocate(1);
      sd.person(i).variable_value(1) = reference().scores[0][static_cast<std::size_t>(i - 1)] + offset;
    }
    // The covariate pushes every SNP up by one, so SNP s is now predictor 3 + s and there are
    // seven candidates. The model array, sized for six by the set-up, has to be allocated again.
    run.non_snp_predictor_count = 3;
    run.candidate_predictor_count = 3 + cfg.binary_snps;
    run.snp_model.allocate(run.candidate_predictor_count);
    cfg.score_to_lrt_threshold = 0.1;
    cfg.interaction_analysis = "BASEBASE";
    name_base_predictors({"dose", "snp2", "sex", "snp3"});
    RunFiles files("pairwise_covariate_origin");
    run_pairwise_interaction_analysis(stream, run, cfg.desired_predictors(3));
    ASSERT_EQ(sd.run_status.finished_program, 1);
    EXPECT_EQ(run.interaction_test_count, 6.0);
    const std::vector<PairwiseRow> rows = pairwise_table_rows(files.summary());
    ASSERT_EQ(rows.size(), 6u);
    for (const PairwiseRow& r : rows) {
      const bool base_dose = r.base == "Dose";
      const bool partner_dose = r.partner == "Dose";
      // The reference has no Dose entry, so SNP1, the column it was made from, stands in on
      // whichever side of the pair Dose was printed.
      const PairReference& ref =
          pair_reference(linear, base_dose ? "SNP1" : r.base, partner_dose ? "SNP1" : r.partner);
      const double cu = base_dose ? offset : 0.0;
      const double cv = partner_dose ? offset : 0.0;
      PairReference moved = ref;
      moved.coef[3] = ref.coef[3];
      // Putting SNP1 = Dose - offset into the product moves part of it into the other predictor's
      // slope. With Dose as partner, an offset of 10000 and coefficients 1, 2, 3 and 0.5, the
      // first slope becomes 2 - 0.5 * 10000 = -4998 and the second stays 3.
      moved.coef[1] = ref.coef[1] - ref.coef[3] * cv;
      moved.coef[2] = ref.coef[2] - ref.coef[3] * cu;
      // Uses the slopes already moved above, so it must come after them; that is also why the
      // product term is subtracted. In the same example the intercept becomes 1 - 3 * 10000 =
      // -29999.
      moved.coef[0] = ref.coef[0] - moved.coef[1] * cu - moved.coef[2] * cv - ref.coef[3] * cu * cv;
      const double precision = linear ? 1e-9 : 1e-5;  // of a fitted coefficient, relative
      // Entries follow the table's columns: p-value, product estimate, intercept, first slope,
      // second slope. The first two do not depend on the origin and get no extra room. A logistic
      // product coefficient of 0.5 at offset 1e6 allows a slope 1e-5 * 0.5 * 1e6 = 5 of slack; at
      // offset 0 all entries are 0.
      const double slack[5] = {0.0, 0.0,
                               precision * (std::abs(moved.coef[1]) * cu + std::abs(moved.coef[2]) * cv),
                               precision * std::abs(ref.coef[3]) * cv, precision * std::abs(ref.coef[3]) * cu};
      expect_row_matches(r, moved, expected_p(linear, ref), slack);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Models, PairwiseAgainstR, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Linear" : "Logistic"; });

// ---- Base sets, listing, lines and warnings on a small study ------------------------------

// Twelve persons; predictors 1 grand mean, 2 sex, 3 the variable Age, 4 and 5 the levels L2 and
// L3 of the factor Diet (one group, chained 5 then 4), SNP s = 5 + s for five SNPs. SNP5 is
// heterozygous in everyone.
void set_up_small_study(MarkerScanRun& run, bool linear) {
  reset_constants();
  reset_shared_data();
  cfg.verbose = 0;
  cfg.model = linear ? 1 : 2;
  testing_support::make_persons("FMFMFMFMFMFM");
  testing_support::make_snps("AAAAA");
  testing_support::set_snp_columns({testing_support::pack_codes("012210120021"), testing_support::pack_codes("112020110221"),
                                 testing_support::pack_codes("200112101120"), testing_support::pack_codes("121012210100"),
                                 testing_support::pack_codes("111111111111")});
  const char* diet[12] = {"L1", "L2", "L3", "L2", "L1", "L3", "L3", "L2", "L1", "L1", "L2", "L3"};
  sd.variable.allocate(1);
  sd.variable(1).name = "Age";
  sd.locus.allocate(1);
  sd.locus(1).name = "Diet";
  sd.phenotype_summary.allocate(1);
  for (int32_t i = 1; i <= cfg.people; ++i) {
    sd.person(i).variable_value.allocate(1);
    // Spreads the ages over -1.5 to 1.5 in steps of 0.3 without random numbers. Person 1 gets 0.3
    // * 7 - 1.5 = 0.6, person 11 gets -1.5, and person 12 repeats person 1's value.
    sd.person(i).variable_value(1) = 0.3 * ((i * 7) % 11) - 1.5;
    sd.person(i).phenotype_code.allocate(1);
    sd.person(i).set_phenotype(1, diet[i - 1]);
  }
  cfg.quantitative_traits = 1;
  sd.quantitative_trait.allocate(1);
  quantitative_trait_type& trait = sd.quantitative_trait(1);
  trait.predictors = 5;
  trait.predictor_name.allocate(5);
  trait.source.allocate(5);
  const char* names[5] = {"GRAND", "SEX", "", "L2", "L3"};
  // The index counts within different tables: for Age it is the variable, for L2 and L3 the locus
  // Diet. The grand mean and sex have no source and keep 0.
  const int sources[5] = {0, 0, 1, 1, 1};
  for (int j = 1; j <= 5; ++j) {
    trait.predictor_name(j) = names[j - 1];
    trait.source(j) = sources[j - 1];
  }
  sd.non_snp_predictor.allocate(5);
  sd.non_snp_group.allocate(4);
  // Gives groups 1, 2, 3, 4, 4, so the two Diet levels share the last one.
  for (int j = 1; j <= 5; ++j) sd.non_snp_predictor(j).group = std::min(j, 4);
  for (int g = 1; g <= 3; ++g) sd.non_snp_group(g).first_member = g;
  // The chain starts at the higher level and leads down to 4. A base set that listed the members
  // in chain order would therefore come out as 5, 4, and the matching test below can tell that
  // from the ascending order it requires.
  sd.non_snp_group(4).first_member = 5;
  sd.non_snp_predictor(5).next_in_group = 4;

  const double y_linear[12] = {1.2, -0.4, 0.8, 2.1, -1.3, 0.2, 0.9, -0.7, 1.7, 0.1, -0.2, 1.1};
  const double y_case[12] = {1, 0, 1, 1, 0, 0, 1, 0, 1, 0, 0, 1};
  run.linear_model = linear ? 1 : 0;
  run.only_observed = 0;
  run.non_snp_predictor_count = 5;
  run.candidate_predictor_count = 10;
  run.y.allocate(12);
  double sum = 0.0;
  // Stores each trait value and adds it to the sum in one statement. In the case-control trait 6
  // of 12 persons are cases, so the mean is 0.5 and the log odds are 0.
  for (int32_t i = 1; i <= 12; ++i) sum += run.y(i) = linear ? y_linear[i - 1] : y_case[i - 1];
  run.trait_mean = sum / 12;
  if (!linear) run.trait_log_odds = std::log(run.trait_mean / (1.0 - run.trait_mean));
  run.snp_model.allocate(10);
  cfg.do_marginal_analysis = 1;
  cfg.do_interaction_analysis = 1;
  cfg.interaction_levels = 2;
  cfg.interaction_analysis = "BASEBASE";
}

// The base set the run built: as many predictors as it named.
std::vector<int32_t> base_list(const MarkerScanRun& run) {
  std::vector<int32_t> list;
  for (int64_t i = 1; i <= run.predictor_name_baseset.size(); ++i) list.push_back(run.permutation_base_predictor(i));
  return list;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(PairwiseBaseSet, UserNamesMatchInOrder) {
  struct Case {
    std::vector<std::string> requests;
    std::vector<int32_t> base;
  };
  // Predictor numbers, not names, are expected. The second and third cases show that extra
  // characters after a known name still match. In the last one the list holds 5 named predictors
  // plus 6 requests = 11 entries, so the sixth "diet" adds level 4 and finds no room for level 5.
  const Case cases[] = {
      {{"grand"}, {1}},
      {{"GRANDX"}, {1}},
      {{"sex2"}, {2}},
      {{"age", "Diet"}, {3, 4, 5}},  // a factor adds every level, ascending
      {{"snp3", "snp3"}, {8, 8}},     // named twice, added twice
      {{"snp3", "snp1"}, {8, 6}},     // SNP1 found after the wrap-around
      {{"diet", "diet", "diet", "diet", "diet", "diet"}, {4, 5, 4, 5, 4, 5, 4, 5, 4, 5, 4}},  // full at 5 + 6
  };
  for (const Case& c : cases) {
    rng_draws::WichmannHill stream(cfg.seed1, cfg.seed2, cfg.seed3);
    MarkerScanRun run;
    set_up_small_study(run, true);
    name_base_predictors(c.requests);
    RunFiles files("pairwise_names");
    run_pairwise_interaction_analysis(stream, run, cfg.desired_predictors(3));
    EXPECT_EQ(base_list(run), c.base) << c.requests.front();
    const std::string size = std::to_string(c.base.size());
    // The heading counts entries of the base set, not requests or distinct predictors: "age" with
    // "Diet" prints 3, and SNP3 named twice prints 2.
    EXPECT_TRUE(contains(files.summary(), "            THE BASE SET IS " + size + " USER-SPECIFIED PREDICTORS\n"));
    EXPECT_EQ(sd.run_status.finished_program, 1);
  }
}

TEST(PairwiseBaseSet, UnmatchedNameIsReportedAndSkipped) {
  rng_draws::WichmannHill stream(cfg.seed1, cfg.seed2, cfg.seed3);
  MarkerScanRun run;
  set_up_small_study(run, true);
  name_base_predictors({"snp2", "Nothing", "snp4"});
  RunFiles files("pairwise_unmatched");
  run_pairwise_interaction_analysis(stream, run, cfg.desired_predictors(3));
  // SNP2 and SNP4 are predictors 5 + 2 and 5 + 4. The bad name in the middle leaves no gap, and
  // the two that remain form a single pair.
  EXPECT_EQ(base_list(run), (std::vector<int32_t>{7, 9}));
  EXPECT_TRUE(contains(files.output(),
                       "\n *** WARNING *** THE REQUESTED BASE PREDICTOR NAMED Nothing\n"
                       " DID NOT MATCH ANY KNOWN PREDICTOR. THIS BASE PREDICTOR WAS SKIPPED.\n"));
  EXPECT_EQ(run.interaction_test_count, 1.0);
}

TEST(PairwiseBaseSet, NothingMatchedStillWritesHeadingsAndCount) {
  rng_draws::WichmannHill stream(cfg.seed1, cfg.seed2, cfg.seed3);
  MarkerScanRun run;
  set_up_small_study(run, true);
  name_base_predictors({"nothing"});
  // With no interaction test this alone feeds the Bonferroni lines: 0.05 / 1234 = 0.40519E-04,
  // whose -log10 is 4.39235.
  run.marginal_test_count = 1234;
  RunFiles files("pairwise_empty");
  run_pairwise_interaction_analysis(stream, run, cfg.desired_predictors(3));
  const std::string warning =
      "\n *** WARNING *** NONE OF THE REQUESTED BASE PREDICTORS WERE FOUND.\n"
      " THERE ARE NO INTERACTION RESULTS TO REPORT.\n \n";
  EXPECT_TRUE(contains(files.output(), warning));
  // The warning goes to the summary as well as to the output, ahead of the headings. The whole
  // text is compared, so trailing blanks and the lines holding a single blank count too.
  const std::string expected = warning +
                               "\n \n"
                               "            ORDINARY REGRESSION: TWO-WAY BASE INTERACTION ANALYSIS\n"
                               "\n"
                               "            ALL PAIR-WISE INTERACTIONS WITHIN A BASE SET OF PREDICTORS\n"
                               "            THE BASE SET IS 0 USER-SPECIFIED PREDICTORS\n"
                               "\n"
                               "   BASE          MOST SIGNIFICANT    LIKELIHOOD   INTERACTION    INTERCEPT      FIRST        SECOND \n"
                               " PREDICTOR         INTERACTING          RATIO       ESTIMATE      ESTIMATE      SLOPE        SLOPE  \n"
                               "   NAME             PREDICTORS         P-VALUE                                 ESTIMATE     ESTIMATE\n"
                               "\n"
                               "\n"
                               " \n"
                               "   P-VALUES HAVE BEEN CALCULATED FOR 1234 MARGINAL AND INTERACTION TESTS.\n"
                               "   THUS, THE BONFERRONI SIGNIFICANCE THRESHOLD IS 0.40519E-04,\n"
                               "   WHICH ON THE -LOG10 SCALE IS 4.39235.\n"
                               " \n";
  EXPECT_EQ(files.summary(), expected);
  EXPECT_EQ(run.predictor_name_baseset.size(), 0);
  EXPECT_EQ(sd.run_status.finished_program, 1);
}

// Here the marginal count is not set, so the total number of tests is zero and there is no number
// to divide the significance level by.
TEST(PairwiseBaseSet, NoTestsNoBonferroniLines) {
  rng_draws::WichmannHill stream(cfg.seed1, cfg.seed2, cfg.seed3);
  MarkerScanRun run;
  set_up_small_study(run, true);
  name_base_predictors({"nothing"});
  RunFiles files("pairwise_no_count");
  run_pairwise_interaction_analysis(stream, run, cfg.desired_predictors(3));
  EXPECT_FALSE(contains(files.summary(), "BONFERRONI"));
}

TEST(PairwiseBaseSet, MarginalBaseSetAddsTheGrandMean) {
  rng_draws::WichmannHill stream(cfg.seed1, cfg.seed2, cfg.seed3);
  MarkerScanRun run;
  set_up_small_study(run, true);
  // No base predictors are named in this test, so the base set is taken from the top of the
  // marginal order prepared below.
  cfg.base_set_size = 3;
  cfg.desired_predictors(3) = 6;
  run.permutation_marginal.allocate(10);
  const int32_t order[10] = {1, 8, 6, 3, 7, 2, 9, 4, 5, 10};
  for (int i = 1; i <= 10; ++i) run.permutation_marginal(i) = order[i - 1];
  run.marginal_test_count = 9;
  RunFiles files("pairwise_marginal");
  run_pairwise_interaction_analysis(stream, run, cfg.desired_predictors(3));
  // The grand mean heads the order but is not counted among the three requested, so the set has
  // four entries: the grand mean, SNP3, SNP1 and Age.
  EXPECT_EQ(base_list(run), (std::vector<int32_t>{1, 8, 6, 3}));
  // The triangle is stored with its diagonal, so four entries need 4 * 5 / 2 = 10 positions. The
  // grand mean takes part in no test, which leaves the three pairs among the other entries.
  EXPECT_EQ(run.sort_criterion.size(), 10);
  EXPECT_EQ(run.interaction_test_count, 3.0);
  const std::string summary = files.summary();
  EXPECT_TRUE(contains(summary, "            THE BASE SET IS THE TOP 3 PREDICTORS FROM MARGINAL ANALYSIS\n"));
  const std::vector<PairwiseRow> rows = pairwise_table_rows(summary);
  ASSERT_EQ(rows.size(), 3u);
  for (const PairwiseRow& r : rows) EXPECT_NE(r.partner, "Grand Mean");
  // The total adds both stages: 9 marginal tests and 3 interaction tests.
  EXPECT_TRUE(contains(summary, "   P-VALUES HAVE BEEN CALCULATED FOR 12 MARGINAL AND INTERACTION TESTS.\n"));
}

TEST(PairwiseBaseSet, LassoBaseSetFollowsTheLassoOrderAndIsCut) {
  struct Case {
    int32_t requested;
    std::vector<int32_t> base;
    double tests;
  };
  // Unlike the marginal base set, the requested size includes the grand mean. A request of 3
  // leaves SNP1 and Age, hence one test; a request of 7 is cut to the four active predictors,
  // whose three real ones make three tests.
  const Case cases[] = {{3, {1, 6, 3}, 1.0}, {7, {1, 6, 3, 9}, 3.0}};
  for (const Case& c : cases) {
    rng_draws::WichmannHill stream(cfg.seed1, cfg.seed2, cfg.seed3);
    MarkerScanRun run;
    set_up_small_study(run, true);
    cfg.base_set_type = "LASSO";
    cfg.base_set_size = c.requested;
    run.lasso_count = 4;
    run.active_lasso.allocate(4);
    run.permutation_lasso.allocate(4);
    run.predictor_name_lasso.allocate(4);
    // Active predictors are in ascending number, and the order below indexes into them: 1, 3, 2, 4
    // picks predictors 1, 6, 3, 9. The names are already in that final order, which is why SNP1
    // stands before Age.
    const int32_t active[4] = {1, 3, 6, 9};
    const int32_t order[4] = {1, 3, 2, 4};
    const char* names[4] = {"Grand Mean", "SNP1", "Age", "SNP4"};
    for (int i = 1; i <= 4; ++i) {
      run.active_lasso(i) = active[i - 1];
      run.permutation_lasso(i) = order[i - 1];
      run.predictor_name_lasso(i) = names[i - 1];
    }
    RunFiles files("pairwise_lasso");
    run_pairwise_interaction_analysis(stream, run, cfg.desired_predictors(3));
    EXPECT_EQ(base_list(run), c.base) << c.requested;
    EXPECT_EQ(run.interaction_test_count, c.tests);
    EXPECT_TRUE(contains(files.summary(), "            THE BASE SET IS THE TOP " + std::to_string(c.base.size()) +
                                              " PREDICTORS FROM LASSO ANALYSIS\n"));
    if (c.requested == 3) {
      const std::vector<PairwiseRow> rows = pairwise_table_rows(files.summary());
      ASSERT_EQ(rows.size(), 1u);
      EXPECT_EQ(rows[0].base, "Age");
      EXPECT_EQ(rows[0].partner, "SNP1");
    }
  }
}

TEST(PairwiseDominance, FixedWhenNoMarginalAnalysisRan) {
  struct Case {
    int32_t dominance;
    int32_t fixed;
    bool warned;
  };
  // Dominance 3 asks for the best coding per SNP, a choice made by the marginal tests; without
  // them it falls back to 0, codominant, with a warning. A single coding such as 1 needs no such
  // choice and is used as given, silently.
  for (const Case& c : {Case{3, 0, true}, Case{1, 1, false}}) {
    rng_draws::WichmannHill stream(cfg.seed1, cfg.seed2, cfg.seed3);
    MarkerScanRun run;
    set_up_small_study(run, true);
    cfg.do_marginal_analysis = 0;
    cfg.snp_dominance_model = c.dominance;
    name_base_predictors({"snp1", "snp2"});
    RunFiles files("pairwise_dominance");
    run_pairwise_interaction_analysis(stream, run, cfg.desired_predictors(3));
    ASSERT_EQ(run.snp_model.size(), 10);
    for (int j = 1; j <= 10; ++j) EXPECT_EQ(run.snp_model(j), c.fixed);
    EXPECT_EQ(contains(files.output(), "\n *** WARNING *** SINCE NO MARGINAL ANALYSIS WAS PERFORMED,\n"
                                       " THE SNP DOMINANCE MODEL WAS FIXED AT CODOMINANT.\n"),
              c.warned);
  }
}

// SNP5, every person heterozygous, has one genotype class; Age, -1 for the controls and +1 for the
// cases but one case at 40, varies, but it separates cases from controls and its one-predictor
// logistic fit takes that case's probability to 1 (a log of 0). Both are named and skipped as base
// predictors: their pairs with earlier base predictors keep 1. SNP2 pairs with SNP1 and with Age
// (whose fits with the intercept clamped at +-20 stay finite), not with SNP5, which takes no part.
TEST(PairwiseFailures, LogisticStartFitFailureSkipsTheBasePredictor) {
  rng_draws::WichmannHill stream(cfg.seed1, cfg.seed2, cfg.seed3);
  MarkerScanRun run;
  set_up_small_study(run, false);
  // Replaces the ages of the set-up, so it has to follow it. Person 1 is a case, which makes the
  // outlier set next lie on the cases' side.
  for (int32_t i = 1; i <= cfg.people; ++i) sd.person(i).variable_value(1) = run.y(i) > 0.5 ? 1.0 : -1.0;
  sd.person(1).variable_value(1) = 40.0;
  name_base_predictors({"snp1", "snp5", "age", "snp2"});
  RunFiles files("pairwise_start_failure");
  run_pairwise_interaction_analysis(stream, run, cfg.desired_predictors(3));
  EXPECT_TRUE(contains(files.output(),
                       "\n *** WARNING *** THE BASE PREDICTOR NAMED SNP5\n"
                       " ITS TYPED PERSONS ARE ALL HETEROZYGOUS: ONE GENOTYPE CLASS.\n"
                       " NO INTERACTION WITH IT CAN BE TESTED. THIS PREDICTOR WAS SKIPPED.\n"));
  EXPECT_TRUE(contains(files.output(),
                       "\n *** WARNING *** THE REQUESTED BASE PREDICTOR NAMED Age\n"
                       " FAILED SINGLE PREDICTOR REGRESSION. THIS PREDICTOR WAS SKIPPED.\n"));
  // Positions follow the request order: 1 is SNP1, 2 is SNP5, 3 is Age and 4 is SNP2. The first
  // three pairs have a skipped base predictor; in the last one SNP5 is the partner.
  for (const auto& [v, c] : {std::pair{2, 1}, std::pair{3, 1}, std::pair{3, 2}, std::pair{4, 2}})
    EXPECT_EQ(run.sort_criterion(tools::locate_vector_index(v, c)), 1.0) << v << " " << c;
  EXPECT_LT(run.sort_criterion(tools::locate_vector_index(4, 1)), 1.0);
  // Age failed as a base predictor but is still tested as the partner of SNP2, so a failed
  // starting fit does not remove a predictor from later pairs.
  EXPECT_LT(run.sort_criterion(tools::locate_vector_index(4, 3)), 1.0);
  EXPECT_EQ(run.interaction_test_count, 2.0);
}

TEST(PairwiseFailures, LinearTestNeedsMoreThanFourPersons) {
  rng_draws::WichmannHill stream(cfg.seed1, cfg.seed2, cfg.seed3);
  MarkerScanRun run;
  set_up_small_study(run, true);
  // The model has four coefficients: intercept, two slopes and the product. Four persons leave no
  // residual degrees of freedom, so the pair goes untested. Lowering the count after the set-up
  // makes the run use the first four persons, and the trait is shortened to match.
  cfg.people = 4;
  run.y.resize_keep(Bounds(4));
  name_base_predictors({"sex", "age"});
  RunFiles files("pairwise_four");
  run_pairwise_interaction_analysis(stream, run, cfg.desired_predictors(3));
  EXPECT_EQ(run.interaction_test_count, 0.0);
  // Position 2 is the pair (2,1), since the triangle's diagonal entry (1,1) takes position 1. An
  // untested pair holds 1.
  EXPECT_EQ(run.sort_criterion(2), 1.0);
  EXPECT_EQ(sd.run_status.finished_program, 1);
}

TEST(PairwiseFailures, ATriangleBeyondThe32BitKeyIsAnAllocationFailure) {
  rng_draws::WichmannHill stream(cfg.seed1, cfg.seed2, cfg.seed3);
  MarkerScanRun run;
  set_up_small_study(run, true);
  // 70,001 base predictors make 2,450,105,001 positions.
  cfg.binary_snps = 70'000;
  // The SNP and candidate arrays grow with the count, but no genotypes are supplied for the added
  // SNPs: the run is expected to stop at the allocation, before any test.
  sd.snp_locus.allocate(cfg.binary_snps);
  run.candidate_predictor_count = run.non_snp_predictor_count + cfg.binary_snps;
  run.permutation_marginal.allocate(run.candidate_predictor_count);
  // The identity order puts the grand mean first. It comes on top of the 70,000 requested, giving
  // 70,001 entries and 70001 * 70002 / 2 positions, above the signed 32-bit limit of
  // 2,147,483,647.
  for (int32_t j = 1; j <= run.candidate_predictor_count; ++j) run.permutation_marginal(j) = j;
  cfg.base_set_size = 70'000;
  RunFiles files("pairwise_too_large");
  run_pairwise_interaction_analysis(stream, run, cfg.desired_predictors(3));
  EXPECT_TRUE(contains(files.output(), "\n *** ERROR *** OUT OF MEMORY DURING BASE INTERACTION ARRAY ALLOCATION.\n"
                                       " PARLIX TERMINATED!\n"));
  EXPECT_EQ(sd.run_status.stop_program, 1);
  EXPECT_EQ(sd.run_status.finished_program, 0);
  // The size is refused before the array exists, so the failure does not depend on how much memory
  // the machine has.
  EXPECT_FALSE(run.sort_criterion.allocated());
}

}  // namespace
