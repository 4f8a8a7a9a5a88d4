#include "model/genotype_elimination.h"

#include <algorithm>
#include <array>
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

bool female(int32_t person) { return sd.person(person).sex == cfg.female; }

}  // namespace

bool PedigreeLocusSets::eliminate(const PedigreeView& view, int32_t l) {
  first_person_ = view.first_person;
  const locus_type& locus = sd.locus(cfg.model_locus(l));
  a_ = std::max(locus.alleles, 0);
  x_linked_ = locus.chromosome_type == "X";
  width_ = static_cast<std::size_t>(a_) * static_cast<std::size_t>(a_);
  sets_.assign(static_cast<std::size_t>(view.persons()) * width_, 0);
  for (int32_t i = view.first_person; i <= view.last_twin; ++i) initial(i, locus, cfg.model_locus(l));
  for (int32_t i = view.first_person; i <= view.last_twin; ++i) {
    const int32_t q = primary_twin(i);
    if (q == i) continue;
    uint8_t* primary = set(q);
    const uint8_t* own = set(i);
    for (std::size_t g = 0; g < width_; ++g) primary[g] = primary[g] && own[g];
  }
  bool changed = true;
  while (changed) {
    changed = false;
    for (int32_t f = view.first_family; f <= view.last_family; ++f) changed = eliminate(sd.family(f)) || changed;
  }
  bool consistent = true;
  for (int32_t i = view.first_person; i <= view.last_twin; ++i) {
    const int32_t q = primary_twin(i);
    if (q != i) std::copy_n(set(q), width_, set(i));
    if (std::find(set(i), set(i) + width_, uint8_t{1}) == set(i) + width_) consistent = false;
  }
  return consistent;
}

std::array<int32_t, 2> PedigreeLocusSets::first_genotype(int32_t person) const {
  const uint8_t* s = set(person);
  for (int32_t m = 1; m <= a_; ++m)
    for (int32_t p = 1; p <= a_; ++p)
      if (s[index(m, p)]) return {m, p};
  return {0, 0};
}

void PedigreeLocusSets::store(const PedigreeView& view, int32_t l) const {
  for (int32_t i = view.first_person; i <= view.last_twin; ++i) {
    const uint8_t* s = set(i);
    genotype_set_type& out = sd.genotype_set(i, l);
    out.genotypes = static_cast<int32_t>(std::count(s, s + width_, uint8_t{1}));
    out.maternal_allele.allocate(out.genotypes);
    out.paternal_allele.allocate(out.genotypes);
    int32_t k = 0;
    for (int32_t m = 1; m <= a_; ++m)
      for (int32_t p = 1; p <= a_; ++p)
        if (s[index(m, p)]) {
          ++k;
          out.maternal_allele(k) = m;
          out.paternal_allele(k) = p;
        }
  }
}

void PedigreeLocusSets::allow(uint8_t* c, int32_t m, int32_t p) const {
  if (valid(m) && valid(p)) c[index(m, p)] = 1;
}

void PedigreeLocusSets::initial(int32_t i, const locus_type& locus, int32_t locus_index) {
  uint8_t* c = set(i);
  const int32_t a1 = sd.genotype(1, i, locus_index);
  const int32_t a2 = sd.genotype(2, i, locus_index);
  if (a1 < 0) {
    for (int32_t g = -a1; g <= -a2; ++g) allow(c, locus.genotype_allele(1, g), locus.genotype_allele(2, g));
  } else if (a1 > 0 && a2 > 0) {
    allow(c, a1, a2);
    allow(c, a2, a1);
  } else if (a1 > 0 && a2 < 0) {
    allow(c, a1, -a2);
  } else {
    // One known allele: (0, a) unordered, (a, 0) maternal, (0, -a) paternal; none: (0, 0).
    for (int32_t x = 1; x <= a_; ++x) {
      for (int32_t y = 1; y <= a_; ++y) {
        const bool fits = (a1 == 0 && a2 == 0) || (a1 == 0 && a2 > 0 && (x == a2 || y == a2)) ||
                          (a1 > 0 && x == a1) || (a1 == 0 && a2 < 0 && y == -a2);
        if (fits) allow(c, x, y);
      }
    }
  }
  if (x_linked_ && !female(i))
    for (int32_t m = 1; m <= a_; ++m)
      for (int32_t p = 1; p <= a_; ++p)
        if (m != p) c[index(m, p)] = 0;
}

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

bool PedigreeLocusSets::eliminate(const family_type& family) {
  const int32_t father = primary_twin(family.father);
  const int32_t mother = primary_twin(family.mother);
  children_.clear();
  for (int32_t c = 1; c <= family.child_count; ++c) {
    const int32_t child = primary_twin(family.child(c));
    if (std::find(children_.begin(), children_.end(), child) == children_.end()) children_.push_back(child);
  }
  const std::size_t n = width_;
  const std::size_t members = children_.size() + 2;
  // keep_: the father's, the mother's, then each child's genotypes found in a compatible triple.
  keep_.assign(members * n, 0);
  uint8_t* keep_father = keep_.data();
  uint8_t* keep_mother = keep_father + n;
  counts_.resize(children_.size());
  found_.resize(children_.size());
  const uint8_t* fs = set(father);
  const uint8_t* ms = set(mother);
  for (int32_t fm = 1; fm <= a_; ++fm) {
    for (int32_t fp = 1; fp <= a_; ++fp) {
      if (!fs[index(fm, fp)]) continue;
      for (int32_t mm = 1; mm <= a_; ++mm) {
        for (int32_t mp = 1; mp <= a_; ++mp) {
          if (!ms[index(mm, mp)]) continue;
          bool fits = true;
          for (std::size_t c = 0; c < children_.size() && fits; ++c) {
            std::size_t options[4];
            const int32_t k = offspring(female(children_[c]), mm, mp, fm, fp, options);
            const uint8_t* cs = set(children_[c]);
            counts_[c] = 0;
            for (int32_t j = 0; j < k; ++j)
              if (cs[options[j]]) found_[c][static_cast<std::size_t>(counts_[c]++)] = options[j];
            fits = counts_[c] > 0;
          }
          if (!fits) continue;
          keep_father[index(fm, fp)] = 1;
          keep_mother[index(mm, mp)] = 1;
          for (std::size_t c = 0; c < children_.size(); ++c)
            for (int32_t j = 0; j < counts_[c]; ++j) keep_[(c + 2) * n + found_[c][static_cast<std::size_t>(j)]] = 1;
        }
      }
    }
  }
  bool changed = restrict_to(set(father), keep_father);
  changed = restrict_to(set(mother), keep_mother) || changed;
  for (std::size_t c = 0; c < children_.size(); ++c)
    changed = restrict_to(set(children_[c]), keep_.data() + (c + 2) * n) || changed;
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
  const bool fits = sd.genotype_set.allocated() && sd.genotype_set.size(1) == cfg.people &&
                    sd.genotype_set.size(2) == cfg.model_loci && sd.multi_genotypes.allocated() &&
                    sd.multi_genotypes.size() == cfg.people;
  if (fits) return true;
  if (!allocate_or_report(sd.genotype_set, "GENOTYPE SET", true, cfg.people, cfg.model_loci) ||
      !allocate_or_report(sd.multi_genotypes, "GENOTYPE SET", true, cfg.people)) {
    cfg.stop_program = 1;
    return false;
  }
  return true;
}

// multi_genotypes of the persons of the view, held below 2^31.
void count_multi_genotypes(const PedigreeView& view) {
  for (int32_t i = view.first_person; i <= view.last_twin; ++i) {
    int64_t n = 1;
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
          error = 1;
        }
        elimination.store(view, l);
      }
      count_multi_genotypes(view);
    }
  } catch (const std::bad_alloc&) {
    report_out_of_memory("GENOTYPE SET", true);
    cfg.stop_program = 1;
    error = 1;
  }
}

}  // namespace parlix::genotype_elimination
