#include "options/fill_in/fill_in_window.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "host/core/tools.h"

namespace parlix::fill_in_option {
namespace {

using Word = uint64_t;

// Position k (1-based) is bit (k - 1) mod 64 of word (k - 1) / 64.
inline std::size_t word_of(int32_t k) { return static_cast<std::size_t>(k - 1) >> 6; }
inline Word bit_of(int32_t k) { return Word{1} << ((k - 1) & 63); }

// Positions 1..last set, the others clear.
void set_prefix(std::vector<Word>& m, int32_t last) {
  std::fill(m.begin(), m.end(), Word{0});
  for (int32_t k = 1; k <= last; ++k) m[word_of(k)] |= bit_of(k);
}

// Shifts a bit string one position towards position 1.
void shift_down(Word* w, int32_t words) {
  for (int32_t k = 0; k < words; ++k) w[k] = (w[k] >> 1) | (k + 1 < words ? w[k + 1] << 63 : Word{0});
}

// A relative tolerance decides between two weights: b replaces a when larger by more than it.
inline bool clearly_above(double b, double a) { return b - a > 1.0e-10 * a; }

}  // namespace

// y, the new total frequency of the haplotypes at or below t1, is the root of
// t2 y^2 - (S + t2) y + B = 0 taken in its stable form.
void penalised_update(std::span<const double> weight, std::span<double> frequency, double t1, double t2) {
  const std::size_t n = frequency.size();
  double above = 0.0;
  double below = 0.0;
  for (std::size_t h = 0; h < n; ++h) (frequency[h] > t1 ? above : below) += weight[h];
  const double s = above + below;
  if (t2 * above * below > 0.0) {
    const double y = 2.0 * below / (std::sqrt((s + t2) * (s + t2) - 4.0 * t2 * below) + s + t2);
    const double high = s - t2 * y;
    const double low = high + t2;
    for (std::size_t h = 0; h < n; ++h) frequency[h] = weight[h] / (frequency[h] > t1 ? high : low);
  } else if (s > 0.0) {
    for (std::size_t h = 0; h < n; ++h) frequency[h] = weight[h] / s;
  } else {
    std::fill(frequency.begin(), frequency.end(), 1.0 / static_cast<double>(n));
  }
}

HaplotypeWindow::HaplotypeWindow(const WindowSettings& settings, std::span<const uint8_t> male)
    : settings_(settings),
      male_(male.begin(), male.end()),
      words_((std::max(settings.positions, 1) + 63) / 64),
      haplotype_(static_cast<std::size_t>(max_haplotypes) * words_, 0),
      planes_(static_cast<std::size_t>(settings.people) * 3 * words_, 0),
      row_masks_(static_cast<std::size_t>(settings.people) * masks * words_, 0),
      valid_(words_, 0),
      focal_bit_(words_, 0),
      below_focal_(words_, 0),
      order_(settings.people),
      row_of_(static_cast<std::size_t>(settings.people) + 1, 0),
      rows_(settings.people),
      maternal_(max_haplotypes, 0),
      paternal_(max_haplotypes, 0) {
  if (!settings_.mixed && settings_.phase_flags)
    for (int32_t p = 1; p <= settings_.people; ++p) std::fill_n(plane(2, p), words_, ~Word{0});
}

int HaplotypeWindow::code(int32_t p, int32_t k) const {
  const std::size_t w = word_of(k);
  const Word b = bit_of(k);
  return ((plane(0, p)[w] & b) != 0 ? 2 : 0) + ((plane(1, p)[w] & b) != 0 ? 1 : 0);
}

bool HaplotypeWindow::phased(int32_t p, int32_t k) const { return (plane(2, p)[word_of(k)] & bit_of(k)) != 0; }

void HaplotypeWindow::set(int32_t p, int32_t k, int c, bool phase) {
  const std::size_t w = word_of(k);
  const Word b = bit_of(k);
  auto put = [w, b](Word* bits, bool on) { bits[w] = on ? bits[w] | b : bits[w] & ~b; };
  put(plane(0, p), (c & 2) != 0);
  put(plane(1, p), (c & 1) != 0);
  put(plane(2, p), settings_.mixed ? phase : settings_.phase_flags);
}

int HaplotypeWindow::allele(int32_t k, int32_t h) const { return (hap(h)[word_of(k)] & bit_of(k)) != 0 ? 1 : 0; }

void HaplotypeWindow::extend(int32_t i) {
  const std::size_t w = word_of(i);
  const Word b = bit_of(i);
  for (int32_t h = 1; h <= n_; ++h) {
    Word* low = hap(h);
    Word* high = hap(n_ + h);
    std::copy_n(low, words_, high);
    low[w] &= ~b;
    high[w] |= b;
  }
  n_ *= 2;
}

// ---- Rows: the persons with equal windows, and the masks of their tests ----

// Position k of a person is read as phased when its flag is set or, in haplotype mode, when k < j
// (those positions carry codes phased at earlier steps). Of the unphased positions, codes 0 and 2
// are the homozygotes (second code bit 0), code 1 the heterozygote and code 3 is missing.
void HaplotypeWindow::set_row_masks(int32_t row, int32_t p) {
  Word* m = &row_masks_[static_cast<std::size_t>(row) * masks * words_];
  const Word* first = plane(0, p);
  const Word* second = plane(1, p);
  const Word* flags = plane(2, p);
  bool constrained = false;
  for (int32_t k = 0; k < words_; ++k) {
    const Word ph = (flags[k] | below_focal_[k]) & valid_[k];
    const Word un = valid_[k] & ~ph;
    m[phased_mask * words_ + k] = ph;
    m[phased_first * words_ + k] = ph & first[k];
    m[phased_second * words_ + k] = ph & second[k];
    m[homozygous * words_ + k] = un & ~second[k];
    m[homozygous_two * words_ + k] = un & first[k] & ~second[k];
    m[heterozygous * words_ + k] = un & ~first[k] & second[k];
    if ((ph | (un & ~(first[k] & second[k]))) != 0) constrained = true;
  }
  rows_[static_cast<std::size_t>(row)].unconstrained = !constrained;
}

// Sorts the persons by (ploidy, first bits, second bits, phase reading) over positions 1..i and
// numbers the distinct rows.
void HaplotypeWindow::group_rows() {
  auto key_less = [this](int32_t a, int32_t b) {
    const bool ha = haploid(a);
    const bool hb = haploid(b);
    if (ha != hb) return hb;
    for (int which = 0; which < 3; ++which) {
      const Word* x = plane(which, a);
      const Word* y = plane(which, b);
      for (int32_t k = 0; k < words_; ++k) {
        const Word extra = which == 2 ? below_focal_[k] : 0;
        const Word u = (x[k] | extra) & valid_[k];
        const Word v = (y[k] | extra) & valid_[k];
        if (u != v) return u < v;
      }
    }
    return false;
  };
  for (int32_t p = 1; p <= settings_.people; ++p) order_[static_cast<std::size_t>(p - 1)] = p;
  std::sort(order_.begin(), order_.end(), key_less);
  row_count_ = 0;
  for (std::size_t k = 0; k < order_.size(); ++k) {
    const int32_t p = order_[k];
    if (k == 0 || key_less(order_[k - 1], p)) {
      Row& row = rows_[static_cast<std::size_t>(row_count_)];
      row = Row{};
      row.haploid = haploid(p);
      set_row_masks(row_count_, p);
      ++row_count_;
    }
    row_of_[static_cast<std::size_t>(p)] = row_count_ - 1;
    ++rows_[static_cast<std::size_t>(row_count_ - 1)].count;
  }
}

// The ordered pairs (h1, h2) that pass the strict tests of a row, h1 ascending, then h2: h1
// carries the maternal alleles, h2 the paternal ones; a haploid person takes only pairs (h, h).
void HaplotypeWindow::list_pairs(int32_t r) {
  Row& row = rows_[static_cast<std::size_t>(r)];
  row.first_pair = pairs_.size();
  if (row.unconstrained) return;
  const Word* ph = mask(r, phased_mask);
  const Word* pf = mask(r, phased_first);
  const Word* ps = mask(r, phased_second);
  const Word* hom = mask(r, homozygous);
  const Word* two = mask(r, homozygous_two);
  const Word* het = mask(r, heterozygous);
  for (int32_t h = 1; h <= n_; ++h) {
    const Word* a = hap(h);
    bool mat = true;
    bool pat = true;
    for (int32_t k = 0; k < words_; ++k) {
      const Word known = ph[k] | hom[k];
      mat = mat && ((a[k] ^ (pf[k] | two[k])) & known) == 0;
      pat = pat && ((a[k] ^ (ps[k] | two[k])) & known) == 0;
    }
    maternal_[static_cast<std::size_t>(h - 1)] = mat ? 1 : 0;
    paternal_[static_cast<std::size_t>(h - 1)] = pat ? 1 : 0;
  }
  for (int32_t h1 = 1; h1 <= n_; ++h1) {
    if (maternal_[static_cast<std::size_t>(h1 - 1)] == 0) continue;
    const int32_t from = row.haploid || settings_.unordered_pairs ? h1 : 1;
    const int32_t to = row.haploid ? h1 : n_;
    for (int32_t h2 = from; h2 <= to; ++h2) {
      if (paternal_[static_cast<std::size_t>(h2 - 1)] == 0) continue;
      const Word* a1 = hap(h1);
      const Word* a2 = hap(h2);
      bool fits = true;
      for (int32_t k = 0; k < words_ && fits; ++k) fits = (~(a1[k] ^ a2[k]) & het[k]) == 0;
      if (!fits) continue;
      const uint8_t weight = settings_.unordered_pairs && h1 != h2 && !row.haploid ? 2 : 1;
      pairs_.push_back({static_cast<uint8_t>(h1), static_cast<uint8_t>(h2), weight});
    }
  }
  row.pairs = pairs_.size() - row.first_pair;
}

double HaplotypeWindow::pair_weight(int32_t h1, int32_t h2, bool single, int weight) const {
  return single ? frequency_[h1 - 1] : weight * frequency_[h1 - 1] * frequency_[h2 - 1];
}

// ---- The EM ----

// Every person adds its expected haplotype counts: each fitting pair's share of the person's
// total weight, to both haplotypes of a diploid pair and once for a haploid one. A person whose
// pairs weigh nothing adds nothing.
void HaplotypeWindow::expectation() {
  std::fill_n(weight_.begin(), n_, 0.0);
  for (int32_t r = 0; r < row_count_; ++r) {
    const Row& row = rows_[static_cast<std::size_t>(r)];
    if (row.unconstrained) {
      // Every pair fits: haplotype h gets f(h)/sum(f) per allele copy.
      double sum = 0.0;
      for (int32_t h = 0; h < n_; ++h) sum += frequency_[h];
      if (!(sum > 0.0)) continue;
      const double factor = row.count * (row.haploid ? 1.0 : 2.0) / sum;
      for (int32_t h = 0; h < n_; ++h) weight_[h] += factor * frequency_[h];
      continue;
    }
    const Pair* first = pairs_.data() + row.first_pair;
    double total = 0.0;
    for (std::size_t k = 0; k < row.pairs; ++k) total += pair_weight(first[k].h1, first[k].h2, row.haploid, first[k].weight);
    if (!(total > 0.0)) continue;
    const double scale = row.count / total;
    for (std::size_t k = 0; k < row.pairs; ++k) {
      const double w = pair_weight(first[k].h1, first[k].h2, row.haploid, first[k].weight) * scale;
      weight_[first[k].h1 - 1] += w;
      if (!row.haploid) weight_[first[k].h2 - 1] += w;
    }
  }
}

void HaplotypeWindow::estimate(int32_t i, int32_t j) {
  j_ = j;
  set_prefix(valid_, i);
  set_prefix(below_focal_, settings_.genotype_mode ? 0 : j - 1);
  std::fill(focal_bit_.begin(), focal_bit_.end(), Word{0});
  if (j >= 1) focal_bit_[word_of(j)] = bit_of(j);
  counts_ready_ = false;
  group_rows();
  pairs_.clear();
  for (int32_t r = 0; r < row_count_; ++r) list_pairs(r);

  std::fill_n(frequency_.begin(), n_, 1.0 / n_);
  std::fill_n(old_frequency_.begin(), n_, 0.0);
  for (int32_t iteration = 1; iteration <= settings_.maximum_iterations; ++iteration) {
    expectation();
    penalised_update({weight_.data(), static_cast<std::size_t>(n_)}, {frequency_.data(), static_cast<std::size_t>(n_)},
                     settings_.penalty_threshold, settings_.penalty_weight);
    double change = 0.0;
    for (int32_t h = 0; h < n_; ++h) change += std::abs(frequency_[h] - old_frequency_[h]);
    if (change < settings_.convergence_criterion) break;
    std::copy_n(frequency_.begin(), n_, old_frequency_.begin());
  }
}

// ---- The focal choice ----

bool HaplotypeWindow::tolerant_maternal(int32_t r, int32_t h1) const {
  const Word* a = hap(h1);
  const Word* ph = mask(r, phased_mask);
  const Word* pf = mask(r, phased_first);
  const Word* hom = mask(r, homozygous);
  const Word* two = mask(r, homozygous_two);
  int failures = 0;
  for (int32_t k = 0; k < words_; ++k) {
    const Word fail = (a[k] ^ (pf[k] | two[k])) & (ph[k] | hom[k]);
    if ((fail & focal_bit_[k]) != 0) return false;
    failures += std::popcount(fail);
  }
  return failures <= 1;
}

// One failing position is allowed, not the focal one: an unphased genotype off by one allele, or
// a phased paternal allele that differs while the maternal one matches.
bool HaplotypeWindow::tolerant_fit(int32_t r, int32_t h1, int32_t h2) const {
  const Word* a1 = hap(h1);
  const Word* a2 = hap(h2);
  const Word* ph = mask(r, phased_mask);
  const Word* pf = mask(r, phased_first);
  const Word* ps = mask(r, phased_second);
  const Word* hom = mask(r, homozygous);
  const Word* two = mask(r, homozygous_two);
  const Word* het = mask(r, heterozygous);
  int failures = 0;
  for (int32_t k = 0; k < words_; ++k) {
    const Word m1 = (a1[k] ^ two[k]) & hom[k];
    const Word m2 = (a2[k] ^ two[k]) & hom[k];
    const Word p1 = (a1[k] ^ pf[k]) & ph[k];
    const Word p2 = (a2[k] ^ ps[k]) & ph[k];
    if (((m1 & m2) | (p1 & p2)) != 0) return false;  // opposite homozygote, or both phased alleles wrong
    const Word fail = m1 | m2 | p2 | (~(a1[k] ^ a2[k]) & het[k]);
    if ((fail & focal_bit_[k]) != 0) return false;
    failures += std::popcount(fail);
  }
  return failures <= 1;
}

bool HaplotypeWindow::weigh_pairs(int32_t r, bool tolerant, FocalCodes& codes) const {
  const Row& row = rows_[static_cast<std::size_t>(r)];
  std::array<double, 4> posterior{};
  double best = 0.0;
  int best_code = 0;
  auto weigh = [&](int32_t h1, int32_t h2, int weight) {
    const double w = pair_weight(h1, h2, row.haploid, weight);
    const int a1 = allele(j_, h1);
    const int a2 = allele(j_, h2);
    const int c = settings_.genotype_mode ? a1 + a2 : 2 * a1 + a2;
    if (clearly_above(w, best)) {
      best = w;
      best_code = c;
    }
    posterior[static_cast<std::size_t>(c)] += w;
  };
  auto each_pair = [&](auto&& fits_maternal, auto&& fits_pair) {
    for (int32_t h1 = 1; h1 <= n_; ++h1) {
      if (!fits_maternal(h1)) continue;
      const int32_t from = row.haploid || settings_.unordered_pairs ? h1 : 1;
      const int32_t to = row.haploid ? h1 : n_;
      for (int32_t h2 = from; h2 <= to; ++h2)
        if (fits_pair(h1, h2)) weigh(h1, h2, settings_.unordered_pairs && h1 != h2 && !row.haploid ? 2 : 1);
    }
  };
  if (tolerant) {
    each_pair([&](int32_t h1) { return tolerant_maternal(r, h1); },
              [&](int32_t h1, int32_t h2) { return tolerant_fit(r, h1, h2); });
  } else if (row.unconstrained) {
    each_pair([](int32_t) { return true; }, [](int32_t, int32_t) { return true; });
  } else {
    const Pair* first = pairs_.data() + row.first_pair;
    for (std::size_t k = 0; k < row.pairs; ++k) weigh(first[k].h1, first[k].h2, first[k].weight);
  }
  if (!(*std::max_element(posterior.begin(), posterior.end()) > 0.0)) return false;
  codes.pair_code = best_code;
  int c = 0;
  double v = posterior[0];
  for (int d = 1; d < 4; ++d) {
    if (clearly_above(posterior[static_cast<std::size_t>(d)], v)) {
      c = d;
      v = posterior[static_cast<std::size_t>(d)];
    }
  }
  codes.posterior_code = c;
  return true;
}

// The allele counts of the focal position over every person whose window code there is not 3.
// A haploid person only ever receives a homozygote.
FocalCodes HaplotypeWindow::allele_count_codes(int32_t p) {
  if (!counts_ready_) {
    count1_ = 0;
    count2_ = 0;
    for (int32_t q = 1; q <= settings_.people; ++q) {
      const int g = code(q, j_);
      if (g == 3) continue;
      if (haploid(q)) {
        count1_ += (2 - g) / 2;
        count2_ += g / 2;
      } else {
        count1_ += 2 - g;
        count2_ += g;
      }
    }
    counts_ready_ = true;
  }
  int c = 0;
  if (settings_.genotype_mode) {
    if (haploid(p))
      c = count1_ >= count2_ ? 0 : 2;
    else
      c = count1_ > 2 * count2_ ? 0 : count2_ > 2 * count1_ ? 2 : 1;
  } else {
    c = code(p, j_) == 1 ? 1 : count1_ > count2_ ? 0 : 3;
  }
  return {c, c};
}

FocalCodes HaplotypeWindow::choose_focal(int32_t p) {
  const int32_t r = row_of_[static_cast<std::size_t>(p)];
  Row& row = rows_[static_cast<std::size_t>(r)];
  if (row.focal_state == 0) {
    const bool found = weigh_pairs(r, false, row.focal) || weigh_pairs(r, true, row.focal);
    row.focal_state = found ? 1 : -1;
  }
  return row.focal_state == 1 ? row.focal : allele_count_codes(p);
}

// ---- Keeping the list short ----

// Keeps, in list order, the haplotypes h for which keep(h, last kept) holds; alleles and
// frequencies move together.
template <typename Keep>
void HaplotypeWindow::keep_haplotypes(Keep&& keep) {
  int32_t kept = 0;
  for (int32_t h = 1; h <= n_; ++h) {
    if (!keep(h, kept)) continue;
    ++kept;
    if (kept != h) {
      std::copy_n(hap(h), words_, hap(kept));
      frequency_[kept - 1] = frequency_[h - 1];
    }
  }
  n_ = kept;
}

void HaplotypeWindow::drop_rare() {
  keep_haplotypes([this](int32_t h, int32_t) { return frequency_[h - 1] > rare_frequency; });
}

void HaplotypeWindow::prune() {
  if (n_ <= prune_limit) return;
  std::copy_n(frequency_.begin(), n_, weight_.begin());
  tools::sort_reals(std::span<double>(weight_.data(), static_cast<std::size_t>(n_)));
  const double cut = weight_[n_ - prune_limit - 1];
  int32_t above = 0;
  for (int32_t h = 0; h < n_; ++h)
    if (frequency_[h] > cut) ++above;
  int32_t others = above < prune_floor ? prune_floor - above : 0;
  keep_haplotypes([&](int32_t h, int32_t) { return frequency_[h - 1] > cut || others-- > 0; });
}

void HaplotypeWindow::shift() {
  for (int32_t h = 1; h <= n_; ++h) shift_down(hap(h), words_);
  for (int32_t p = 1; p <= settings_.people; ++p)
    for (int which = 0; which < 3; ++which) shift_down(plane(which, p), words_);
}

void HaplotypeWindow::remove_duplicates(int32_t length) {
  set_prefix(valid_, length);
  keep_haplotypes([this](int32_t h, int32_t last) {
    if (last == 0) return true;
    const Word* a = hap(h);
    const Word* b = hap(last);
    for (int32_t k = 0; k < words_; ++k)
      if (((a[k] ^ b[k]) & valid_[k]) != 0) return true;
    return false;
  });
}

}  // namespace parlix::fill_in_option
