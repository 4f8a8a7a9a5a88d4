// The lasso interaction analysis of the SNP association option, run on lasso models filled in by
// hand: the chosen terms, their member p-values, the refit and its leave-one-out tests against R
// (tests/peers/option24_lasso_interaction.R), the optimality of the search on the candidate
// design, the table, the edge of a three-predictor model and the stage's warnings and errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../support/run_files.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/core/tools.h"
#include "lasso_interaction_fixture.h"
#include "options/marker_scan/marker_scan_interaction_table.h"
#include "options/marker_scan/marker_scan_stages.h"
#include "support/report_cells.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::marker_scan_option;
using parlix::analysis_support::blank_cell;
using parlix::analysis_support::value_cell;

namespace {

struct RefitTerm {
  double estimate = 0.0;
  double loot = 0.0;
};

struct Reference {
  std::vector<std::vector<double>> values;  // V1..V4 per person
  std::vector<double> y_linear, y_case;
  std::map<std::string, double> product;  // "FAMILY A:B" -> p-value
  std::map<std::string, std::map<std::string, RefitTerm>> refit;  // family -> term -> values
};

const Reference& reference() {
  static const Reference ref = [] {
    Reference r;
    const std::string path = std::string(PARLIX_TEST_DATA) + "/option24/lasso_interaction_reference.tsv";
    testing_support::for_each_keyed_line(path, [&r](const std::string& key, std::istringstream& s) {
      if (key == "person") {
        std::vector<double> v(4);
        double y, c;
        s >> v[0] >> v[1] >> v[2] >> v[3] >> y >> c;
        r.values.push_back(v);
        r.y_linear.push_back(y);
        r.y_case.push_back(c);
      } else if (key == "product") {
        std::string family, a, b;
        double p;
        s >> family >> a >> b >> p;
        r.product[family + " " + a + ":" + b] = p;
      } else if (key == "refit") {
        std::string family, term;
        RefitTerm t;
        s >> family >> term >> t.estimate >> t.loot;
        r.refit[family][term] = t;
      }
    });
    return r;
  }();
  return ref;
}

// The member names of a term sorted and joined by ':' ("1" for the grand mean), as the reference
// names its terms.
std::string term_key(const interaction_term_type& term) {
  if (term.column == 1) return "1";
  std::vector<std::string> names;
  for (int32_t i = 1; i <= term.order; ++i) names.push_back(term.member_name(i).str());
  std::sort(names.begin(), names.end());
  std::string key = names[0];
  for (std::size_t i = 1; i < names.size(); ++i) key += ":" + names[i];
  return key;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream s(text);
  std::string line;
  while (std::getline(s, line)) lines.push_back(line);
  return lines;
}

// The lasso order of the reference study: working-set columns V2, V4, V1, V3.
const std::vector<int32_t> reference_order{2, 4, 1, 3};

struct LassoInteraction : ::testing::Test {
  std::unique_ptr<testing_support::RunFiles> files;
  MarkerScanRun run;
  void SetUp() override { files = std::make_unique<testing_support::RunFiles>("lasso_interaction"); }
  void TearDown() override {
    files.reset();
    reset_constants();
    reset_shared_data();
  }
  // The reference study; `units` multiplies the trait of ordinary regression.
  void set_up_reference(int32_t model, double units = 1.0) {
    const Reference& r = reference();
    std::vector<double> y = model == 1 ? r.y_linear : r.y_case;
    for (double& v : y) v *= units;
    lasso_interaction_fixture::set_up(run, r.values, y, reference_order, model);
    cfg.interaction_levels = 2;
    cfg.desired_predictors(3) = 3;
  }

  // Candidate q's column, rebuilt here from the working set in lexicographic subset order: the
  // product of its members, each measured from its mean.
  std::vector<std::vector<double>> candidate_design() const {
    const int32_t w = run.lasso_count - 1;
    const auto& values = reference().values;
    std::vector<double> mean(values.front().size(), 0.0);
    for (const auto& person : values)
      for (std::size_t v = 0; v < mean.size(); ++v) mean[v] += person[v] / static_cast<double>(values.size());
    std::vector<std::vector<int32_t>> subsets{{}};
    for (int32_t a = 1; a <= w; ++a) subsets.push_back({a});
    for (int32_t a = 1; a <= w; ++a)
      for (int32_t b = a + 1; b <= w; ++b) subsets.push_back({a, b});
    std::vector<std::vector<double>> design;
    for (const auto& s : subsets) {
      std::vector<double> column(static_cast<std::size_t>(cfg.people), 1.0);
      for (int32_t m : s) {
        const int32_t variable = reference_order[static_cast<std::size_t>(m - 1)];
        for (int32_t i = 1; i <= cfg.people; ++i)
          column[static_cast<std::size_t>(i - 1)] *=
              values[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(variable - 1)] -
              mean[static_cast<std::size_t>(variable - 1)];
      }
      design.push_back(column);
    }
    return design;
  }

  // The optimality conditions of the lasso at the estimates the stage left: with r the residual
  // (linear) or y - pi (logistic), x_1'r = 0, every chosen term has x_j'r = lambda sign(b_j) with
  // one lambda, and no other term exceeds lambda.
  void expect_optimal(double tolerance) const {
    const auto design = candidate_design();
    ASSERT_EQ(static_cast<int64_t>(design.size()), run.estimate.size());
    std::vector<double> r(static_cast<std::size_t>(cfg.people));
    for (int32_t i = 1; i <= cfg.people; ++i) {
      double eta = 0.0;
      for (std::size_t q = 0; q < design.size(); ++q) eta += design[q][static_cast<std::size_t>(i - 1)] * run.estimate(static_cast<int64_t>(q + 1));
      const double fitted = run.linear_model == 1 ? eta : 1.0 / (1.0 + std::exp(-eta));
      r[static_cast<std::size_t>(i - 1)] = run.y(i) - fitted;
    }
    std::vector<double> score;
    for (const auto& column : design) {
      double s = 0.0;
      for (std::size_t i = 0; i < r.size(); ++i) s += column[i] * r[i];
      score.push_back(s);
    }
    EXPECT_NEAR(score[0], 0.0, tolerance);
    double lambda = -1.0;
    for (std::size_t q = 1; q < design.size(); ++q) {
      const double b = run.estimate(static_cast<int64_t>(q + 1));
      if (b == 0.0) continue;
      if (lambda < 0.0) lambda = std::abs(score[q]);
      EXPECT_NEAR(score[q], std::copysign(lambda, b), tolerance) << "candidate " << q + 1;
    }
    ASSERT_GT(lambda, 0.0);
    for (std::size_t q = 1; q < design.size(); ++q)
      if (run.estimate(static_cast<int64_t>(q + 1)) == 0.0) {
        EXPECT_LE(std::abs(score[q]), lambda + tolerance) << "candidate " << q + 1;
      }
  }

  // Checks the chosen terms against the reference refit of `family` (its estimates times
  // `units`), the member p-values of the products against `product_family`, and the table: one row
  // per term but the grand mean, ascending member p-value, each row the cells of the stage's own
  // values.
  void expect_reference(const std::string& family, const std::string& product_family, double estimate_tolerance,
                        double units = 1.0) {
    const auto& refit = reference().refit.at(family);
    ASSERT_EQ(run.membership.size(), static_cast<int64_t>(refit.size()));
    int32_t previous_column = 0;
    for (int32_t t = 1; t <= run.membership.size(); ++t) {
      const interaction_term_type& term = run.membership(t);
      const std::string key = term_key(term);
      ASSERT_TRUE(refit.count(key)) << "term " << key << " is not the reference's";
      EXPECT_GT(term.column, previous_column);
      previous_column = term.column;
      const RefitTerm& ref = refit.at(key);
      EXPECT_NEAR(run.full_estimate(t), units * ref.estimate, estimate_tolerance * std::abs(units * ref.estimate)) << key;
      EXPECT_NEAR(run.loot_value(t), ref.loot, estimate_tolerance * ref.loot) << key;
      if (term.column == 1) {
        EXPECT_EQ(term.pvalue, -1.0);
      } else if (term.order == 1) {
        EXPECT_EQ(term.pvalue, 0.01 * std::stoi(key.substr(1))) << key;
      } else {
        const double p = reference().product.at(product_family + " " + key);
        EXPECT_NEAR(term.pvalue, p, 1e-6 * p) << key;
      }
    }
    const auto lines = lines_of(files->summary());
    const auto selected = static_cast<int32_t>(run.membership.size());
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(7 + selected - 1));
    EXPECT_EQ(lines[6], " ");
    double previous_p = -1.0;
    for (int32_t r = 2; r <= selected; ++r) {
      const int32_t t = run.permutation_interaction(r);
      const interaction_term_type& term = run.membership(t);
      EXPECT_GE(term.pvalue, previous_p);
      previous_p = term.pvalue;
      EXPECT_EQ(lines[static_cast<std::size_t>(5 + r)], interaction_row(term, run.loot_value(t), run.full_estimate(t), false));
    }
  }
};

TEST_F(LassoInteraction, LinearTermsMatchR) {
  rng_draws::WichmannHill stream(cfg.seed1, cfg.seed2, cfg.seed3);
  set_up_reference(1);
  run_lasso_interaction_analysis(stream, run, cfg.desired_predictors(3));
  ASSERT_EQ(sd.run_status.stop_program, 0);
  EXPECT_EQ(sd.run_status.finished_program, 1);
  EXPECT_EQ(sd.run_status.cite_lasso_papers, 1);
  EXPECT_EQ(cfg.parameters, 11);
  EXPECT_EQ(cfg.interaction_levels, 2);
  expect_reference("linear", "linear", 1e-9);
  expect_optimal(1e-4);
  const auto lines = lines_of(files->summary());
  ASSERT_GE(lines.size(), 7u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[2], "      ORDINARY REGRESSION: BEST LASSO INTERACTION PREDICTORS");
  EXPECT_EQ(lines[4], "       MEMBERS    LEAVE-ONE-OUT     EFFECT      INTERACTION");
  EXPECT_EQ(lines[5], "       P-VALUE        INDEX        ESTIMATE       MEMBERS  ");
  // The product row: its members in working-set order, the first at 16 characters.
  EXPECT_NE(files->summary().find("      V2                V1\n"), std::string::npos);
  EXPECT_EQ(files->output(), "");
}

// The trait in units of 1E-10 or 1E+10 chooses the same terms, with estimates in its units.
TEST_F(LassoInteraction, LinearTermsInAnyUnitsOfTheTrait) {
  for (const double units : {1e-10, 1e10}) {
    SCOPED_TRACE(units);
    TearDown();
    SetUp();
    rng_draws::WichmannHill stream(cfg.seed1, cfg.seed2, cfg.seed3);
    set_up_reference(1, units);
    run_lasso_interaction_analysis(stream, run, cfg.desired_predictors(3));
    ASSERT_EQ(sd.run_status.stop_program, 0);
    expect_reference("linear", "linear", 1e-9, units);
    EXPECT_EQ(files->output(), "");
  }
}

TEST_F(LassoInteraction, LogisticTermsMatchR) {
  // At the default threshold every product keeps its score-test p-value; with the threshold at 1
  // every one is replaced by the likelihood-ratio p-value.
  for (const auto& [threshold, family] : {std::pair{1e-3, "score"}, std::pair{1.0, "lrt"}}) {
    rng_draws::WichmannHill stream(cfg.seed1, cfg.seed2, cfg.seed3);
    SCOPED_TRACE(family);
    files.reset();
    files = std::make_unique<testing_support::RunFiles>("lasso_interaction");
    set_up_reference(2);
    cfg.score_to_lrt_threshold = threshold;
    run_lasso_interaction_analysis(stream, run, cfg.desired_predictors(3));
    ASSERT_EQ(sd.run_status.stop_program, 0);
    EXPECT_EQ(sd.run_status.finished_program, 1);
    expect_reference("logistic", family, 1e-4);
    expect_optimal(1e-4);
    EXPECT_NE(files->summary().find("      LOGISTIC REGRESSION: BEST LASSO INTERACTION PREDICTORS"), std::string::npos);
  }
}

TEST_F(LassoInteraction, ThreePredictorModelTakesEveryCandidate) {
  rng_draws::WichmannHill stream(cfg.seed1, cfg.seed2, cfg.seed3);
  // Two working predictors: the grand mean, two main effects and their product. The levels are
  // lowered to 2 and the target is all four candidates. V3's marginal test failed: its row
  // leaves the p-value and estimate cells blank but shows its leave-one-out value.
  const Reference& r = reference();
  lasso_interaction_fixture::set_up(run, r.values, r.y_linear, {1, 3}, 1);
  run.marginal_pvalue(4) = 2.0;
  cfg.interaction_levels = 5;
  cfg.desired_predictors(3) = 10;
  run_lasso_interaction_analysis(stream, run, cfg.desired_predictors(3));
  ASSERT_EQ(sd.run_status.stop_program, 0);
  EXPECT_EQ(cfg.interaction_levels, 2);
  EXPECT_EQ(cfg.parameters, 4);
  ASSERT_EQ(run.membership.size(), 4);
  const std::vector<std::string> keys{"1", "V1", "V3", "V1:V3"};
  for (int32_t t = 1; t <= 4; ++t) {
    EXPECT_EQ(run.membership(t).column, t);
    EXPECT_EQ(term_key(run.membership(t)), keys[static_cast<std::size_t>(t - 1)]);
  }
  const auto lines = lines_of(files->summary());
  ASSERT_EQ(lines.size(), 10u);
  // Rows ascend by member p: V1 (0.01), the product (0.03437 from R's lm), then V3 (2.0).
  EXPECT_EQ(lines[7].substr(0, 16), "         0.01000");
  EXPECT_EQ(lines[8].substr(0, 16), "         0.03437");
  const std::string v3 = lines[9];
  EXPECT_EQ(v3.substr(0, 16), "              - ");
  EXPECT_EQ(v3.substr(31, 11), std::string(blank_cell));
  EXPECT_EQ(v3.substr(18, 11), std::string(value_cell(run.loot_value(3)).view()));
  EXPECT_EQ(v3.substr(48), "V3");
}

TEST_F(LassoInteraction, TiedTermsMissTheTargetWithAWarning) {
  // A 2^3 factorial: the six main effects and products are orthogonal and have equal effects,
  // so they enter the lasso together and no tuning constant gives the four terms asked for. The
  // search falls back to the grand mean alone and the table has no row.
  std::vector<std::vector<double>> values;
  std::vector<double> y;
  for (int32_t i = 0; i < 8; ++i) {
    const double a = i & 1 ? 1.0 : -1.0, b = i & 2 ? 1.0 : -1.0, c = i & 4 ? 1.0 : -1.0;
    values.push_back({a, b, c});
    y.push_back(3.0 + a + b + c + a * b + a * c + b * c);
  }
  lasso_interaction_fixture::set_up(run, values, y, {1, 2, 3}, 1);
  cfg.interaction_levels = 2;
  cfg.desired_predictors(3) = 3;
  rng_draws::WichmannHill stream(cfg.seed1, cfg.seed2, cfg.seed3);
  run_lasso_interaction_analysis(stream, run, cfg.desired_predictors(3));
  ASSERT_EQ(sd.run_status.stop_program, 0);
  EXPECT_EQ(sd.run_status.finished_program, 1);
  EXPECT_EQ(run.membership.size(), 1);
  EXPECT_EQ(files->output(),
            "\n *** WARNING *** LASSO INTERACTION ANALYSIS FOR TRAIT TRAIT\n"
            " COULD NOT FIND A CONSISTENT MODEL WITH THE DESIRED NUMBER OF PREDICTORS: 3\n"
            " INSTEAD WE REPORT THE LARGEST MODEL WITH FEWER PREDICTORS.\n"
            " THIS MODEL HAS 1 PREDICTORS.\n"
            " THE NEXT LARGER MODEL FOUND HAD 7 PREDICTORS.\n");
  EXPECT_EQ(lines_of(files->summary()).size(), 7u);
}

TEST_F(LassoInteraction, TooManyCandidateTermsStop) {
  rng_draws::WichmannHill stream(cfg.seed1, cfg.seed2, cfg.seed3);
  // 33 working predictors with every level: 2^33 candidates.
  std::vector<std::vector<double>> values(3, std::vector<double>(33));
  for (int32_t i = 0; i < 3; ++i)
    for (int32_t v = 0; v < 33; ++v) values[static_cast<std::size_t>(i)][static_cast<std::size_t>(v)] = (i + v) % 3 - 1.0;
  std::vector<int32_t> order;
  for (int32_t v = 1; v <= 33; ++v) order.push_back(v);
  lasso_interaction_fixture::set_up(run, values, {1.0, 2.0, 4.0}, order, 1);
  cfg.interaction_levels = 40;
  cfg.parameters = 17;
  run_lasso_interaction_analysis(stream, run, cfg.desired_predictors(3));
  EXPECT_EQ(sd.run_status.stop_program, 1);
  EXPECT_EQ(sd.run_status.finished_program, 0);
  EXPECT_EQ(cfg.interaction_levels, 33);
  EXPECT_EQ(cfg.parameters, 17);
  EXPECT_EQ(files->output(), "\n *** ERROR *** TOO MANY INTERACTION LEVELS FOR TRAIT TRAIT\n PARLIX TERMINATED!\n");
  EXPECT_EQ(files->summary(), "");
}

TEST(LassoInteractionRow, CellsAndNames) {
  auto term = [](double pvalue, std::vector<std::string> names) {
    interaction_term_type t;
    t.order = static_cast<int32_t>(names.size());
    t.pvalue = pvalue;
    t.member_name.allocate(t.order);
    for (int32_t i = 1; i <= t.order; ++i) t.member_name(i) = names[static_cast<std::size_t>(i - 1)];
    return t;
  };
  const std::string blank(blank_cell);
  const struct {
    interaction_term_type term;
    double loot, estimate;
    bool full;
    std::string row;
  } cases[] = {
      {term(0.01, {"RS12"}), 0.002, -0.5, false, "         0.01000      0.00200     -0.50000      RS12"},
      {term(3e-7, {"RS12", "SEX", "AGE"}), 1e-5, 2.0, false,
       "     0.30000E-06  0.10000E-04      2.00000      RS12              SEX               AGE"},
      // Full fit failed: both right-hand cells blank.
      {term(0.01, {"RS12"}), 0.002, -0.5, true, "         0.01000  " + blank + "  " + blank + "      RS12"},
      // A failed likelihood-ratio fit (-1) and an untested main effect (2.0): p and estimate blank.
      {term(-1.0, {"A", "B"}), 0.3, 1.5, false, "     " + blank + "      0.30000  " + blank + "      A                 B"},
      {term(2.0, {"A"}), 0.3, 1.5, false, "     " + blank + "      0.30000  " + blank + "      A"},
      // A leave-one-out value of 1 is blank; a negative one blanks the estimate too.
      {term(0.5, {"A"}), 1.0, 1.5, false, "         0.50000  " + blank + "      1.50000      A"},
      {term(0.5, {"A"}), -1.0, 1.5, false, "         0.50000  " + blank + "  " + blank + "      A"},
  };
  for (const auto& c : cases) EXPECT_EQ(interaction_row(c.term, c.loot, c.estimate, c.full), c.row) << c.row;
}

}  // namespace

namespace {

TEST_F(LassoInteraction, PerfectProductFit) {
  // The trait is exactly 3 + a b on a 2^2 factorial repeated twice: the product alone enters,
  // and its member test is a perfect fit (residual sum of squares 0): p-value 0, since the trait
  // varies.
  std::vector<std::vector<double>> values;
  std::vector<double> y;
  for (int32_t i = 0; i < 8; ++i) {
    const double a = i & 1 ? 1.0 : -1.0, b = i & 2 ? 1.0 : -1.0;
    values.push_back({a, b});
    y.push_back(3.0 + a * b);
  }
  lasso_interaction_fixture::set_up(run, values, y, {1, 2}, 1);
  cfg.interaction_levels = 2;
  cfg.desired_predictors(3) = 1;
  rng_draws::WichmannHill stream(cfg.seed1, cfg.seed2, cfg.seed3);
  run_lasso_interaction_analysis(stream, run, cfg.desired_predictors(3));
  ASSERT_EQ(sd.run_status.stop_program, 0);
  ASSERT_EQ(run.membership.size(), 2);
  EXPECT_EQ(term_key(run.membership(2)), "V1:V2");
  EXPECT_EQ(run.membership(2).pvalue, 0.0);
  // A p-value of 0 is not shown, nor then the estimate.
  EXPECT_EQ(lines_of(files->summary()).back(), "     " + std::string(blank_cell) + "  " +
                                                  std::string(value_cell(run.loot_value(2)).view()) + "  " +
                                                  std::string(blank_cell) + "      V1                V2");
}

}  // namespace
