/*
 * Narrows, locus by locus, the ordered genotypes that each person of a pedigree can carry, and
 * writes them as lists into sd.genotype_set. For one locus, the sets start from the genotype
 * codes, MZ co-twins are merged into their primary twin, and the nuclear families are swept until
 * a whole sweep removes nothing. Candidates are held as bits of one 64-bit word when the locus has
 * few alleles and as bytes otherwise; both forms follow the same rules and share the index (m - 1)
 * A + (p - 1). A PedigreeLocusSets holds one locus of one pedigree at a time, so its results must
 * be read or stored before the next elimination replaces them.
 */
#include "model/genotype_elimination.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "host/core/alloc.h"
#include "host/core/constants.h"
#include "host/core/messages.h"
#include "host/core/pedigree_view.h"
#include "host/core/structures.h"

namespace parlix::genotype_elimination {
namespace {

// Any sex code other than cfg.female counts as not female, so such a person is treated as
// hemizygous at an X-linked locus.
bool female(int32_t person) { return sd.person(person).sex == cfg.female; }

}  // namespace

// Sets first_person_, a_ and width_ before anything else, because index, set and mask compute
// their positions from them. first_genotype and store rely on the same values and therefore
// describe the latest call.
bool PedigreeLocusSets::eliminate(const PedigreeView& view, int32_t l) {
  first_person_ = view.first_person;
  const int32_t locus_index = cfg.model_locus(l);
  const locus_type& locus = sd.locus(locus_index);
  // A locus without alleles gives width_ 0 and the mask form with empty masks, so every person in
  // the view is reported as left without genotypes.
  a_ = std::max(locus.alleles, 0);
  x_linked_ = locus.chromosome_type == "X";
  width_ = static_cast<std::size_t>(a_) * static_cast<std::size_t>(a_);
  // Eight alleles give 64 ordered genotypes and just fill a word; nine give 81 and need the byte
  // form.
  use_masks_ = width_ <= 64;
  const auto persons = static_cast<std::size_t>(view.persons());
  if (use_masks_) {
    prepare_offspring_masks();
    // Cleared for each locus because the initial candidates are only ORed in.
    masks_.assign(persons, 0);
    for (int32_t i = view.first_person; i <= view.last_twin; ++i) {
      uint64_t& m = mask(i);
      initial(i, locus, locus_index, [&m](std::size_t g) { m |= uint64_t{1} << g; });
    }
  } else {
    sets_.assign(persons * width_, 0);
    for (int32_t i = view.first_person; i <= view.last_twin; ++i) {
      uint8_t* c = set(i);
      initial(i, locus, locus_index, [c](std::size_t g) { c[g] = 1; });
    }
  }
  // From here on the primary twin's set stands for all co-twins, and the family sweeps read and
  // shrink only that one. The co-twins' own sets are out of date until the last loop copies the
  // result back.
  for (int32_t i = view.first_person; i <= view.last_twin; ++i) {
    if (sd.next_twin(i) == 0) continue;
    const int32_t q = primary_twin(i);
    if (q == i) continue;
    if (use_masks_) {
      mask(q) &= mask(i);
      continue;
    }
    uint8_t* primary = set(q);
    const uint8_t* own = set(i);
    // The && keeps every entry at 0 or 1, which the later searches and counts for the value 1
    // depend on.
    for (std::size_t g = 0; g < width_; ++g) primary[g] = primary[g] && own[g];
  }
  bool changed = true;
  // Ends because a set can only lose genotypes. A removal in one family can make a genotype
  // impossible in a family already visited, hence another full sweep after any change.
  while (changed) {
    changed = false;
    // The elimination stands before "|| changed" so that it runs for every family; the other way
    // round, the first change would short-circuit the rest of the sweep.
    for (int32_t f = view.first_family; f <= view.last_family; ++f)
      changed = (use_masks_ ? eliminate_masks(members(f)) : eliminate(members(f))) || changed;
  }
  bool consistent = true;
  for (int32_t i = view.first_person; i <= view.last_twin; ++i) {
    // The copy comes before the emptiness test, so a co-twin is judged by the shared result and
    // not by his or her initial candidates.
    const int32_t q = sd.next_twin(i) == 0 ? i : primary_twin(i);
    if (use_masks_) {
      if (q != i) mask(i) = mask(q);
      if (mask(i) == 0) consistent = false;
      continue;
    }
    if (q != i) std::copy_n(set(q), width_, set(i));
    if (std::find(set(i), set(i) + width_, uint8_t{1}) == set(i) + width_) consistent = false;
  }
  return consistent;
}

std::array<int32_t, 2> PedigreeLocusSets::first_genotype(int32_t person) const {
  if (use_masks_) {
    const uint64_t m = mask(person);
    // An empty mask must be caught here: countr_zero would return 64, which is no genotype index.
    if (m == 0) return {0, 0};
    const auto g = static_cast<int32_t>(std::countr_zero(m));
    // Inverts index: with 3 alleles, g = 5 gives 5 / 3 + 1 = 2 and 5 % 3 + 1 = 3, the genotype (2,
    // 3). The lowest set bit is thus the first genotype in maternal, then paternal order.
    return {g / a_ + 1, g % a_ + 1};
  }
  const uint8_t* s = set(person);
  for (int32_t m = 1; m <= a_; ++m)
    for (int32_t p = 1; p <= a_; ++p)
      if (s[index(m, p)]) return {m, p};
  return {0, 0};
}

void PedigreeLocusSets::store(const PedigreeView& view, int32_t l) const {
  for (int32_t i = view.first_person; i <= view.last_twin; ++i) {
    genotype_set_type& out = sd.genotype_set(i, l);
    const uint8_t* s = use_masks_ ? nullptr : set(i);
    const auto held = [&](int32_t m, int32_t p) {
      const std::size_t g = index(m, p);
      return use_masks_ ? ((mask(i) >> g) & 1U) != 0 : s[g] != 0;
    };
    // The count must equal the number of pairs that the loops below find, since the allele lists
    // are allocated to exactly this length. A person without genotypes gets 0.
    out.genotypes = use_masks_ ? std::popcount(mask(i)) : static_cast<int32_t>(std::count(s, s + width_, uint8_t{1}));
    out.maternal_allele.allocate(out.genotypes);
    out.paternal_allele.allocate(out.genotypes);
    int32_t k = 0;
    for (int32_t m = 1; m <= a_; ++m)
      for (int32_t p = 1; p <= a_; ++p)
        if (held(m, p)) {
          ++k;
          out.maternal_allele(k) = m;
          out.paternal_allele(k) = p;
        }
  }
}

// The entry is kept for the life of the object, so later changes to sex, twins or family members
// in sd are not seen. A call with a higher family number may resize families_ and invalidate a
// reference returned earlier; the sweep finishes with each one before asking for the next.
const PedigreeLocusSets::Members& PedigreeLocusSets::members(int32_t f) {
  const auto k = static_cast<std::size_t>(f);
  if (k >= families_.size()) families_.resize(k + 1);
  Members& m = families_[k];
  if (m.found) return m;
  const family_type& family = sd.family(f);
  m.father = primary_twin(family.father);
  m.mother = primary_twin(family.mother);
  for (int32_t c = 1; c <= family.child_count; ++c) {
    const int32_t child = primary_twin(family.child(c));
    // Co-twins in one sibship map to the same primary twin, who is entered once.
    if (std::find(m.children.begin(), m.children.end(), child) != m.children.end()) continue;
    m.children.push_back(child);
    m.daughters.push_back(female(child) ? 1 : 0);
  }
  m.found = true;
  return m;
}

// Decodes the two stored allele numbers by their signs; the order of the branches matters, as the
// last one takes what the others leave. The same g can be allowed twice, as for a homozygous (a,
// a) tried in both orders, so allow must tolerate repeats.
template <typename Allow>
void PedigreeLocusSets::initial(int32_t i, const locus_type& locus, int32_t locus_index, Allow&& allow) const {
  // A male at an X-linked locus keeps only the homozygous candidates.
  const bool hemizygous = x_linked_ && !female(i);
  // Alleles outside 1..a_ are dropped here, which keeps index within the person's set.
  const auto candidate = [&](int32_t m, int32_t p) {
    if (valid(m) && valid(p) && (!hemizygous || m == p)) allow(index(m, p));
  };
  const int32_t a1 = sd.genotype(1, i, locus_index);
  const int32_t a2 = sd.genotype(2, i, locus_index);
  if (a1 < 0) {
    // The codes are negated bounds, both included: (-4, -6) tries the locus's genotypes 4, 5 and
    // 6.
    for (int32_t g = -a1; g <= -a2; ++g) candidate(locus.genotype_allele(1, g), locus.genotype_allele(2, g));
  } else if (a1 > 0 && a2 > 0) {
    candidate(a1, a2);
    candidate(a2, a1);
  } else if (a1 > 0 && a2 < 0) {
    // A negative second allele marks a known order: (2, -3) allows maternal 2 with paternal 3, but
    // not the reverse.
    candidate(a1, -a2);
  } else {
    // One known allele: (0, a) unordered, (a, 0) maternal, (0, -a) paternal; none: (0, 0).
    for (int32_t x = 1; x <= a_; ++x) {
      for (int32_t y = 1; y <= a_; ++y) {
        // With 3 alleles, (0, 2) fits (1, 2), (2, 1), (2, 2), (2, 3) and (3, 2); for a hemizygous
        // person candidate then leaves only (2, 2).
        const bool fits = (a1 == 0 && a2 == 0) || (a1 == 0 && a2 > 0 && (x == a2 || y == a2)) ||
                          (a1 > 0 && x == a1) || (a1 == 0 && a2 < 0 && y == -a2);
        if (fits) candidate(x, y);
      }
    }
  }
}

// Repeats are dropped, so homozygous parents give fewer than four. For a mother (1, 2) and a
// father (3, 3) at an X-linked locus, a daughter can have (1, 3) or (2, 3), and a son (1, 1) or
// (2, 2).
int32_t PedigreeLocusSets::offspring(bool daughter, int32_t mm, int32_t mp, int32_t fm, int32_t fp,
                                     std::size_t (&out)[4]) const {
  int32_t n = 0;
  auto add = [&](int32_t m, int32_t p) {
    const std::size_t g = index(m, p);
    for (int32_t k = 0; k < n; ++k)
      if (out[k] == g) return;
    out[n++] = g;
  };
  for (const int32_t m : {mm, mp}) {
    if (!x_linked_) {
      add(m, fm);
      add(m, fp);
    } else if (daughter) {
      add(m, fm);
    } else {
      add(m, m);
    }
  }
  return n;
}

void PedigreeLocusSets::prepare_offspring_masks() {
  // The table depends only on the allele count and the linkage type, so successive loci alike in
  // both reuse it. The initial table_alleles_ of -1 matches no locus and forces the first build.
  if (table_alleles_ == a_ && table_x_linked_ == x_linked_) return;
  table_alleles_ = a_;
  table_x_linked_ = x_linked_;
  offspring_masks_.assign(2 * width_ * width_, 0);
  for (int32_t fm = 1; fm <= a_; ++fm)
    for (int32_t fp = 1; fp <= a_; ++fp)
      for (int32_t mm = 1; mm <= a_; ++mm)
        for (int32_t mp = 1; mp <= a_; ++mp)
          for (int32_t daughter = 0; daughter <= 1; ++daughter) {
            std::size_t options[4];
            const int32_t k = offspring(daughter == 1, mm, mp, fm, fp, options);
            uint64_t m = 0;
            for (int32_t j = 0; j < k; ++j) m |= uint64_t{1} << options[j];
            offspring_masks_[2 * (index(fm, fp) * width_ + index(mm, mp)) + static_cast<std::size_t>(daughter)] = m;
          }
}

// Tries every pair of parental genotypes still possible and keeps what occurs in a pair that suits
// all children at once. The sets change only after the loops, so all pairs are tested against the
// same state. If one member's set is empty, no pair fits and the whole family's sets become empty.
bool PedigreeLocusSets::eliminate_masks(const Members& family) {
  const std::size_t children = family.children.size();
  kept_masks_.assign(children, 0);
  found_masks_.resize(children);
  uint64_t keep_father = 0;
  uint64_t keep_mother = 0;
  const uint64_t mother_set = mask(family.mother);
  // fs &= fs - 1 clears the lowest set bit, so the loop visits only the genotypes still possible.
  for (uint64_t fs = mask(family.father); fs != 0; fs &= fs - 1) {
    const auto gf = static_cast<std::size_t>(std::countr_zero(fs));
    for (uint64_t ms = mother_set; ms != 0; ms &= ms - 1) {
      const auto gm = static_cast<std::size_t>(std::countr_zero(ms));
      const uint64_t* given = offspring_masks_.data() + 2 * (gf * width_ + gm);
      bool fits = true;
      for (std::size_t c = 0; c < children && fits; ++c) {
        found_masks_[c] = mask(family.children[c]) & given[family.daughters[c]];
        fits = found_masks_[c] != 0;
      }
      if (!fits) continue;
      keep_father |= uint64_t{1} << gf;
      keep_mother |= uint64_t{1} << gm;
      // Merged only once every child has fitted: a pair that fails at a later child must not keep
      // genotypes for the earlier ones.
      for (std::size_t c = 0; c < children; ++c) kept_masks_[c] |= found_masks_[c];
    }
  }
  bool changed = false;
  const auto restrict_mask = [&changed](uint64_t& s, uint64_t keep) {
    if ((s & ~keep) == 0) return;
    s &= keep;
    changed = true;
  };
  restrict_mask(mask(family.father), keep_father);
  restrict_mask(mask(family.mother), keep_mother);
  for (std::size_t c = 0; c < children; ++c) restrict_mask(mask(family.children[c]), kept_masks_[c]);
  return changed;
}

// Does the same as eliminate_masks on byte sets, working out the offspring for each pair instead
// of reading a table, whose size would grow with the fourth power of the allele count.
bool PedigreeLocusSets::eliminate(const Members& family) {
  const std::vector<int32_t>& children = family.children;
  const std::size_t n = width_;
  const std::size_t members = children.size() + 2;
  // keep_: the father's, the mother's, then each child's genotypes found in a compatible triple.
  keep_.assign(members * n, 0);
  uint8_t* keep_father = keep_.data();
  uint8_t* keep_mother = keep_father + n;
  counts_.resize(children.size());
  found_.resize(children.size());
  const uint8_t* fs = set(family.father);
  const uint8_t* ms = set(family.mother);
  for (int32_t fm = 1; fm <= a_; ++fm) {
    for (int32_t fp = 1; fp <= a_; ++fp) {
      if (!fs[index(fm, fp)]) continue;
      for (int32_t mm = 1; mm <= a_; ++mm) {
        for (int32_t mp = 1; mp <= a_; ++mp) {
          if (!ms[index(mm, mp)]) continue;
          bool fits = true;
          for (std::size_t c = 0; c < children.size() && fits; ++c) {
            std::size_t options[4];
            const int32_t k = offspring(family.daughters[c] == 1, mm, mp, fm, fp, options);
            const uint8_t* cs = set(children[c]);
            // The inner loop stops at the first child that does not fit, leaving the counts of
            // later children from an earlier pair; they are read only when all children fitted and
            // were thus refreshed.
            counts_[c] = 0;
            for (int32_t j = 0; j < k; ++j)
              if (cs[options[j]]) found_[c][static_cast<std::size_t>(counts_[c]++)] = options[j];
            fits = counts_[c] > 0;
          }
          if (!fits) continue;
          keep_father[index(fm, fp)] = 1;
          keep_mother[index(mm, mp)] = 1;
          for (std::size_t c = 0; c < children.size(); ++c)
            for (int32_t j = 0; j < counts_[c]; ++j) keep_[(c + 2) * n + found_[c][static_cast<std::size_t>(j)]] = 1;
        }
      }
    }
  }
  bool changed = restrict_to(set(family.father), keep_father);
  changed = restrict_to(set(family.mother), keep_mother) || changed;
  for (std::size_t c = 0; c < children.size(); ++c)
    changed = restrict_to(set(children[c]), keep_.data() + (c + 2) * n) || changed;
  return changed;
}

bool PedigreeLocusSets::restrict_to(uint8_t* s, const uint8_t* keep) const {
  bool changed = false;
  for (std::size_t g = 0; g < width_; ++g) {
    if (s[g] && !keep[g]) {
      s[g] = 0;
      changed = true;
    }
  }
  return changed;
}

namespace {

bool allocate_sets() {
  // Arrays that already have the right shape are reused with their contents, so a run for one
  // pedigree leaves the sets of the others in place.
  const bool fits = sd.genotype_set.allocated() && sd.genotype_set.size(1) == cfg.people &&
                    sd.genotype_set.size(2) == cfg.model_loci && sd.multi_genotypes.allocated() &&
                    sd.multi_genotypes.size() == cfg.people;
  if (fits) return true;
  if (!allocate_or_report(sd.genotype_set, "GENOTYPE SET", true, cfg.people, cfg.model_loci) ||
      !allocate_or_report(sd.multi_genotypes, "GENOTYPE SET", true, cfg.people)) {
    sd.run_status.stop_program = 1;
    return false;
  }
  return true;
}

// multi_genotypes of the persons of the view, held below 2^31.
void count_multi_genotypes(const PedigreeView& view) {
  for (int32_t i = view.first_person; i <= view.last_twin; ++i) {
    int64_t n = 1;
    // Capping after each locus keeps the next product below 2^62, within int64_t. A locus with no
    // genotypes makes the count 0, and it stays 0.
    for (int32_t l = 1; l <= cfg.model_loci; ++l)
      n = std::min<int64_t>(n * sd.genotype_set(i, l).genotypes, std::numeric_limits<int32_t>::max());
    sd.multi_genotypes(i) = static_cast<int32_t>(n);
  }
}

}  // namespace

void infer(int32_t pedigree, int32_t& error, Inconsistency inconsistency) {
  error = 0;
  if (!allocate_sets()) {
    error = 1;
    return;
  }
  const int32_t first = pedigree == 0 ? 1 : pedigree;
  const int32_t last = pedigree == 0 ? cfg.pedigrees : pedigree;
  try {
    // One object serves all pedigrees, so its buffers and the offspring table carry over from one
    // to the next.
    PedigreeLocusSets elimination;
    for (int32_t p = first; p <= last; ++p) {
      const PedigreeView view = make_pedigree_view(p);
      for (int32_t l = 1; l <= cfg.model_loci; ++l) {
        if (!elimination.eliminate(view, l)) {
          const bool skips = inconsistency == Inconsistency::skips_locus;
          const std::string head =
              msg::cat(skips ? msg::warning_head : msg::error_head, "THE GENOTYPES OF PEDIGREE ",
                       sd.pedigree_summary(p).name.trim(), " ARE INCONSISTENT AT LOCUS ",
                       sd.locus(cfg.model_locus(l)).name.trim(), ".");
          if (skips)
            msg::write(msg::Route::Standard, {head, " THE LOCUS IS SKIPPED."});
          else
            msg::write(msg::Route::Standard, {head});
          // Set in both modes, so a caller that skips loci also sees error = 1. The walk goes on,
          // so that every inconsistent locus is reported.
          error = 1;
        }
        // Stored even when inconsistent, so the arrays hold this locus's result, with empty lists
        // where nothing is left, and count_multi_genotypes can read every locus afterwards.
        elimination.store(view, l);
      }
      count_multi_genotypes(view);
    }
  } catch (const std::bad_alloc&) {
    report_out_of_memory("GENOTYPE SET", true);
    sd.run_status.stop_program = 1;
    error = 1;
  }
}

}  // namespace parlix::genotype_elimination
