#include "input/pedigree/pedigree_checks.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "host/core/constants.h"
#include "host/core/fortran_format.h"
#include "host/core/messages.h"
#include "host/core/option_rules.h"
#include "host/core/structures.h"
#include "input/pedigree/pedigree_messages.h"

namespace parlix::data_readers {
namespace {

// An error naming a person of the pedigree (or a pair of twins): its first line, the pedigree,
// the fault and a closing blank line.
void pedigree_error(const std::string& first, const std::string& pedigree, const std::string& fault,
                    int32_t& error) {
  write_data_error({first, " IN PEDIGREE NAMED " + pedigree, fault, " "}, error);
}

// Whether a parent that is not in the pedigree was dropped for want of SNP genotypes.
bool dropped_parent(const std::vector<FixedText<8>>& dropped, const FixedText<8>& parent, int32_t found) {
  return found == 0 && !parent.is_blank() && std::find(dropped.begin(), dropped.end(), parent) != dropped.end();
}

// Parent names resolved to persons of the pedigree: the last person of that name wins. A blank
// parent name is not looked up (it would find a person whose own name is blank). A child of a
// parent dropped for want of SNP genotypes keeps no parent: the analysis that drops persons takes
// them as unrelated, and a person has both parents or none. With both parents found, the female
// one is moved into the mother slot.
void resolve_parents(int32_t s, int32_t f, const std::string& pedigree, const std::vector<FixedText<8>>& dropped,
                     int32_t& error) {
  for (int32_t i = s; i <= f; ++i) {
    sd.father(i) = 0;
    sd.mother(i) = 0;
    person_type& child = sd.person(i);
    if (child.father_name == child.mother_name) continue;
    for (int32_t b = s; b <= f; ++b) {
      const FixedText<8>& name = sd.person(b).name;
      if (!child.father_name.is_blank() && name == child.father_name) sd.father(i) = b;
      if (!child.mother_name.is_blank() && name == child.mother_name) sd.mother(i) = b;
    }
    if (dropped_parent(dropped, child.father_name, sd.father(i)) ||
        dropped_parent(dropped, child.mother_name, sd.mother(i))) {
      child.father_name.blank();
      child.mother_name.blank();
      sd.father(i) = 0;
      sd.mother(i) = 0;
      continue;
    }
    const std::string name = child.name.str();
    if (sd.father(i) == 0 && !child.father_name.is_blank()) {
      pedigree_error(" *** ERROR *** PARENT NUMBER 1 OF INDIVIDUAL NAMED " + name, pedigree,
                     " IS NOT IN THE PEDIGREE.", error);
    }
    if (sd.mother(i) == 0 && !child.mother_name.is_blank()) {
      pedigree_error(" *** ERROR *** PARENT NUMBER 2 OF INDIVIDUAL NAMED " + name, pedigree,
                     " IS NOT IN THE PEDIGREE.", error);
    }
    if (sd.father(i) == 0 || sd.mother(i) == 0) continue;
    if (sd.person(sd.father(i)).sex == sd.person(sd.mother(i)).sex) {
      pedigree_error(" *** ERROR *** INDIVIDUAL NAMED " + name, pedigree, " HAS PARENTS OF THE SAME SEX.", error);
    }
    if (sd.person(sd.father(i)).sex == cfg.female) {
      std::swap(child.father_name, child.mother_name);
      std::swap(sd.father(i), sd.mother(i));
    }
  }
}

// Member b of the twin set of primary e against its primary: parents, sex and, unless genotyping
// errors are allowed, the phenotypes at the model loci other than the affection locus, where a
// blank phenotype takes the other's unless the option keeps the co-twins' phenotypes as read.
void compare_cotwins(int32_t e, int32_t b, const std::string& pedigree, int32_t& error) {
  person_type& primary = sd.person(e);
  person_type& member = sd.person(b);
  const std::string pair = " *** ERROR *** MZ TWINS NAMED " + primary.name.str() + " AND " + member.name.str();
  if (!(member.father_name == primary.father_name) || !(member.mother_name == primary.mother_name))
    pedigree_error(pair, pedigree, " HAVE DIFFERENT PARENTS.", error);
  if (!(member.sex == primary.sex)) pedigree_error(pair, pedigree, " ARE OF OPPOSITE SEX.", error);
  const bool phenotypes_may_differ = option_rules::holds(option_rules::current().twin_phenotypes_may_differ, cfg);
  if (cfg.genotyping_errors_possible == 1 || phenotypes_may_differ) return;
  const bool keeps_blanks = option_rules::current().keeps_cotwin_phenotypes;
  for (int32_t j = 1; j <= cfg.model_loci; ++j) {
    const int32_t l = cfg.model_locus(j);
    if (l == cfg.affected_number) continue;
    int32_t& mine = member.phenotype_code(l);
    int32_t& theirs = primary.phenotype_code(l);
    if (mine == theirs) continue;
    const bool mine_blank = member.phenotype(l).is_blank();
    const bool theirs_blank = primary.phenotype(l).is_blank();
    if (!mine_blank && !theirs_blank) {
      pedigree_error(pair, pedigree, " HAVE DIFFERENT PHENOTYPES AT THE LOCUS NAMED " + sd.locus(l).name.str(),
                     error);
    } else if (keeps_blanks) {
      continue;
    } else if (theirs_blank) {
      theirs = mine;
    } else {
      mine = theirs;
    }
  }
}

// The twin sets of the pedigree; returns the number of secondary co-twins.
int32_t check_twin_sets(const PedigreeReading& r, const std::string& pedigree, int32_t& error) {
  int32_t secondary = 0;
  for (int32_t k = 1; k <= r.twin_sets; ++k) {
    const int32_t e = r.primary_twin(k);
    const std::string primary = sd.person(e).name.str();
    int32_t size = 1;
    if (sd.next_twin(e) <= 0) {
      pedigree_error(" *** ERROR *** INDIVIDUAL NAMED " + primary, pedigree, " IS AN MZ TWIN WITH NO IDENTICAL SIBS.",
                     error);
    }
    for (int32_t b = sd.next_twin(e); b > 0; b = sd.next_twin(b)) {
      compare_cotwins(e, b, pedigree, error);
      ++size;
      ++secondary;
    }
    if (size > 2) {
      const std::vector<std::string> lines = {" *** WARNING *** INDIVIDUAL NAMED " + primary,
                                              " IN PEDIGREE NAMED " + pedigree,
                                              " IS AN MZ TWIN WITH MORE THAN ONE IDENTICAL SIBLING."};
      const std::vector<fmt::Item> items(lines.begin(), lines.end());
      msg::write(msg::Route::Standard, items);
    }
  }
  return secondary;
}

// A parent who belongs to a twin set is replaced by the set's primary; the names stay.
void point_to_primaries(const PedigreeReading& r, int32_t s, int32_t f) {
  const auto primary_of = [&](int32_t parent) {
    const FixedText<8>& designator = sd.person(parent).twin_designator;
    if (designator.is_blank()) return parent;
    for (int32_t k = 1; k <= r.twin_sets; ++k)
      if (sd.person(r.primary_twin(k)).twin_designator == designator) return r.primary_twin(k);
    return parent;
  };
  for (int32_t i = s; i <= f; ++i) {
    if (sd.father(i) != 0) sd.father(i) = primary_of(sd.father(i));
    if (sd.mother(i) != 0) sd.mother(i) = primary_of(sd.mother(i));
  }
}

// A name as read on a line of the pedigree.
struct NameOnLine {
  FixedText<10> name;
  int64_t line;
};

// Names (`names`, one namespace: persons and the parents that name them, or twin designators)
// that a person record keeps as the same 8 characters though they were written differently are
// refused, one message per kept name. True when some were.
bool refuse_merged_names(std::vector<NameOnLine>& names, const std::string& pedigree, int32_t& error) {
  const auto kept = [](const NameOnLine& n) { return kept_name(n.name); };
  std::stable_sort(names.begin(), names.end(), [&](const NameOnLine& a, const NameOnLine& b) {
    return !(kept(a) == kept(b)) ? kept(a).view() < kept(b).view() : a.name.view() < b.name.view();
  });
  bool merged = false;
  for (std::size_t a = 0; a < names.size();) {
    std::size_t b = a + 1;
    while (b < names.size() && kept(names[b]) == kept(names[a])) ++b;
    if (!(names[a].name == names[b - 1].name)) {
      merged = true;
      std::size_t other = a + 1;
      while (names[other].name == names[a].name) ++other;
      const NameOnLine& first = names[a].line <= names[other].line ? names[a] : names[other];
      const NameOnLine& second = names[a].line <= names[other].line ? names[other] : names[a];
      write_data_error({" *** ERROR *** IN PEDIGREE NAMED " + pedigree + ", THE NAMES " + first.name.str() +
                            " (LINE " + msg::int_text(first.line) + ") AND " + second.name.str() + " (LINE " +
                            msg::int_text(second.line) + ")",
                        " OF THE PEDIGREE FILE " + cfg.pedigree_file.str() + " ARE BOTH KEPT AS " +
                            kept(names[a]).str() + ": A NAME KEEPS 8 " +
                            std::string(width_unit(first.name.view())) + ".",
                        " "},
                       error);
    }
    a = b;
  }
  return merged;
}

// Names longer than the 8 characters a person record keeps: two that become one are refused;
// otherwise the lines are counted for one warning after the last pedigree.
void check_cut_names(PedigreeReading& r, const std::string& pedigree, int32_t& error) {
  bool long_name = false;
  for (const PedigreeReading::NamesAsRead& n : r.names_as_read)
    for (const FixedText<10>* t : {&n.person, &n.parent_1, &n.parent_2, &n.twin_designator})
      long_name |= t->len_trim() > 8;
  if (!long_name) return;
  std::vector<NameOnLine> persons, designators;
  for (const PedigreeReading::NamesAsRead& n : r.names_as_read) {
    for (const FixedText<10>* t : {&n.person, &n.parent_1, &n.parent_2})
      if (!t->is_blank()) persons.push_back({*t, n.line});
    if (!n.twin_designator.is_blank()) designators.push_back({n.twin_designator, n.line});
  }
  const bool persons_merged = refuse_merged_names(persons, pedigree, error);
  if (refuse_merged_names(designators, pedigree, error) || persons_merged) return;
  for (const PedigreeReading::NamesAsRead& n : r.names_as_read) {
    for (const FixedText<10>* t : {&n.person, &n.parent_1, &n.parent_2, &n.twin_designator}) {
      if (t->len_trim() <= 8) continue;
      if (r.cut_name_lines++ == 0) {
        r.first_cut_line = n.line;
        r.first_cut_name = *t;
      }
      break;
    }
  }
}

}  // namespace

void warn_of_cut_names(const PedigreeReading& r) {
  if (r.cut_name_lines == 0) return;
  write_reading_warning({msg::cat(msg::warning_head, msg::int_text(r.cut_name_lines), " LINES OF THE PEDIGREE FILE ",
                                  cfg.pedigree_file.trim()),
                         msg::cat(" GIVE NAMES LONGER THAN THE 8 ", width_unit(r.first_cut_name.view()),
                                  " A NAME KEEPS; THE FIRST IS LINE ", msg::int_text(r.first_cut_line), ","),
                         msg::cat(" WHERE ", r.first_cut_name.trim(), " IS KEPT AS ",
                                  kept_name(r.first_cut_name).trim(), ".")});
}

int32_t check_pedigree(PedigreeReading& r, int32_t& error) {
  const int32_t p = cfg.pedigree;
  const int32_t s = sd.pedigree_start(p);
  const int32_t f = sd.pedigree_finish(p);
  pedigree_summary_type& summary = sd.pedigree_summary(p);
  summary.name = r.line.pedigree_name;
  summary.females += cfg.females;
  summary.males += cfg.males;
  sd.pedigree_twin_finish(p) = f;

  const std::string pedigree = r.line.pedigree_name.str();
  check_cut_names(r, pedigree, error);
  resolve_parents(s, f, pedigree, r.dropped_names, error);
  const int32_t secondary = check_twin_sets(r, pedigree, error);
  if (error == 0) point_to_primaries(r, s, f);
  return secondary;
}

}  // namespace parlix::data_readers
