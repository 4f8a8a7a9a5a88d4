#include "probability/rng_draws.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "probability/prob_dists.h"
#include "probability/wichmann_hill_lanes.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::rng_draws;

namespace {

struct Seeds {
  int32_t s1, s2, s3;
  bool operator==(const Seeds&) const = default;
};

Seeds seeds_of(const WichmannHill& stream) {
  const std::array<int32_t, 3> s = stream.seeds();
  return {s[0], s[1], s[2]};
}

std::ostream& operator<<(std::ostream& out, const Seeds& s) {
  return out << s.s1 << " " << s.s2 << " " << s.s3;
}

// The next n uniforms from the given seeds.
std::vector<double> uniforms_from(const Seeds& start, int n) {
  WichmannHill stream(start.s1, start.s2, start.s3);
  std::vector<double> u(n);
  for (double& x : u) x = random_uniform(stream);
  return u;
}

// How many plain draws lead from one seed state to the other (-1 if none within a bound).
int draws_between(const Seeds& from, const Seeds& to) {
  WichmannHill stream(from.s1, from.s2, from.s3);
  int k = 0;
  while (seeds_of(stream) != to && k <= 100000) {
    random_uniform(stream);
    ++k;
  }
  return k > 100000 ? -1 : k;
}

// A negative binomial deviate whose parameters are valid.
int32_t negative_binomial(WichmannHill& stream, double p, double r) {
  int32_t error = -1;
  const int32_t k = negative_binomial_deviate(stream, p, r, error);
  EXPECT_EQ(error, 0);
  return k;
}

// Runs check() with each path of the vector lanes that this build holds and this processor runs
// made the active one (the widest is active again afterwards), so that every path's draws are
// held to the draw-by-draw stream.
template <class Check>
void on_every_lane_path(Check check) {
  const std::vector<lanes::LanePath> paths = lanes::runnable_paths();
  ASSERT_FALSE(paths.empty());
  for (const lanes::LanePath path : paths) {
    SCOPED_TRACE(std::string("lanes on ") + lanes::path_name(path));
    ASSERT_TRUE(lanes::use_path(path));
    ASSERT_EQ(lanes::active_path(), path);
    check();
  }
  lanes::use_path(paths.back());
}

// Each test draws from a stream of its own, which set_seeds replaces by a new one on the seeds.
class RngDraws : public ::testing::Test {
 protected:
  Seeds current_seeds() const { return seeds_of(stream); }
  void set_seeds(const Seeds& s) { stream = WichmannHill(s.s1, s.s2, s.s3); }
  WichmannHill stream{12345, 23456, 7890};
};

}  // namespace

// ---- Uniform stream ----

TEST_F(RngDraws, UniformStreamEqualsRWichmannHillBitForBit) {
  const Seeds triples[] = {{1, 2, 3}, {12345, 23456, 30000}, {30268, 30306, 30322}, {177, 176, 178}, {4711, 1, 29999}};
  for (const Seeds& start : triples) {
    std::ostringstream name;
    name << PARLIX_TEST_DATA << "/rng_draws/wichmann_hill_" << start.s1 << "_" << start.s2 << "_" << start.s3 << ".txt";
    std::ifstream in(name.str());
    ASSERT_TRUE(in.good()) << name.str();
    set_seeds(start);
    std::string line;
    std::vector<double> reference;
    while (std::getline(in, line) && line.rfind("seeds", 0) != 0) {
      reference.push_back(std::stod(line));
      ASSERT_EQ(random_uniform(stream), reference.back()) << "draw " << reference.size() << " from " << start;
    }
    EXPECT_EQ(reference.size(), 1000u);
    std::istringstream after(line.substr(5));
    Seeds expected{};
    after >> expected.s1 >> expected.s2 >> expected.s3;
    EXPECT_EQ(current_seeds(), expected) << "from " << start;
    // The same draws as one run of values.
    set_seeds(start);
    std::vector<double> run(reference.size());
    stream.uniform(std::span<double>(run));
    EXPECT_EQ(run, reference) << "from " << start;
    EXPECT_EQ(current_seeds(), expected) << "from " << start;
  }
}

// Runs of draws (computed many at a time, on every path of the lanes) and skipped draws against
// the same stream drawn one value at a time: every value bit for bit and the seeds after every call, across run lengths
// around the lane blocks, skips, and normal deviates whose spare is held across the runs. The
// run of three million draws passes every value of each seed (each multiplier generates its
// whole group), so every quotient the lanes form is checked. Seeds at their moduli lie outside
// the generators (up to the first draw) and are drawn one at a time.
TEST_F(RngDraws, RunsAndSkipsFollowTheDrawByDrawStream) {
  on_every_lane_path([] {
    const Seeds starts[] = {{1, 2, 3}, {30268, 30306, 30322}, {17, 29999, 12000}, {40000, 50000, 60000}};
    constexpr int64_t lengths[] = {4097, 1, 31, 32, 33, 64, 100, 0, 3000000};
    constexpr int64_t skips[] = {0, 1, 33, 999, 50000};
    for (const Seeds& start : starts) {
      WichmannHill batched(start.s1, start.s2, start.s3);
      WichmannHill reference(start.s1, start.s2, start.s3);
      std::vector<double> values;
      for (std::size_t call = 0; call < std::size(lengths); ++call) {
        values.assign(static_cast<std::size_t>(lengths[call]), -1.0);
        batched.uniform(std::span<double>(values));
        for (std::size_t k = 0; k < values.size(); ++k)
          ASSERT_EQ(std::bit_cast<uint64_t>(values[k]), std::bit_cast<uint64_t>(reference.uniform()))
              << "draw " << k << " of run " << call << " from " << start;
        ASSERT_EQ(batched.seeds(), reference.seeds()) << "after run " << call << " from " << start;
        const int64_t skip = skips[call % std::size(skips)];
        batched.skip(skip);
        for (int64_t k = 0; k < skip; ++k) reference.uniform();
        ASSERT_EQ(batched.seeds(), reference.seeds()) << "after skip " << skip << " from " << start;
        // A normal deviate: every second one is the spare, held across the run and skip between.
        ASSERT_EQ(batched.standard_normal(), reference.standard_normal());
      }
    }
  });
}

// The front of a Fisher-Yates shuffle, on every path of the lanes, against the same exchanges made
// draw by draw: every value
// and the seeds it leaves, for runs short enough to draw one at a time, runs around the lane
// blocks, the whole shuffle but one position, and seeds outside the generators. The values start
// as a repeating pattern of a few bytes, as the windows of the case-control option hold them, so
// that a wrong target or a lost exchange changes the result.
TEST_F(RngDraws, ShuffleFrontMakesTheDrawByDrawExchanges) {
  on_every_lane_path([] {
    const Seeds starts[] = {{1, 2, 3}, {17, 29999, 12000}, {40000, 50000, 60000}};
    struct Run {
      int32_t n;
      int32_t exchanges;
    };
    constexpr Run runs[] = {{2, 1}, {40, 0}, {40, 31}, {40, 32}, {33, 32}, {100, 33}, {100, 64}, {100, 65},
                            {2000, 1000}, {2000, 1999}, {70000, 40000}};
    for (const Seeds& start : starts) {
      WichmannHill shuffled(start.s1, start.s2, start.s3);
      WichmannHill reference(start.s1, start.s2, start.s3);
      for (const Run& run : runs) {
        std::vector<uint8_t> values(static_cast<std::size_t>(run.n));
        for (int32_t i = 0; i < run.n; ++i) values[static_cast<std::size_t>(i)] = static_cast<uint8_t>(1 + i % 3 + i / 7 % 2);
        std::vector<uint8_t> expected = values;
        shuffled.shuffle_front(std::span<uint8_t>(values), run.exchanges);
        for (int32_t i = 0; i < run.exchanges; ++i) {
          const int32_t j = i + static_cast<int32_t>(static_cast<double>(run.n - i) * reference.uniform());
          std::swap(expected[static_cast<std::size_t>(i)], expected[static_cast<std::size_t>(j)]);
        }
        const std::string label = "n " + std::to_string(run.n) + ", " + std::to_string(run.exchanges) + " exchanges";
        ASSERT_EQ(values, expected) << label << " from " << start;
        ASSERT_EQ(shuffled.seeds(), reference.seeds()) << label << " from " << start;
      }
    }
  });
}

TEST_F(RngDraws, KnownDrawsAndSeeds) {
  set_seeds({1, 2, 3});
  EXPECT_DOUBLE_EQ(random_uniform(stream), 0.03381877363047378);
  EXPECT_EQ(current_seeds(), (Seeds{171, 344, 510}));
  EXPECT_DOUBLE_EQ(random_uniform(stream), 0.7775418875596665);
  EXPECT_EQ(current_seeds(), (Seeds{29241, 28861, 26054}));
  set_seeds({12345, 23456, 30000});
  EXPECT_DOUBLE_EQ(random_uniform(stream), 0.0491350925712728);
  EXPECT_EQ(current_seeds(), (Seeds{22434, 3601, 5736}));
}

TEST_F(RngDraws, IntegersVectorsAndMatricesFollowTheStream) {
  const Seeds start{4711, 1, 29999};
  const std::vector<double> u = uniforms_from(start, 200);
  set_seeds(start);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(random_integer(stream, 1), 1);
  for (int i = 100; i < 200; ++i) EXPECT_EQ(random_integer(stream, 2), u[i] < 0.5 ? 1 : 2) << u[i];

  set_seeds(start);
  FArray<double, 2> shape(2, 3);
  shape.fill(-1.0);
  const FArray<double, 2> m = uniform_random_matrix(stream, shape);
  const int order[6][2] = {{1, 1}, {2, 1}, {1, 2}, {2, 2}, {1, 3}, {2, 3}};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(m(order[k][0], order[k][1]), u[k]) << k;
  EXPECT_EQ(draws_between(start, current_seeds()), 6);

  set_seeds(start);
  const FArray<double, 1> v = uniform_random_vector(stream, FArray<double, 1>(Bounds(0, 3)));
  EXPECT_EQ(v.lbound(1), 0);
  for (int i = 0; i <= 3; ++i) EXPECT_EQ(v(i), u[i]);
}

// ---- Draws consumed ----

namespace {

// Replays of the acceptance rules on a recorded run of uniforms: each returns the deviate and
// leaves `next` at the number of uniforms consumed.
struct Tape {
  std::vector<double> u;
  std::size_t next = 0;
  double draw() { return u.at(next++); }
};

// One accepted pair of the polar method.
std::pair<double, double> polar_pair(Tape& t) {
  for (;;) {
    const double v1 = 2.0 * t.draw() - 1.0;
    const double v2 = 2.0 * t.draw() - 1.0;
    const double s = v2 * v2 + v1 * v1;
    if (s > 0.0 && s < 1.0) {
      const double f = std::sqrt(-(2.0 * std::log(s)) / s);
      return {v1 * f, v2 * f};
    }
  }
}

double replay_gamma_small_shape(Tape& t, double a) {
  const double e = 2.718281828459045;
  for (;;) {
    const double u1 = t.draw();
    const double u2 = t.draw();
    if (u1 <= e / (a + e)) {
      const double x = std::max(std::pow(u1 / (e / (a + e)), 1.0 / a), 1e-20);
      if (std::exp(-x) >= u2) return x;
    } else {
      const double x = 1.0 - std::log((a + e) * (1.0 - u1) / a);
      if (std::pow(x, a - 1.0) >= u2) return x;
    }
  }
}

double replay_gamma_large_shape(Tape& t, double a) {
  const double d = a - 0.3333333333333333;
  const double c = 1.0 / std::sqrt(9.0 * d);
  std::vector<double> spare;
  for (;;) {
    double z;
    if (!spare.empty()) {
      z = spare.back();
      spare.pop_back();
    } else {
      const auto [first, second] = polar_pair(t);
      z = first;
      spare.push_back(second);
    }
    const double v = (c * z + 1.0) * (c * z + 1.0) * (c * z + 1.0);
    if (v <= 0.0) continue;
    const double u = t.draw();
    if (u < 1.0 - 0.03310000151395798 * (z * z) * (z * z) || std::log(u) < 0.5 * z * z + d - d * v + d * std::log(v))
      return d * v;
  }
}

double replay_poisson_rejection(Tape& t, double mean) {
  const double s = std::sqrt(2.0 * mean);
  const double l = std::log(mean);
  const double g = mean * l - prob_dists::gamlog(mean + 1.0);
  for (;;) {
    const double y = std::tan(3.14159265358979 * t.draw());
    const double m = std::trunc(s * y + mean);
    if (s * y + mean < 0.0) continue;
    if (t.draw() <= (y * y + 1.0) * 9.0 * std::exp(m * l - prob_dists::gamlog(m + 1.0) - g) / 10.0) return m;
  }
}

struct CountCase {
  std::string name;
  std::function<void()> prepare;  // run before the count starts (leaves a spare normal, say)
  std::function<double()> draw;
  // The uniforms the call must consume, and the value it must return when the replay gives one
  // (NaN: the value is not checked).
  std::function<std::pair<int, double>(Tape&, double)> expected;
};

std::pair<int, double> exactly(int n) { return {n, std::nan("")}; }

}  // namespace

TEST_F(RngDraws, UniformsConsumedByEachDeviate) {
  const auto nothing = [] {};
  const auto spare = [&] { standard_normal_deviate(stream); };
  const auto one = [](Tape&, double) { return exactly(1); };
  const auto none = [](Tape&, double) { return exactly(0); };
  const auto product = [](Tape&, double k) { return exactly(static_cast<int>(k) + 1); };
  const auto small_gamma = [](double a, double scale) {
    return [a, scale](Tape& t, double) {
      const double x = scale * replay_gamma_small_shape(t, a);
      return std::pair<int, double>{static_cast<int>(t.next), x};
    };
  };
  const auto large_gamma = [](double a, double scale) {
    return [a, scale](Tape& t, double) {
      const double x = scale * replay_gamma_large_shape(t, a);
      return std::pair<int, double>{static_cast<int>(t.next), x};
    };
  };
  const auto poisson_rejection = [](double mean) {
    return [mean](Tape& t, double) {
      const double k = replay_poisson_rejection(t, mean);
      return std::pair<int, double>{static_cast<int>(t.next), k};
    };
  };
  const std::vector<CountCase> cases = {
      {"logistic", nothing, [&] { return logistic_deviate(stream, 1.0, 2.0); }, one},
      {"exponential", nothing, [&] { return exponential_deviate(stream, 0.5); }, one},
      {"binomial p 0.3 n 12", nothing, [&] { return binomial_deviate(stream, 0.3, 12); }, one},
      {"binomial p 0.8 n 7", nothing, [&] { return binomial_deviate(stream, 0.8, 7); }, one},
      {"binomial n 0", nothing, [&] { return binomial_deviate(stream, 0.4, 0); }, one},
      {"binomial p 1", nothing, [&] { return binomial_deviate(stream, 1.0, 5); }, one},
      {"binomial p 0", nothing, [&] { return binomial_deviate(stream, 0.0, 5); }, one},
      {"negative binomial", nothing, [&] { return negative_binomial(stream, 0.2, 2.5); }, one},
      {"random integer", nothing, [&] { return random_integer(stream, 7); }, one},
      {"standard normal, first of a pair", nothing, [&] { return standard_normal_deviate(stream); },
       [](Tape& t, double) {
         const double z = polar_pair(t).first;
         return std::pair<int, double>{static_cast<int>(t.next), z};
       }},
      {"standard normal, the spare", spare, [&] { return standard_normal_deviate(stream); }, none},
      {"normal, the spare", spare, [&] { return normal_deviate(stream, 1.0, 4.0); }, none},
      {"lognormal, the spare", spare, [&] { return lognormal_deviate(stream, 1.0, 4.0); }, none},
      {"inverse Gaussian with a spare", spare, [&] { return inverse_gaussian_deviate(stream, 2.0, 1.0); }, one},
      {"inverse Gaussian without", nothing, [&] { return inverse_gaussian_deviate(stream, 2.0, 1.0); },
       [](Tape& t, double) {
         polar_pair(t);
         t.draw();
         return exactly(static_cast<int>(t.next));
       }},
      {"poisson 3.5", nothing, [&] { return poisson_deviate(stream, 3.5); }, product},
      {"poisson 9.999", nothing, [&] { return poisson_deviate(stream, 9.999); }, product},
      {"poisson 10", nothing, [&] { return poisson_deviate(stream, 10.0); }, poisson_rejection(10.0)},
      {"poisson 37.2", nothing, [&] { return poisson_deviate(stream, 37.2); }, poisson_rejection(37.2)},
      {"standard gamma 0.3", nothing, [&] { return standard_gamma_deviate(stream, 0.3); }, small_gamma(0.3, 1.0)},
      {"chisquare 2", nothing, [&] { return chisquare_deviate(stream, 2); }, small_gamma(1.0, 2.0)},
      {"standard gamma 2.5", nothing, [&] { return standard_gamma_deviate(stream, 2.5); }, large_gamma(2.5, 1.0)},
      {"gamma 7, scale 3", nothing, [&] { return gamma_deviate(stream, 7.0, 3.0); }, large_gamma(7.0, 3.0)},
      {"chisquare 5", nothing, [&] { return chisquare_deviate(stream, 5); }, large_gamma(2.5, 2.0)},
  };
  // Enough starting points that every rejection method rejects some candidates (the last two
  // make Marsaglia-Tsang reject one for shape 2.5).
  std::vector<Seeds> starts;
  for (int32_t i = 0; i < 24; ++i) starts.push_back({1 + 1201 * i, 2 + 1187 * i, 3 + 1163 * i});
  starts.push_back({3571, 6632, 8673});
  starts.push_back({666, 1237, 1618});
  for (const CountCase& c : cases) {
    for (const Seeds& start : starts) {
            set_seeds(start);
      c.prepare();
      const Seeds before = current_seeds();
      Tape tape{uniforms_from(before, 500)};
      const double value = c.draw();
      const auto [draws, replayed] = c.expected(tape, value);
      EXPECT_EQ(draws_between(before, current_seeds()), draws) << c.name << " from " << start;
      if (!std::isnan(replayed)) {
        EXPECT_NEAR(value, replayed, 1e-12 * std::max(1.0, std::fabs(replayed))) << c.name;
      }
    }
  }
}

// ---- Distributions ----

namespace {

constexpr int sample_size = 100000;

// Kolmogorov-Smirnov statistic of a sample against a distribution function.
double ks_statistic(std::vector<double> x, const std::function<double(double)>& cdf) {
  std::sort(x.begin(), x.end());
  const double n = static_cast<double>(x.size());
  double d = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double f = cdf(x[i]);
    d = std::max({d, (i + 1) / n - f, f - i / n});
  }
  return d;
}

// Pearson's statistic of discrete counts against a probability function, with bins merged from
// the left until each expects at least 5 and the last bin taking the whole upper tail; returns
// the statistic and its degrees of freedom.
std::pair<double, int> chisquare_fit(const std::vector<int32_t>& x, const std::function<double(int32_t)>& pmf) {
  const double n = static_cast<double>(x.size());
  std::vector<double> observed;
  std::vector<double> expected;
  std::vector<int32_t> upper;  // last value of each bin
  double cumulative = 0.0;
  double bin = 0.0;
  for (int32_t k = 0; n * (1.0 - cumulative) >= 10.0; ++k) {
    bin += pmf(k);
    cumulative += pmf(k);
    if (n * bin >= 5.0) {
      expected.push_back(n * bin);
      upper.push_back(k);
      bin = 0.0;
    }
  }
  expected.back() += n * (1.0 - cumulative);  // the upper tail joins the last bin
  upper.back() = std::numeric_limits<int32_t>::max();
  observed.assign(expected.size(), 0.0);
  for (const int32_t v : x) observed[std::lower_bound(upper.begin(), upper.end(), v) - upper.begin()] += 1.0;
  double statistic = 0.0;
  for (std::size_t i = 0; i < expected.size(); ++i)
    statistic += (observed[i] - expected[i]) * (observed[i] - expected[i]) / expected[i];
  return {statistic, static_cast<int>(expected.size()) - 1};
}

}  // namespace

TEST_F(RngDraws, ContinuousDeviatesPassKolmogorovSmirnov) {
  namespace pd = prob_dists;
  struct Case {
    std::string name;
    std::function<double()> draw;
    std::function<double(double)> cdf;
  };
  const std::vector<Case> cases = {
      {"standard normal", [&] { return standard_normal_deviate(stream); }, [](double x) { return pd::normal(x); }},
      {"normal", [&] { return normal_deviate(stream, 2.0, 9.0); }, [](double x) { return pd::normal_dist(2.0, 9.0, x); }},
      {"lognormal", [&] { return lognormal_deviate(stream, 0.5, 0.3); }, [](double x) { return pd::lognormal(0.5, 0.3, x); }},
      {"logistic", [&] { return logistic_deviate(stream, 1.0, 2.0); }, [](double x) { return pd::logistic(1.0, 2.0, x); }},
      // Shape 3 and mean 1.5: the distribution function takes mean and shape over mean.
      {"inverse Gaussian", [&] { return inverse_gaussian_deviate(stream, 3.0, 1.5); },
       [](double x) { return pd::inverse_gaussian(1.5, 2.0, x); }},
      {"standard gamma 0.3", [&] { return standard_gamma_deviate(stream, 0.3); }, [](double x) { return pd::gamma(0.3, x); }},
      {"standard gamma 1", [&] { return standard_gamma_deviate(stream, 1.0); }, [](double x) { return pd::gamma(1.0, x); }},
      {"standard gamma 2.5", [&] { return standard_gamma_deviate(stream, 2.5); }, [](double x) { return pd::gamma(2.5, x); }},
      {"gamma 7, scale 2", [&] { return gamma_deviate(stream, 7.0, 2.0); }, [](double x) { return pd::gamma_dist(7.0, 2.0, x); }},
      {"chisquare 1", [&] { return chisquare_deviate(stream, 1); }, [](double x) { return pd::chisquare(x, 1); }},
      {"chisquare 2 as exponential with mean 2", [&] { return chisquare_deviate(stream, 2); },
       [](double x) { return pd::exponential(0.5, x); }},
      {"chisquare 7", [&] { return chisquare_deviate(stream, 7); }, [](double x) { return pd::chisquare(x, 7); }},
      {"exponential", [&] { return exponential_deviate(stream, 0.25); }, [](double x) { return pd::exponential(0.25, x); }},
  };
  // Critical value of the statistic at the 0.001 level.
  const double critical = std::sqrt(-0.5 * std::log(0.001 / 2.0)) / std::sqrt(static_cast<double>(sample_size));
  for (const Case& c : cases) {
    set_seeds({12345, 23456, 30000});
    std::vector<double> x(sample_size);
    for (double& v : x) v = c.draw();
    EXPECT_LT(ks_statistic(x, c.cdf), critical) << c.name;
  }
}

TEST_F(RngDraws, DiscreteDeviatesPassChisquareFit) {
  namespace pd = prob_dists;
  struct Case {
    std::string name;
    std::function<int32_t()> draw;
    std::function<double(int32_t)> pmf;
  };
  const std::vector<Case> cases = {
      {"poisson 3.5 (product)", [&] { return poisson_deviate(stream, 3.5); },
       [](int32_t k) { return std::exp(pd::log_poisson_density(3.5, k)); }},
      {"poisson 9.999 (product)", [&] { return poisson_deviate(stream, 9.999); },
       [](int32_t k) { return std::exp(pd::log_poisson_density(9.999, k)); }},
      {"poisson 10 (rejection)", [&] { return poisson_deviate(stream, 10.0); },
       [](int32_t k) { return std::exp(pd::log_poisson_density(10.0, k)); }},
      {"poisson 37.2 (rejection)", [&] { return poisson_deviate(stream, 37.2); },
       [](int32_t k) { return std::exp(pd::log_poisson_density(37.2, k)); }},
      {"binomial 0.3, 12", [&] { return binomial_deviate(stream, 0.3, 12); },
       [](int32_t k) { return k > 12 ? 0.0 : std::exp(pd::log_binomial_density(0.3, 0.7, 12, k)); }},
      {"binomial 0.8, 7 (mirrored)", [&] { return binomial_deviate(stream, 0.8, 7); },
       [](int32_t k) { return k > 7 ? 0.0 : std::exp(pd::log_binomial_density(0.8, 0.2, 7, k)); }},
      {"negative binomial 0.4, 2.5", [&] { return negative_binomial(stream, 0.4, 2.5); },
       [](int32_t k) { return std::exp(pd::log_negative_binomial_density(0.4, 0.6, 2.5, k)); }},
  };
  for (const Case& c : cases) {
    set_seeds({12345, 23456, 30000});
    std::vector<int32_t> x(sample_size);
    for (int32_t& v : x) v = c.draw();
    const auto [statistic, df] = chisquare_fit(x, c.pmf);
    EXPECT_LT(statistic, prob_dists::inverse_chisquare(0.999, df)) << c.name << " with " << df << " degrees of freedom";
  }
}

TEST_F(RngDraws, BinomialEdgesAndMirror) {
  set_seeds({4711, 1, 29999});
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(binomial_deviate(stream, 0.4, 0), 0);
    EXPECT_EQ(binomial_deviate(stream, 1.0, 9), 9);
    EXPECT_EQ(binomial_deviate(stream, 0.0, 9), 0);
  }
  // Above 0.5 the search runs from the other end: the count mirrors that of 1 - p.
  for (int i = 0; i < 50; ++i) {
    const Seeds start = current_seeds();
    const int32_t high = binomial_deviate(stream, 0.75, 11);
    set_seeds(start);
    EXPECT_EQ(high, 11 - binomial_deviate(stream, 0.25, 11));
  }
}

TEST_F(RngDraws, NegativeBinomialRefusesBadProbabilitiesAndAlwaysEnds) {
  set_seeds({4711, 1, 29999});
  for (const double p : {0.0, -0.5, 1.5, std::nan("")}) {
    int32_t error = 0;
    EXPECT_EQ(negative_binomial_deviate(stream, p, 2.0, error), 0) << p;
    EXPECT_EQ(error, 1) << p;
  }
  EXPECT_EQ(current_seeds(), (Seeds{4711, 1, 29999}));  // a refused call draws nothing
  EXPECT_EQ(negative_binomial(stream, 1.0, 3.0), 0);
  // 0.5^2000 underflows to 0: the running sum never grows, and the search stops after its one draw.
  EXPECT_EQ(negative_binomial(stream, 0.5, 2000.0), 0);
  EXPECT_EQ(draws_between({4711, 1, 29999}, current_seeds()), 2);
}

// The seeds do not carry the spare normal deviate: after an odd number of normal deviates the
// stream's next one is its spare and draws nothing, while a new stream on the same seeds draws a
// fresh pair.
TEST_F(RngDraws, ANewStreamOnTheSeedsHoldsNoSpareNormal) {
  set_seeds({1, 2, 3});
  standard_normal_deviate(stream);
  const Seeds before = current_seeds();
  WichmannHill fresh(stream.seeds());
  standard_normal_deviate(stream);
  EXPECT_EQ(current_seeds(), before);
  standard_normal_deviate(fresh);
  EXPECT_GE(draws_between(before, seeds_of(fresh)), 2);
}

// Two streams on the same seeds draw the same deviates, deviate by deviate, and each draw
// advances only the stream it comes from.
TEST_F(RngDraws, StreamsOnTheSameSeedsDrawAlike) {
  const auto sequence = [](WichmannHill& from) {
    std::vector<double> x;
    x.push_back(random_uniform(from));
    x.push_back(standard_normal_deviate(from));
    x.push_back(normal_deviate(from, 1.0, 4.0));  // the spare
    x.push_back(gamma_deviate(from, 0.6, 2.0));
    x.push_back(gamma_deviate(from, 3.5, 1.0));
    x.push_back(poisson_deviate(from, 40.0));
    x.push_back(inverse_gaussian_deviate(from, 2.0, 1.5));
    x.push_back(binomial_deviate(from, 0.3, 9));
    x.push_back(random_integer(from, 6));
    FArray<double, 1> mean(2);
    FArray<double, 2> covariance(2, 2);
    covariance(1, 1) = covariance(2, 2) = 1.0;
    FArray<double, 1> t(2);
    int32_t error = 0;
    multivariate_t_deviate(from, mean, covariance, t, 5.0, error);
    x.insert(x.end(), {t(1), t(2)});
    return x;
  };
  WichmannHill own(4711, 1, 29999);
  set_seeds({4711, 1, 29999});
  const std::vector<double> from_own = sequence(own);
  EXPECT_EQ(current_seeds(), (Seeds{4711, 1, 29999}));
  EXPECT_EQ(sequence(stream), from_own);
  EXPECT_EQ(current_seeds(), seeds_of(own));
}

// ---- Multivariate deviates ----

namespace {

FArray<double, 1> vector_of(std::initializer_list<double> values) {
  FArray<double, 1> v(static_cast<int64_t>(values.size()));
  int64_t i = 1;
  for (const double x : values) v(i++) = x;
  return v;
}

// L L' for a lower-triangular L given by rows.
FArray<double, 2> covariance_of(const std::vector<std::vector<double>>& l) {
  const int64_t n = static_cast<int64_t>(l.size());
  FArray<double, 2> c(n, n);
  for (int64_t i = 1; i <= n; ++i)
    for (int64_t j = 1; j <= n; ++j)
      for (int64_t k = 1; k <= std::min(i, j); ++k) c(i, j) += l[i - 1][k - 1] * l[j - 1][k - 1];
  return c;
}

const std::vector<std::vector<double>> factor = {{2.0, 0.0, 0.0}, {1.0, 2.0, 0.0}, {-1.0, 0.5, 1.0}};

// Sample means and covariances of draws against their targets, each within five standard
// errors estimated from the sample itself.
void expect_moments(const std::function<void(FArray<double, 1>&)>& draw, const FArray<double, 1>& mean,
                    const FArray<double, 2>& covariance) {
  constexpr int n = 50000;
  constexpr int d = 3;
  std::vector<std::array<double, d>> x(n);
  FArray<double, 1> one(d);
  for (auto& row : x) {
    draw(one);
    for (int i = 0; i < d; ++i) row[i] = one(i + 1);
  }
  std::array<double, d> m{};
  for (const auto& row : x)
    for (int i = 0; i < d; ++i) m[i] += row[i] / n;
  for (int i = 0; i < d; ++i) {
    for (int j = 0; j <= i; ++j) {
      double sum = 0.0;
      double sum_sq = 0.0;
      for (const auto& row : x) {
        const double p = (row[i] - m[i]) * (row[j] - m[j]);
        sum += p;
        sum_sq += p * p;
      }
      const double c = sum / n;
      const double se = std::sqrt((sum_sq / n - c * c) / n);
      EXPECT_NEAR(c, covariance(i + 1, j + 1), 5.0 * se) << "covariance " << i + 1 << "," << j + 1;
    }
    EXPECT_NEAR(m[i], mean(i + 1), 5.0 * std::sqrt(covariance(i + 1, i + 1) / n)) << "mean " << i + 1;
  }
}

}  // namespace

TEST_F(RngDraws, MultinormalAndMultivariateTMoments) {
  const FArray<double, 1> mean = vector_of({1.0, -2.0, 0.5});
  const FArray<double, 2> covariance = covariance_of(factor);
  set_seeds({12345, 23456, 30000});
  expect_moments(
      [&](FArray<double, 1>& x) {
        int32_t error = -1;
        multinormal_deviate(stream, mean, covariance, x, error);
        ASSERT_EQ(error, 0);
      },
      mean, covariance);
  // With df = 10.5 the chi-square has 10 degrees of freedom, so the covariance is
  // covariance x 10.5 x E[1 / w] = covariance x 10.5 / 8.
  FArray<double, 2> t_covariance = covariance;
  for (double& c : t_covariance) c *= 10.5 / 8.0;
  expect_moments(
      [&](FArray<double, 1>& x) {
        int32_t error = -1;
        multivariate_t_deviate(stream, mean, covariance, x, 10.5, error);
        ASSERT_EQ(error, 0);
      },
      mean, t_covariance);
}

// The draws in order: one standard normal per element, then (for t) the chi-square deviate with
// the truncated degrees of freedom, scaled by the real df. Three elements leave a spare normal
// for the chi-square deviate to use.
TEST_F(RngDraws, MultivariateDeviatesComposedByHand) {
  const FArray<double, 1> mean = vector_of({1.0, -2.0, 0.5});
  const FArray<double, 2> covariance = covariance_of(factor);
  const Seeds start{4711, 1, 29999};
  for (const bool t : {false, true}) {
    for (int repeat = 0; repeat < 3; ++repeat) {
      set_seeds({start.s1 + 1000 * repeat, start.s2, start.s3});
            const Seeds before = current_seeds();
      FArray<double, 1> x(3);
      int32_t error = -1;
      if (t)
        multivariate_t_deviate(stream, mean, covariance, x, 4.7, error);
      else
        multinormal_deviate(stream, mean, covariance, x, error);
      ASSERT_EQ(error, 0);
      const Seeds after = current_seeds();

      set_seeds(before);
            double z[3];
      for (double& v : z) v = standard_normal_deviate(stream);
      const double s = t ? std::sqrt(chisquare_deviate(stream, 4) / 4.7) : 1.0;
      EXPECT_EQ(current_seeds(), after);
      for (int i = 0; i < 3; ++i) {
        double lz = 0.0;
        for (int k = 0; k <= i; ++k) lz += factor[i][k] * z[k];
        EXPECT_NEAR(x(i + 1), lz / s + mean(i + 1), 1e-12) << (t ? "t " : "normal ") << i + 1;
      }
    }
  }
}

TEST_F(RngDraws, CovarianceNotPositiveDefiniteLeavesEverythingAlone) {
  const FArray<double, 1> mean = vector_of({1.0, 2.0});
  FArray<double, 2> covariance(2, 2);
  covariance(1, 1) = 1.0;
  covariance(2, 1) = 2.0;
  covariance(1, 2) = 2.0;
  covariance(2, 2) = 1.0;
  for (const bool t : {false, true}) {
    set_seeds({1, 2, 3});
        standard_normal_deviate(stream);  // leaves a spare
    const Seeds before = current_seeds();
    FArray<double, 1> x = vector_of({-7.0, -8.0});
    int32_t error = 0;
    if (t)
      multivariate_t_deviate(stream, mean, covariance, x, 5.0, error);
    else
      multinormal_deviate(stream, mean, covariance, x, error);
    EXPECT_NE(error, 0);
    EXPECT_EQ(x(1), -7.0);
    EXPECT_EQ(x(2), -8.0);
    EXPECT_EQ(current_seeds(), before);
    standard_normal_deviate(stream);  // still the spare: no draw
    EXPECT_EQ(current_seeds(), before);
  }
}
