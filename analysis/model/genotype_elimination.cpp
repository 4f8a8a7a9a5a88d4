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

// The ordered genotypes of one person at one locus of A alleles: possible[(m - 1) A + (p - 1)]
// for maternal allele m and paternal allele p.
using Candidates = std::vector<uint8_t>;

bool female(int32_t person) { return sd.person(person).sex == cfg.female; }

// One pedigree at one model locus.
class LocusElimination {
 public:
  LocusElimination(const PedigreeView& view, int32_t l)
      : view_(view),
        locus_(sd.locus(cfg.model_locus(l))),
        locus_index_(cfg.model_locus(l)),
        a_(std::max(locus_.alleles, 0)),
        x_linked_(locus_.chromosome_type == "X"),
        sets_(static_cast<std::size_t>(view.persons())) {}

  // False when some person is left without genotypes.
  bool run() {
    for (int32_t i = view_.first_person; i <= view_.last_twin; ++i) set(i) = initial(i);
    for (int32_t i = view_.first_person; i <= view_.last_twin; ++i) {
      const int32_t q = primary_twin(i);
      if (q == i) continue;
      Candidates& primary = set(q);
      const Candidates& own = set(i);
      for (std::size_t g = 0; g < primary.size(); ++g) primary[g] = primary[g] && own[g];
    }
    bool changed = true;
    while (changed) {
      changed = false;
      for (int32_t f = view_.first_family; f <= view_.last_family; ++f) changed = eliminate(sd.family(f)) || changed;
    }
    bool consistent = true;
    for (int32_t i = view_.first_person; i <= view_.last_twin; ++i) {
      const int32_t q = primary_twin(i);
      if (q != i) set(i) = set(q);
      if (std::find(set(i).begin(), set(i).end(), uint8_t{1}) == set(i).end()) consistent = false;
    }
    return consistent;
  }

  void store(int32_t l) const {
    for (int32_t i = view_.first_person; i <= view_.last_twin; ++i) {
      const Candidates& s = sets_[static_cast<std::size_t>(i - view_.first_person)];
      genotype_set_type& out = sd.genotype_set(i, l);
      out.genotypes = static_cast<int32_t>(std::count(s.begin(), s.end(), uint8_t{1}));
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

 private:
  std::size_t index(int32_t m, int32_t p) const { return static_cast<std::size_t>((m - 1) * a_ + (p - 1)); }
  Candidates& set(int32_t i) { return sets_[static_cast<std::size_t>(i - view_.first_person)]; }
  bool valid(int32_t a) const { return a >= 1 && a <= a_; }
  void allow(Candidates& c, int32_t m, int32_t p) const {
    if (valid(m) && valid(p)) c[index(m, p)] = 1;
  }

  // The candidates that the person's genotype code allows.
  Candidates initial(int32_t i) const {
    Candidates c(static_cast<std::size_t>(a_) * static_cast<std::size_t>(a_), 0);
    const int32_t a1 = sd.genotype(1, i, locus_index_);
    const int32_t a2 = sd.genotype(2, i, locus_index_);
    if (a1 < 0) {
      for (int32_t g = -a1; g <= -a2; ++g) allow(c, locus_.genotype_allele(1, g), locus_.genotype_allele(2, g));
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
    return c;
  }

  // The child's ordered genotypes that a mother genotype (mm, mp) and a father genotype (fm, fp)
  // can give it, written into out; returns their number (at most 4).
  int32_t offspring(bool daughter, int32_t mm, int32_t mp, int32_t fm, int32_t fp, std::size_t (&out)[4]) const {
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

  // One pass over a nuclear family; true when a set lost a genotype.
  bool eliminate(const family_type& family) {
    const int32_t father = primary_twin(family.father);
    const int32_t mother = primary_twin(family.mother);
    std::vector<int32_t> children;
    for (int32_t c = 1; c <= family.child_count; ++c) {
      const int32_t child = primary_twin(family.child(c));
      if (std::find(children.begin(), children.end(), child) == children.end()) children.push_back(child);
    }
    const std::size_t n = set(father).size();
    Candidates keep_father(n, 0);
    Candidates keep_mother(n, 0);
    std::vector<Candidates> keep_child(children.size(), Candidates(n, 0));
    std::vector<int32_t> counts(children.size());
    std::vector<std::array<std::size_t, 4>> found(children.size());
    const Candidates& fs = set(father);
    const Candidates& ms = set(mother);
    for (int32_t fm = 1; fm <= a_; ++fm) {
      for (int32_t fp = 1; fp <= a_; ++fp) {
        if (!fs[index(fm, fp)]) continue;
        for (int32_t mm = 1; mm <= a_; ++mm) {
          for (int32_t mp = 1; mp <= a_; ++mp) {
            if (!ms[index(mm, mp)]) continue;
            bool fits = true;
            for (std::size_t c = 0; c < children.size() && fits; ++c) {
              std::size_t options[4];
              const int32_t k = offspring(female(children[c]), mm, mp, fm, fp, options);
              const Candidates& cs = set(children[c]);
              counts[c] = 0;
              for (int32_t j = 0; j < k; ++j)
                if (cs[options[j]]) found[c][static_cast<std::size_t>(counts[c]++)] = options[j];
              fits = counts[c] > 0;
            }
            if (!fits) continue;
            keep_father[index(fm, fp)] = 1;
            keep_mother[index(mm, mp)] = 1;
            for (std::size_t c = 0; c < children.size(); ++c)
              for (int32_t j = 0; j < counts[c]; ++j) keep_child[c][found[c][static_cast<std::size_t>(j)]] = 1;
          }
        }
      }
    }
    bool changed = restrict_to(set(father), keep_father);
    changed = restrict_to(set(mother), keep_mother) || changed;
    for (std::size_t c = 0; c < children.size(); ++c) changed = restrict_to(set(children[c]), keep_child[c]) || changed;
    return changed;
  }

  static bool restrict_to(Candidates& s, const Candidates& keep) {
    bool changed = false;
    for (std::size_t g = 0; g < s.size(); ++g) {
      if (s[g] && !keep[g]) {
        s[g] = 0;
        changed = true;
      }
    }
    return changed;
  }

  const PedigreeView view_;
  const locus_type& locus_;
  const int32_t locus_index_;
  const int32_t a_;
  const bool x_linked_;
  std::vector<Candidates> sets_;
};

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
    for (int32_t p = first; p <= last; ++p) {
      const PedigreeView view = make_pedigree_view(p);
      for (int32_t l = 1; l <= cfg.model_loci; ++l) {
        LocusElimination elimination(view, l);
        if (!elimination.run()) {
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
        elimination.store(l);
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
