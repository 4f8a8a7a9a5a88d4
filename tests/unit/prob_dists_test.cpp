#include "probability/prob_dists.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <future>
#include <limits>
#include <map>
#include <numbers>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace parlix;
using namespace parlix::prob_dists;

namespace {

// How a computed value is compared with its reference.
enum class Check { absolute, relative, scaled };  // scaled: absolute below 1, relative above

struct Entry {
  int arity;
  Check check;
  double tolerance;
  std::function<double(const std::vector<double>&)> eval;
};

int32_t I(double v) { return static_cast<int32_t>(v); }

// Every function of the module with its argument count and the tolerance its algorithm allows.
const std::map<std::string, Entry>& functions() {
  using V = const std::vector<double>&;
  static const std::map<std::string, Entry> table = {
      {"gamlog", {1, Check::absolute, 1e-12, [](V a) { return gamlog(a[0]); }}},
      {"digam", {1, Check::absolute, 1e-12, [](V a) { return digam(a[0]); }}},
      {"trigam", {1, Check::absolute, 1e-12, [](V a) { return trigam(a[0]); }}},
      {"log_combinations", {2, Check::absolute, 1e-12, [](V a) { return log_combinations(a[0], a[1]); }}},
      {"normal", {1, Check::absolute, 1e-9, [](V a) { return normal(a[0]); }}},
      {"normal_dist", {3, Check::absolute, 1e-9, [](V a) { return normal_dist(a[0], a[1], a[2]); }}},
      {"lognormal", {3, Check::absolute, 1e-9, [](V a) { return lognormal(a[0], a[1], a[2]); }}},
      {"inverse_gaussian", {3, Check::absolute, 5e-9, [](V a) { return inverse_gaussian(a[0], a[1], a[2]); }}},
      {"logistic", {3, Check::absolute, 1e-12, [](V a) { return logistic(a[0], a[1], a[2]); }}},
      {"exponential", {2, Check::absolute, 1e-12, [](V a) { return exponential(a[0], a[1]); }}},
      {"gamma", {2, Check::absolute, 1e-9, [](V a) { return gamma(a[0], a[1]); }}},
      {"gamma_dist", {3, Check::absolute, 1e-9, [](V a) { return gamma_dist(a[0], a[1], a[2]); }}},
      {"chisquare", {2, Check::absolute, 1e-9, [](V a) { return chisquare(a[0], I(a[1])); }}},
      {"gamma_tail", {2, Check::relative, 2e-8, [](V a) { return gamma_tail(a[0], a[1]); }}},
      {"chisquare_tail", {2, Check::relative, 2e-8, [](V a) { return chisquare_tail(a[0], I(a[1])); }}},
      {"beta", {3, Check::absolute, 1e-9, [](V a) { return beta(a[0], a[1], a[2]); }}},
      {"fdist", {3, Check::absolute, 1e-9, [](V a) { return fdist(a[0], a[1], a[2]); }}},
      {"fdist_tail", {3, Check::absolute, 1e-9, [](V a) { return fdist_tail(a[0], a[1], a[2]); }}},
      {"tdist", {2, Check::absolute, 1e-9, [](V a) { return tdist(a[0], a[1]); }}},
      {"poisson", {2, Check::absolute, 1e-9, [](V a) { return poisson(a[0], I(a[1])); }}},
      {"negative_binomial", {3, Check::absolute, 1e-9, [](V a) { return negative_binomial(a[0], a[1], I(a[2])); }}},
      {"binomial_dist", {3, Check::absolute, 1e-9, [](V a) { return binomial_dist(a[0], I(a[1]), I(a[2])); }}},
      {"log_normal_density",
       {3, Check::scaled, 1e-12, [](V a) { return log_normal_density(a[0], a[1], a[2]); }}},
      {"log_lognormal_density",
       {3, Check::scaled, 1e-12, [](V a) { return log_lognormal_density(a[0], a[1], a[2]); }}},
      {"log_logistic_density",
       {3, Check::scaled, 1e-12, [](V a) { return log_logistic_density(a[0], a[1], a[2]); }}},
      {"log_inverse_gaussian_density",
       {3, Check::scaled, 1e-12, [](V a) { return log_inverse_gaussian_density(a[0], a[1], a[2]); }}},
      {"log_gamma_density", {3, Check::scaled, 1e-12, [](V a) { return log_gamma_density(a[0], a[1], a[2]); }}},
      {"log_chisquare_density",
       {2, Check::scaled, 1e-12, [](V a) { return log_chisquare_density(a[0], I(a[1])); }}},
      {"log_t_density", {2, Check::scaled, 1e-12, [](V a) { return log_t_density(a[0], a[1]); }}},
      {"log_f_density", {3, Check::scaled, 1e-12, [](V a) { return log_f_density(a[0], a[1], a[2]); }}},
      {"log_beta_density", {3, Check::scaled, 1e-12, [](V a) { return log_beta_density(a[0], a[1], a[2]); }}},
      {"log_exponential_density",
       {2, Check::scaled, 1e-12, [](V a) { return log_exponential_density(a[0], a[1]); }}},
      {"log_poisson_density", {2, Check::scaled, 1e-12, [](V a) { return log_poisson_density(a[0], I(a[1])); }}},
      {"log_negative_binomial_density",
       {4, Check::scaled, 1e-12, [](V a) { return log_negative_binomial_density(a[0], a[1], a[2], I(a[3])); }}},
      {"log_binomial_density",
       {4, Check::scaled, 1e-12, [](V a) { return log_binomial_density(a[0], a[1], I(a[2]), I(a[3])); }}},
      {"inverse_standard_normal", {1, Check::scaled, 1e-8, [](V a) { return inverse_standard_normal(a[0]); }}},
      {"probit", {1, Check::scaled, 1e-8, [](V a) { return probit(a[0]); }}},
      {"inverse_chisquare", {2, Check::scaled, 1e-8, [](V a) { return inverse_chisquare(a[0], I(a[1])); }}},
  };
  return table;
}

struct Row {
  std::string name;
  std::vector<double> args;
  double expected;
  int line;
};

std::vector<Row> read_reference(const std::string& file) {
  std::vector<Row> rows;
  std::ifstream in(std::string(PARLIX_TEST_DATA) + "/prob_dists/" + file);
  EXPECT_TRUE(in.good()) << file;
  std::string text;
  int line = 0;
  while (std::getline(in, text)) {
    ++line;
    if (text.empty() || text[0] == '#') continue;
    std::istringstream fields(text);
    Row row{{}, {}, 0.0, line};
    std::getline(fields, row.name, '\t');
    std::string field;
    while (std::getline(fields, field, '\t')) row.args.push_back(std::stod(field));
    row.expected = row.args.back();
    row.args.pop_back();
    rows.push_back(row);
  }
  return rows;
}

// Compares every row of a reference file; returns the names of the functions it covered.
std::set<std::string> check_reference(const std::string& file) {
  std::set<std::string> covered;
  for (const Row& row : read_reference(file)) {
    const auto it = functions().find(row.name);
    if (it == functions().end()) {
      ADD_FAILURE() << file << ":" << row.line << ": unknown function " << row.name;
      continue;
    }
    const Entry& entry = it->second;
    if (static_cast<int>(row.args.size()) != entry.arity) {
      ADD_FAILURE() << file << ":" << row.line << ": " << row.args.size() << " arguments for " << row.name;
      continue;
    }
    covered.insert(row.name);
    const double got = entry.eval(row.args);
    double allowed = entry.tolerance;
    if (entry.check == Check::relative) allowed *= std::fabs(row.expected);
    if (entry.check == Check::scaled) allowed *= std::max(1.0, std::fabs(row.expected));
    std::ostringstream call;
    call.precision(17);
    call << row.name << "(";
    for (std::size_t i = 0; i < row.args.size(); ++i) call << (i ? ", " : "") << row.args[i];
    call << ")";
    EXPECT_NEAR(got, row.expected, allowed) << file << ":" << row.line << ": " << call.str();
  }
  return covered;
}

// Runs f on its own thread and returns its value if it came back within the limit. A call that
// hangs is left running on its detached thread (it owns everything it uses); the test fails and
// the process ends with it.
std::optional<double> within_time_limit(std::function<double()> f) {
  std::packaged_task<double()> task(std::move(f));
  std::future<double> result = task.get_future();
  std::thread(std::move(task)).detach();
  if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return std::nullopt;
  return result.get();
}

}  // namespace

TEST(ProbDistsReference, EveryFunctionMatchesScipyAndR) {
  std::set<std::string> covered = check_reference("scipy_reference.tsv");
  const std::set<std::string> from_r = check_reference("r_reference.tsv");
  covered.insert(from_r.begin(), from_r.end());
  for (const auto& [name, entry] : functions()) EXPECT_TRUE(covered.count(name)) << name << " has no reference rows";
}

// I_x(a, b) over a grid of extreme arguments (a and b from 0.5 to 1e6, values from 1e-300 to
// 1 - 1e-8), against the term-by-term series summed to the end and against scipy. Where the
// series would be long, beta evaluates a continued fraction instead; it must give the series'
// values. scipy itself is off by up to 2e-9 at a or b = 1e6, hence its wider tolerance.
TEST(ProbDistsReference, IncompleteBetaMatchesTheFullSeriesAndScipyOverExtremeArguments) {
  std::ifstream in(std::string(PARLIX_TEST_DATA) + "/prob_dists/beta_grid.tsv");
  ASSERT_TRUE(in.good());
  std::string text;
  int rows = 0;
  while (std::getline(in, text)) {
    if (text.empty() || text[0] == '#') continue;
    std::istringstream fields(text);
    double a, b, x, series, scipy;
    ASSERT_TRUE(fields >> a >> b >> x >> series >> scipy) << text;
    const double got = beta(a, b, x);
    EXPECT_NEAR(got, series, 1e-9 * series) << "beta(" << a << ", " << b << ", " << x << ") against the series";
    EXPECT_NEAR(got, scipy, 5e-9 * scipy) << "beta(" << a << ", " << b << ", " << x << ") against scipy";
    ++rows;
  }
  EXPECT_GT(rows, 0);
}

// Each of gamlog, digam and trigam keeps its own coefficient table: with gamlog called first,
// the first calls of digam and trigam must still fill theirs (each test runs in its own process).
TEST(ProbDistsSpecial, KnownValuesWithDigamAndTrigamFirstCalledAfterGamlog) {
  EXPECT_NEAR(gamlog(1.0), 0.0, 1e-13);
  EXPECT_NEAR(gamlog(2.0), 0.0, 1e-13);
  EXPECT_NEAR(gamlog(0.5), 0.5723649429247, 1e-13);
  EXPECT_NEAR(gamlog(5.0), 3.17805383034, 1e-11);
  EXPECT_NEAR(digam(1.0), -0.5772156649015, 1e-13);
  EXPECT_NEAR(trigam(1.0), 1.6449340668482, 1e-13);
  EXPECT_NEAR(log_combinations(5.0, 2.0), std::log(10.0), 1e-13);
}

TEST(ProbDistsSpecial, PascalRowsOverwriteTheWholeTable) {
  struct Case {
    int32_t n, m;
    std::vector<double> row;
  };
  const Case cases[] = {{3, 5, {1, 5, 10, 10}}, {4, 2, {1, 2, 1, 0, 0}}, {3, 0, {1, 0, 0, 0}}, {0, 7, {1}}};
  for (const Case& c : cases) {
    FArray<double, 1> table(Bounds(0, c.n));
    table.fill(-7.0);
    pascal(c.n, c.m, table);
    for (int32_t j = 0; j <= c.n; ++j) EXPECT_EQ(table(j), c.row[j]) << "pascal(" << c.n << ", " << c.m << ") at " << j;
  }
}

// The clamp of gamma, the unclamped converged series, and the unclamped tail.
TEST(ProbDistsContinuous, IncompleteGammaClampAndTail) {
  EXPECT_EQ(gamma(1.0, 100.0), 0.9999999999);
  // The series stops after its first term here and returns it below the clamp.
  EXPECT_DOUBLE_EQ(gamma(5.0, 0.01), std::exp(5.0 * std::log(0.01) - 0.01 - gamlog(6.0)));
  EXPECT_NEAR(gamma(5.0, 0.01), 8.25e-13, 1e-15);
  EXPECT_NEAR(gamma_tail(1.0, 100.0), std::exp(-100.0), 1e-8 * std::exp(-100.0));
  EXPECT_EQ(normal(-40.0), 0.5 - 0.5 * 0.9999999999);
  EXPECT_EQ(normal(40.0), 0.5 * 0.9999999999 + 0.5);
  EXPECT_EQ(normal(0.0), 0.5);
  EXPECT_NEAR(normal(1.959963985), 0.975, 1e-9);
  EXPECT_NEAR(chisquare_tail(3.841458821, 1), 0.05, 1e-9);
  EXPECT_EQ(gamma(2.0, 0.0), 0.0);
  EXPECT_EQ(gamma(0.0, 2.0), 0.0);
  EXPECT_EQ(gamma_tail(2.0, 0.0), 1.0);
  EXPECT_EQ(gamma_tail(0.0, 2.0), 1.0);
}

// The saddlepoint tail of a weighted sum of chi-squares: with k equal weights c it is the tail of
// c times a chi-square of k degrees of freedom, to within 4% down to 1e-12 (the approximation's
// error; the unequal weights of the kernel test are checked against numerical inversion in
// family_scan_group_test); at the mean it takes its limit, below zero it is 1.
TEST(ProbDistsContinuous, WeightedChisquareTailOfEqualWeights) {
  for (const int k : {2, 5, 12}) {
    const std::vector<double> weights(static_cast<std::size_t>(k), 3.0);
    for (const double x : {0.5, 0.9, 1.1, 2.0, 4.0, 8.0, 16.0}) {
      const double q = x * k * 3.0;
      const double exact = gamma_tail(0.5 * k, 0.5 * q / 3.0);
      SCOPED_TRACE(std::to_string(k) + " " + std::to_string(x));
      if (exact < 1e-12) continue;
      EXPECT_NEAR(weighted_chisquare_tail(weights, q), exact, 0.04 * exact);
    }
    // At the mean: 1/2 - skewness / (6 sqrt(2 pi)), the skewness sqrt(8/k).
    EXPECT_NEAR(weighted_chisquare_tail(weights, 3.0 * k), 0.5 - std::sqrt(8.0 / k) / (6.0 * std::sqrt(2.0 * std::numbers::pi)),
                1e-12);
    EXPECT_EQ(weighted_chisquare_tail(weights, 0.0), 1.0);
  }
  // Weights of 0 take no part; none positive leaves nothing to exceed.
  EXPECT_NEAR(weighted_chisquare_tail(std::vector<double>{0.0, 2.0, 2.0}, 20.0), gamma_tail(1.0, 5.0), 0.02 * gamma_tail(1.0, 5.0));
  EXPECT_EQ(weighted_chisquare_tail(std::vector<double>{0.0}, 1.0), 1.0);
}

TEST(ProbDistsContinuous, Conventions) {
  EXPECT_EQ(chisquare_tail(0.0, 0), 1.0);
  EXPECT_EQ(chisquare_tail(1e-10, 0), 1.0);
  EXPECT_EQ(chisquare_tail(2e-10, 0), 0.0);
  EXPECT_EQ(chisquare_tail(5.0, 0), 0.0);
  EXPECT_EQ(chisquare(0.0, 0), 1.0);
  EXPECT_EQ(chisquare(3.0, 0), 1.0);
  EXPECT_EQ(chisquare(-1.0, 0), 0.0);
  for (const auto& [m, n] : {std::pair{1.0, 1.0}, {3.0, 7.0}, {30.0, 5.0}}) EXPECT_EQ(fdist_tail(m, n, 0.0), 1.0);
  for (const double df : {1.0, 4.7, 30.0}) {
    EXPECT_EQ(tdist(df, 0.0), 0.5);
    for (const double t : {0.4, 2.1, 7.0}) EXPECT_NEAR(tdist(df, -t), 1.0 - tdist(df, t), 1e-15);
  }
  for (const double x : {0.01, 0.3, 0.77}) EXPECT_NEAR(beta(1.0, 1.0, x), x, 1e-11);
  for (const double a : {0.5, 2.5, 13.0, 2499.0}) EXPECT_NEAR(beta(a, a, 0.5), 0.5, 1e-11);
  EXPECT_EQ(beta(2.0, 3.0, 0.0), 0.0);
  EXPECT_EQ(beta(2.0, 3.0, 1.0), 1.0);
  // The truncated value of 2 pi is the one the densities use.
  EXPECT_EQ(log_normal_density(0.0, 1.0, 0.0), -0.5 * std::log(6.28318530717958));
}

TEST(ProbDistsContinuous, QuantileSignsAndFixedReturns) {
  EXPECT_EQ(inverse_standard_normal(0.5), 0.0);
  EXPECT_NEAR(inverse_standard_normal(0.025), 1.959963985, 1e-8);
  EXPECT_NEAR(probit(0.025), -1.959963985, 1e-8);
  EXPECT_NEAR(inverse_chisquare(0.95, 1), 3.8415, 1e-4);
  EXPECT_EQ(inverse_standard_normal(0.0), 1e10);
  EXPECT_EQ(inverse_standard_normal(-0.5), 1e10);
  EXPECT_EQ(inverse_standard_normal(1.0), -1e10);
  EXPECT_EQ(inverse_standard_normal(1.5), -1e10);
  const double huge = std::numeric_limits<double>::max();
  EXPECT_EQ(probit(0.0), -huge);
  EXPECT_EQ(probit(-1.0), -huge);
  EXPECT_EQ(probit(1.0), huge);
  EXPECT_EQ(probit(0.5), 0.0);
}

// normal never leaves [5e-11, 1 - 5e-11], so probit's bracket could double forever for p
// beyond; and normal jumps by about 4e-10 at |z| = sqrt(3), where a bisection for a p inside
// the jump could never meet its 1e-10 test. Both searches must end.
TEST(ProbDistsFaults, ProbitEndsForUnreachableProbabilities) {
  const double huge = std::numeric_limits<double>::max();
  struct Case {
    double p, expected, tolerance;
  };
  const Case cases[] = {{1e-300, -huge, 0.0},    {1e-11, -huge, 0.0},       {5e-11, -huge, 0.0},
                        {1.0 - 1e-11, huge, 0.0}, {1.0 - 4e-11, huge, 0.0}, {0.95836774187746, std::sqrt(3.0), 1e-12},
                        {0.0416322581224, -std::sqrt(3.0), 1e-12}};
  for (const Case& c : cases) {
    const double p = c.p;
    const std::optional<double> z = within_time_limit([p] { return probit(p); });
    ASSERT_TRUE(z.has_value()) << "probit(" << p << ") did not return";
    EXPECT_NEAR(*z, c.expected, c.tolerance) << "probit(" << p << ")";
  }
}

// Above the clamp of gamma (0.9999999999) chisquare cannot reach p: the Newton steps grow until
// one is infinite, and halving it never helps. The search returns its last accepted x instead.
TEST(ProbDistsFaults, InverseChisquareEndsAboveTheClampAndReachesSmallQuantiles) {
  for (const int32_t df : {1, 3, 30, 1000}) {
    for (const double p : {0.99999999995, 1.0 - 1e-12, 1.0}) {
      const std::optional<double> x = within_time_limit([p, df] { return inverse_chisquare(p, df); });
      ASSERT_TRUE(x.has_value()) << "inverse_chisquare(" << p << ", " << df << ") did not return";
      EXPECT_TRUE(std::isfinite(*x) && *x > df) << *x;
      EXPECT_EQ(chisquare(*x, df), 0.9999999999);
    }
  }
  // Each step may cut x by a tenth only, so this search needs about 250 steps.
  EXPECT_NEAR(inverse_chisquare(1e-6, 1), 1.5707963267948966e-12, 1e-17);
}

TEST(ProbDistsDiscrete, EdgeValues) {
  EXPECT_EQ(poisson(3.5, -1), 0.0);
  EXPECT_NEAR(poisson(2.0, 0), std::exp(-2.0), 1e-9);
  EXPECT_NEAR(binomial_dist(0.5, 2, 0), 0.25, 1e-9);
  for (const auto& [p, n] : {std::pair{0.3, 4}, {0.5, 2}, {0.9, 12}})
    EXPECT_NEAR(binomial_dist(p, n, n - 1), 1.0 - std::pow(p, n), 1e-9) << p << " " << n;
  for (const auto& [p, r] : {std::pair{0.3, 2.0}, {0.7, 4.5}}) EXPECT_NEAR(negative_binomial(p, r, 0), std::pow(p, r), 1e-9);
  for (const auto& [p, n] : {std::pair{0.3, 4}, {0.8, 17}})
    EXPECT_NEAR(log_binomial_density(p, 1.0 - p, n, 0), n * std::log(1.0 - p), 1e-12);
}

TEST(ProbDistsDiscrete, BinomialDensityFillsTheLowerTriangleOnly) {
  FArray<double, 2> table(Bounds(0, 3), Bounds(0, 3));
  table.fill(-1.0);
  binomial_density(table, 0.3, 2);
  const double expected[3][3] = {{1.0, -1.0, -1.0}, {0.7, 0.3, -1.0}, {0.49, 0.42, 0.09}};
  for (int i = 0; i <= 2; ++i)
    for (int j = 0; j <= 2; ++j) EXPECT_NEAR(table(i, j), expected[i][j], 1e-15) << i << "," << j;
  for (int j = 0; j <= 3; ++j) EXPECT_EQ(table(3, j), -1.0);
  for (int i = 0; i <= 2; ++i) EXPECT_EQ(table(i, 3), -1.0);
}
