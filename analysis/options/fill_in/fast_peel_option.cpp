/*
 * Removes, at one SNP, the genotypes that relatives rule out for one another. The working state is
 * one candidate set per person: fast_peel derives all the sets from the incoming codes, then for
 * each pedigree repeats family_pass until a pass removes nothing, and lastly has write_back turn
 * the sets into codes. Knowledge travels between families only through these shared sets, which is
 * why one pass may not be enough. The sets can only shrink during the passes, so the repetition
 * ends.
 */
#include "options/fill_in/fast_peel_option.h"

#include <algorithm>
#include <array>
#include <bit>

#include "host/core/constants.h"
#include "host/core/structures.h"

namespace parlix::fast_peel_option {
namespace {

constexpr uint8_t both_heterozygotes = 0b0110;  // (1,2) and (2,1)

// The child genotypes that a mother of ordered genotype cm and a father of ordered genotype cf
// can transmit: the child's maternal allele is one of the mother's, and, when `check_father`,
// its paternal allele one of the father's (at X-linked SNPs a son's paternal allele is not
// checked).
constexpr std::array<std::array<std::array<uint8_t, 2>, 4>, 4> make_fitting_children() {
  std::array<std::array<std::array<uint8_t, 2>, 4>, 4> fits{};
  for (int cm = 0; cm < 4; ++cm)
    for (int cf = 0; cf < 4; ++cf)
      for (int check = 0; check < 2; ++check) {
        // With cm = 1, alleles (0,1), and cf = 0, alleles (0,0), a checked child can be code 0 or
        // 2, mask 0b0101; unchecked, its paternal allele is free and the mask is 0b1111.
        uint8_t mask = 0;
        for (int c = 0; c < 4; ++c) {
          const int c1 = c >> 1;
          const int c2 = c & 1;
          const bool maternal = c1 == (cm >> 1) || c1 == (cm & 1);
          const bool paternal = check == 0 || c2 == (cf >> 1) || c2 == (cf & 1);
          if (maternal && paternal) mask = static_cast<uint8_t>(mask | (1u << c));
        }
        fits[cm][cf][check] = mask;
      }
  return fits;
}
constexpr auto fitting_children = make_fitting_children();

}  // namespace

FastPeel::FastPeel(bool autosomal)
    : autosomal_(autosomal),
      candidates_(static_cast<std::size_t>(cfg.people) + 1, 0),
      female_(static_cast<std::size_t>(cfg.people) + 1, 0) {
  for (int32_t p = 1; p <= cfg.people; ++p) female_[p] = sd.person(p).sex == cfg.female ? 1 : 0;
  int32_t most_children = 0;
  // The allocation test must come before size(). The largest family sets the length of
  // child_marks_, so family_pass can index it by child without growing it.
  for (int64_t f = 1; sd.family.allocated() && f <= sd.family.size(); ++f)
    most_children = std::max(most_children, sd.family(f).child_count);
  child_marks_.assign(static_cast<std::size_t>(most_children), 0);
}

void FastPeel::initial_candidates(std::span<const int8_t> code, std::span<const int8_t> phase) {
  for (int32_t p = 1; p <= cfg.people; ++p) {
    const int c = code[p - 1] & 3;
    uint8_t set = 0;
    // The phase flag decides how a code is read: a phased 2 is the ordered pair (1,0), set 0b0100,
    // while an unphased 2 is two copies of allele 2, set 0b1000.
    if (phase[p - 1] != 0)
      set = static_cast<uint8_t>(1u << c);
    else if (c == 0)
      set = 0b0001;
    else if (c == 1)
      set = both_heterozygotes;
    else if (c == 2)
      set = 0b1000;
    else
      set = autosomal_ || female_[p] != 0 ? 0b1111 : 0b1001;  // a hemizygote reads as a homozygote
    candidates_[p] = set;
  }
}

// Keeps the parental genotypes that occur in at least one surviving pair and the child genotypes
// that such a pair allows. The reduced sets are stored at once, so later families of the same pass
// already use them.
bool FastPeel::family_pass(int32_t first, int32_t last) {
  bool discarded = false;
  for (int32_t f = first; f <= last; ++f) {
    const family_type& family = sd.family(f);
    const int32_t n = family.child_count;
    const uint8_t mother_set = candidates_[family.mother];
    const uint8_t father_set = candidates_[family.father];
    uint8_t mother_marks = 0;
    uint8_t father_marks = 0;
    std::fill_n(child_marks_.begin(), n, uint8_t{0});
    for (int cm = 0; cm < 4; ++cm) {
      if ((mother_set >> cm & 1u) == 0) continue;
      for (int cf = 0; cf < 4; ++cf) {
        if ((father_set >> cf & 1u) == 0) continue;
        const auto& fits = fitting_children[cm][cf];
        // A pair survives only if every child still has a candidate that fits it; without children
        // every pair does. If any member's set is empty no pair survives, and the whole family
        // ends up empty.
        bool explained = true;
        for (int32_t k = 1; k <= n && explained; ++k) {
          const int32_t child = family.child(k);
          explained = (candidates_[child] & fits[autosomal_ || female_[child] != 0 ? 1 : 0]) != 0;
        }
        if (!explained) continue;
        mother_marks = static_cast<uint8_t>(mother_marks | (1u << cm));
        father_marks = static_cast<uint8_t>(father_marks | (1u << cf));
        for (int32_t k = 1; k <= n; ++k) {
          const int32_t child = family.child(k);
          child_marks_[k - 1] = static_cast<uint8_t>(child_marks_[k - 1] |
                                                     (candidates_[child] & fits[autosomal_ || female_[child] != 0]));
        }
      }
    }
    // The marks are subsets of the candidates: a change is a loss.
    auto keep = [&discarded](uint8_t& set, uint8_t marks) {
      if (set != marks) discarded = true;
      set = marks;
    };
    keep(candidates_[family.mother], mother_marks);
    keep(candidates_[family.father], father_marks);
    for (int32_t k = 1; k <= n; ++k) keep(candidates_[family.child(k)], child_marks_[k - 1]);
  }
  return discarded;
}

void FastPeel::write_back(int32_t pedigree, std::span<int8_t> code, std::span<int8_t> phase) const {
  const int32_t first = sd.pedigree_start(pedigree);
  const int32_t last = sd.pedigree_twin_finish(pedigree);
  for (int32_t i = first; i <= last; ++i) {
    const uint8_t set = candidates_[i];
    if (set == 0) {
      // Restarts at the first person because codes already written for earlier members must be
      // overwritten too.
      for (int32_t k = first; k <= last; ++k) {
        code[k - 1] = 3;
        phase[k - 1] = 0;
      }
      return;
    }
    // The bit number is the phased code: 0b0100 gives code 2. Any other set of several genotypes,
    // such as 0b1001, can only stem from a missing code, so leaving code and phase alone keeps
    // that person missing.
    if (std::popcount(set) == 1) {
      code[i - 1] = static_cast<int8_t>(std::countr_zero(set));
      phase[i - 1] = 1;
    } else if (set == both_heterozygotes) {
      code[i - 1] = 1;
      phase[i - 1] = 0;
    }
  }
}

// Even without families the write-back changes codes: an unphased 2 becomes set 0b1000 and returns
// as phased code 3.
void FastPeel::fast_peel(std::span<int8_t> code, std::span<int8_t> phase) {
  initial_candidates(code, phase);
  for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
    if (sd.family_start.allocated())
      while (family_pass(sd.family_start(p), sd.family_finish(p))) {
      }
    write_back(p, code, phase);
  }
}

}  // namespace parlix::fast_peel_option
