#include "options/ancestry/information_gain.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "host/core/constants.h"
#include "host/core/fortran_format.h"
#include "host/core/messages.h"
#include "host/core/snp_range.h"
#include "host/core/structures.h"
#include "host/core/thread_pool.h"
#include "host/core/tools.h"
#include "host/core/units.h"
#include "options/ancestry/snp_allele_copies.h"

namespace parlix::ancestry_option {
namespace {

constexpr int32_t small_population = 10;
// SNPs counted by one task of the run's threads.
constexpr int32_t kGainSnps = 256;

const FixedText<8>& population_name(int32_t e) { return sd.locus(cfg.population_factor_number).allele_name(e); }

// The warning on the populations with fewer than 10 members (every person counted once).
void warn_small_populations() {
  const int32_t populations = cfg.populations;
  std::vector<int32_t> members(static_cast<std::size_t>(populations), 0);
  for (int32_t i = 1; i <= cfg.people; ++i) {
    const int32_t e = sd.person(i).population;
    if (e >= 1 && e <= populations) ++members[static_cast<std::size_t>(e - 1)];
  }
  bool warned = false;
  for (int32_t e = 1; e <= populations; ++e) {
    const int32_t count = members[static_cast<std::size_t>(e - 1)];
    if (count >= small_population) continue;
    if (!warned) {
      msg::write(msg::Route::ScreenIfVerbose,
                 {" *** WARNING *** IN THE INPUT DATA THERE ARE POPULATIONS",
                  " WITH FEWER THAN 10 INDIVIDUALS DESIGNATED AS MEMBERS,",
                  " THEREFORE THE CALCULATED RESULTS OF THIS ANALYSIS ARE SUSPECT."});
      msg::write(msg::Route::OutputCopy,
                 {" *** WARNING *** FOR THE FOLLOWING POPULATIONS",
                  " THERE ARE FEWER THAN 10 INDIVIDUALS DESIGNATED AS MEMBERS,",
                  " THEREFORE THE CALCULATED RESULTS OF THIS ANALYSIS ARE SUSPECT.",
                  "   POPULATION NAME                  MEMBERS"});
      warned = true;
    }
    fmt::write(output_unit, "(6X,A10,16X,I8)", {population_name(e).view(), int64_t{count}});
  }
}

// The gains of the SNPs: per SNP one pass over its slots (the typed persons in person order),
// each slot adding its copies to the counts of its person's population. The pass has no branches:
// a slot outside every population has weight 0, a missing code adds 0, and a male at an X-linked
// SNP counts one copy whose allele-2 count is kind / 2 (1 for code 2, 0 for codes 0 and 1).
std::vector<double> snp_gains() {
  const int32_t populations = cfg.populations;
  const SnpRange snps = snps_read();
  std::vector<double> gain(static_cast<std::size_t>(snps.count()), 0.0);
  // Per slot: the population index (0 outside every population, with weight 0), the weight, and
  // the copies and allele-2 shift at an X-linked SNP.
  std::vector<int32_t> slot_population;
  std::vector<double> slot_weight;
  std::vector<double> x_copies;
  std::vector<uint8_t> x_shift;
  for (int32_t i = 1; i <= cfg.people; ++i) {
    const person_type& who = sd.person(i);
    if (who.typed_at_snps != 1) continue;
    const bool member = who.population >= 1 && who.population <= populations;
    const double w = member ? sd.pedigree_copies(who.pedigree) : 0.0;
    const bool male = who.sex == cfg.male;
    slot_population.push_back(member ? who.population - 1 : 0);
    slot_weight.push_back(w);
    x_copies.push_back(male ? w : 2.0 * w);
    x_shift.push_back(male ? 1 : 0);
  }
  std::vector<double> auto_copies(slot_weight.size());
  std::transform(slot_weight.begin(), slot_weight.end(), auto_copies.begin(), [](double w) { return 2.0 * w; });
  const std::vector<uint8_t> no_shift(slot_weight.size(), 0);
  // Four banks of counts, slot k adding to bank k % 4: consecutive slots of one population do not
  // wait for each other's sums. The counts are whole numbers, so the banks add up exactly.
  constexpr std::size_t kBanks = 4;
  const auto p_count = static_cast<std::size_t>(std::max(populations, 1));  // slots outside go to index 0
  // Each thread's codes, counts and frequencies; every SNP's gain is its own, whichever thread
  // counts it.
  struct Workspace {
    std::vector<uint8_t> kinds;
    std::vector<double> copies;
    std::vector<double> second;
    FArray<double, 2> freq;
  };
  const int64_t chunks = (static_cast<int64_t>(snps.count()) + kGainSnps - 1) / kGainSnps;
  std::vector<Workspace> spaces(static_cast<std::size_t>(threads::workers_for(chunks)));
  for (Workspace& space : spaces) {
    space.kinds.resize(slot_population.size());
    space.copies.resize(kBanks * p_count);
    space.second.resize(kBanks * p_count);
    space.freq = FArray<double, 2>(2, populations);
  }
  threads::parallel_for(chunks, [&](int64_t chunk, int32_t worker) {
    Workspace& space = spaces[static_cast<std::size_t>(worker)];
    std::vector<double>& copies = space.copies;
    std::vector<double>& second = space.second;
    FArray<double, 2>& freq = space.freq;
    const int32_t first = snps.first + static_cast<int32_t>(chunk * kGainSnps);
    const int32_t last = std::min<int32_t>(snps.last, first + kGainSnps - 1);
    for (int32_t s = first; s <= last; ++s) {
      snp_allele_copies(s, space.kinds);
      const bool x_linked = sd.snp_locus(s).chromosome_type == "X";
      const std::vector<double>& slot_copies = x_linked ? x_copies : auto_copies;
      const std::vector<uint8_t>& shift = x_linked ? x_shift : no_shift;
      std::fill(copies.begin(), copies.end(), 0.0);
      std::fill(second.begin(), second.end(), 0.0);
      for (std::size_t k = 0; k < space.kinds.size(); ++k) {
        const uint8_t kind = space.kinds[k];
        const double typed = kind != 3 ? 1.0 : 0.0;
        const std::size_t e = (k % kBanks) * p_count + static_cast<std::size_t>(slot_population[k]);
        copies[e] += typed * slot_copies[k];
        second[e] += typed * static_cast<double>(kind >> shift[k]) * slot_weight[k];
      }
      for (std::size_t bank = 1; bank < kBanks; ++bank)
        for (std::size_t e = 0; e < p_count; ++e) {
          copies[e] += copies[bank * p_count + e];
          second[e] += second[bank * p_count + e];
        }
      int32_t used = 0;
      for (int32_t e = 1; e <= populations; ++e) {
        const std::size_t k = static_cast<std::size_t>(e - 1);
        freq(1, e) = freq(2, e) = 0.0;
        if (copies[k] > 0.0) {
          freq(2, e) = second[k] / copies[k];
          freq(1, e) = 1.0 - freq(2, e);
          ++used;
        }
      }
      gain[static_cast<std::size_t>(s - snps.first)] = information_gain(freq, 2, used);
    }
  });
  return gain;
}

std::vector<double> locus_gains() {
  const int32_t populations = cfg.populations;
  std::vector<double> gain(static_cast<std::size_t>(cfg.model_loci), 0.0);
  std::vector<bool> typed(static_cast<std::size_t>(populations));
  for (int32_t m = 1; m <= cfg.model_loci; ++m) {
    const int32_t l = cfg.model_locus(m);
    const locus_type& locus = sd.locus(l);
    if (!locus.frequency.allocated()) continue;  // no frequencies, no information
    std::fill(typed.begin(), typed.end(), false);
    for (int32_t i = 1; i <= cfg.people; ++i) {
      const int32_t e = sd.person(i).population;
      if (e >= 1 && e <= populations && sd.genotype(1, i, l) != 0) typed[static_cast<std::size_t>(e - 1)] = true;
    }
    FArray<double, 2> freq(std::max(locus.alleles, 1), populations);
    freq.fill(0.0);
    int32_t used = 0;
    for (int32_t e = 1; e <= populations; ++e) {
      if (!typed[static_cast<std::size_t>(e - 1)]) continue;
      ++used;
      for (int32_t a = 1; a <= locus.alleles; ++a) freq(a, e) = locus.frequency(a, e);
    }
    gain[static_cast<std::size_t>(m - 1)] = information_gain(freq, locus.alleles, used);
  }
  return gain;
}

std::string marker_name(int32_t j) {
  if (cfg.snp_binary_files == 1) return std::string(sd.snp_locus(j).name.trim());
  return std::string(sd.locus(cfg.model_locus(j)).name.trim());
}

}  // namespace

double information_gain(const FArray<double, 2>& freq, int32_t alleles, int32_t used) {
  if (used == 0) return 0.0;
  const int32_t populations = static_cast<int32_t>(freq.size(2));
  double sum = 0.0;
  for (int32_t a = 1; a <= alleles; ++a) {
    double m = 0.0;
    for (int32_t e = 1; e <= populations; ++e) {
      const double f = freq(a, e);
      m += f;
      if (f > 0.0) sum += f * std::log(f);
    }
    m /= used;
    if (m > 0.0) sum -= used * m * std::log(m);
  }
  return sum / used;
}

MarkerRanking rank_markers() {
  MarkerRanking out;
  if (cfg.snp_binary_files == 1) {
    warn_small_populations();
    out.gain = snp_gains();
    out.marker_offset = snps_read().first - 1;
  } else {
    out.gain = locus_gains();
  }
  std::vector<double> negated(out.gain.size());
  std::transform(out.gain.begin(), out.gain.end(), negated.begin(), [](double g) { return -g; });
  out.permutation.resize(out.gain.size());
  tools::key_sort_reals(negated, out.permutation);
  return out;
}

void write_gain_table(const MarkerRanking& ranking, int32_t listed) {
  fmt::write(summary_unit, "(/,A,/)", {std::string_view(" MARKER        INFORMATION GAIN")});
  const int32_t rows = std::min<int32_t>(listed, static_cast<int32_t>(ranking.gain.size()));
  for (int32_t r = 1; r <= rows; ++r) {
    const int32_t j = ranking.permutation[static_cast<std::size_t>(r - 1)];
    fmt::write(summary_unit, "(1X,A,T15,F12.5)",
               {marker_name(ranking.marker(static_cast<std::size_t>(r - 1))), ranking.gain[static_cast<std::size_t>(j - 1)]});
  }
}

}  // namespace parlix::ancestry_option
