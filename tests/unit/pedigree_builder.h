// Hand-made pedigrees stored in the shared data as the person checks leave them at the end of the
// second pass: file order, pedigree_finish = pedigree_twin_finish, parents resolved, twin chains
// in file order, founder and sex counts. For the tests of the structure routines and of the
// completion stage.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "host/core/constants.h"
#include "host/core/structures.h"
#include "input/pedigree/pedigree_structure.h"

namespace pedigree_builder {

using namespace parlix;

// One person: name, parents as positions within the pedigree (1-based, 0 = none), sex ("M" or
// "F"), twin designator and phenotype texts (one per column; missing ones are blank).
struct Member {
  Member(std::string n, int32_t f, int32_t m, std::string s = "M", std::string t = "",
         std::vector<std::string> texts_ = {})
      : name(std::move(n)), father(f), mother(m), sex(std::move(s)), twin(std::move(t)), texts(std::move(texts_)) {}
  std::string name;
  int32_t father;
  int32_t mother;
  std::string sex;
  std::string twin;
  std::vector<std::string> texts;
};

// One pedigree: its members, name (P1, P2, ... when empty) and copies.
struct Pedigree {
  Pedigree(std::vector<Member> m) : members(std::move(m)) {}  // NOLINT: a member list alone is a pedigree
  Pedigree(std::string n, int32_t c, std::vector<Member> m) : members(std::move(m)), name(std::move(n)), copies(c) {}
  std::vector<Member> members;
  std::string name;
  int32_t copies = 1;
};

// What the person checks hand over for one pedigree.
struct Twins {
  int32_t sets = 0;
  FArray<int32_t, 1> primary_twin;
  int32_t secondary = 0;
};

// Replaces the shared data by the pedigrees; every person gets `columns` phenotype texts. The
// configuration is left as it is apart from pedigrees, people, females and males.
inline std::vector<Twins> build(const std::vector<Pedigree>& pedigrees, int32_t columns = 0) {
  reset_shared_data();
  int32_t people = 0;
  for (const auto& p : pedigrees) people += static_cast<int32_t>(p.members.size());
  cfg.pedigrees = static_cast<int32_t>(pedigrees.size());
  cfg.people = people;
  cfg.females = 0;
  cfg.males = 0;
  for (auto* a : {&sd.pedigree_start, &sd.pedigree_finish, &sd.pedigree_twin_finish, &sd.female_founders,
                  &sd.male_founders, &sd.female_meioses, &sd.male_meioses, &sd.pedigree_copies})
    a->allocate(cfg.pedigrees);
  sd.pedigree_summary.allocate(cfg.pedigrees);
  for (auto* a : {&sd.father, &sd.mother, &sd.next_twin, &sd.perm_people, &sd.perm_proband}) a->allocate(people);
  sd.person.allocate(people);
  sd.offspring.allocate(people);
  sd.mate.allocate(people);

  std::vector<Twins> twins(pedigrees.size());
  int32_t next = 1;
  for (std::size_t q = 0; q < pedigrees.size(); ++q) {
    const int32_t p = static_cast<int32_t>(q + 1);
    const Pedigree& pedigree = pedigrees[q];
    const std::string pedigree_name = pedigree.name.empty() ? "P" + std::to_string(p) : pedigree.name;
    const int32_t first = next;
    sd.pedigree_start(p) = first;
    sd.pedigree_copies(p) = pedigree.copies;
    sd.pedigree_summary(p).name = pedigree_name;
    std::vector<int32_t> primaries;
    std::vector<int32_t> last_member;
    for (const Member& m : pedigree.members) {
      const int32_t i = next++;
      person_type& who = sd.person(i);
      who.pedigree_name = pedigree_name;
      who.name = m.name;
      who.sex = m.sex;
      who.twin_designator = m.twin;
      who.pedigree = p;
      who.phenotype.allocate(columns);
      who.phenotype_code.allocate(columns);
      for (std::size_t c = 0; c < m.texts.size(); ++c) who.phenotype(static_cast<int64_t>(c + 1)) = m.texts[c];
      sd.father(i) = m.father == 0 ? 0 : first - 1 + m.father;
      sd.mother(i) = m.mother == 0 ? 0 : first - 1 + m.mother;
      if (m.father != 0) {
        who.father_name = pedigree.members[static_cast<std::size_t>(m.father - 1)].name;
        who.mother_name = pedigree.members[static_cast<std::size_t>(m.mother - 1)].name;
      }
      const bool female = m.sex == "F";
      ++(female ? sd.pedigree_summary(p).females : sd.pedigree_summary(p).males);
      ++(female ? cfg.females : cfg.males);
      if (m.mother == 0) ++(female ? sd.female_founders(p) : sd.male_founders(p));
      if (m.twin.empty()) continue;
      ++sd.pedigree_summary(p).twins;
      std::size_t set = 0;
      while (set < primaries.size() && !(sd.person(primaries[set]).twin_designator == m.twin)) ++set;
      if (set == primaries.size()) {
        primaries.push_back(i);
        last_member.push_back(i);
        sd.next_twin(i) = -i;
      } else {
        sd.next_twin(last_member[set]) = i;
        sd.next_twin(i) = -primaries[set];
        last_member[set] = i;
        ++twins[q].secondary;
      }
    }
    sd.pedigree_finish(p) = next - 1;
    sd.pedigree_twin_finish(p) = next - 1;
    twins[q].sets = static_cast<int32_t>(primaries.size());
    twins[q].primary_twin.allocate(std::max<int64_t>(1, static_cast<int64_t>(primaries.size())));
    for (std::size_t s = 0; s < primaries.size(); ++s)
      twins[q].primary_twin(static_cast<int64_t>(s + 1)) = primaries[s];
  }
  return twins;
}

// The same for pedigrees given as member lists only (named P1, P2, ..., one copy each).
inline std::vector<Twins> build_members(const std::vector<std::vector<Member>>& pedigrees, int32_t columns = 0) {
  return build(std::vector<Pedigree>(pedigrees.begin(), pedigrees.end()), columns);
}

// Runs loop and permute_people on every pedigree, as the reader does when no pedigree has a cycle.
inline void order_all(std::vector<Twins>& twins) {
  for (cfg.pedigree = 1; cfg.pedigree <= cfg.pedigrees; ++cfg.pedigree) {
    const Twins& t = twins[static_cast<std::size_t>(cfg.pedigree - 1)];
    int32_t loop_person = -1;
    data_readers::loop(sd.pedigree_start(cfg.pedigree), sd.pedigree_finish(cfg.pedigree), t.sets, t.primary_twin,
                       loop_person);
    ASSERT_EQ(loop_person, 0);
    data_readers::permute_people(sd.pedigree_start(cfg.pedigree), sd.pedigree_finish(cfg.pedigree), t.secondary);
  }
}

inline std::vector<int32_t> range(const FArray<int32_t, 1>& a, int32_t first, int32_t last) {
  std::vector<int32_t> v;
  for (int32_t i = first; i <= last; ++i) v.push_back(a(i));
  return v;
}

inline std::vector<int32_t> entries(const list_type& l) {
  std::vector<int32_t> v;
  for (int32_t i = 1; i <= l.count; ++i) v.push_back(l.list(i));
  return v;
}

}  // namespace pedigree_builder
