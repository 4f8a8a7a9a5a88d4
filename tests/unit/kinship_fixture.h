// Pedigrees built directly in the shared data, as the pedigree reader leaves them, for the tests
// of the kinship coefficients and of the kinship-coefficient file reader.
//
// A pedigree file of the fixtures has one person a line: pedigree person father mother sex twin,
// "0" for no parent and "-" for no twin designator; '#' starts a comment.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/core/tools.h"

namespace kinship_fixture {

using namespace parlix;

struct Row {
  std::string pedigree, name, father, mother, sex, twin;
};

inline std::string data_path(const std::string& file) { return std::string(PARLIX_TEST_DATA) + "/kinship/" + file; }

inline std::vector<Row> read_rows(const std::string& file) {
  std::ifstream in(data_path(file));
  EXPECT_TRUE(in) << file;
  std::vector<Row> rows;
  std::string line;
  while (std::getline(in, line)) {
    line = line.substr(0, line.find('#'));
    std::istringstream fields(line);
    Row r;
    if (fields >> r.pedigree >> r.name >> r.father >> r.mother >> r.sex >> r.twin) rows.push_back(r);
  }
  return rows;
}

// The rows of one pedigree, in their order.
inline std::vector<Row> pedigree_rows(const std::vector<Row>& rows, const std::string& pedigree) {
  std::vector<Row> out;
  for (const Row& r : rows)
    if (r.pedigree == pedigree) out.push_back(r);
  return out;
}

// Fills the persons, parents, twin chains, pedigree blocks, names and name keys of the shared
// data from the rows (pedigrees in order of first appearance, persons in row order). A parent
// who belongs to an MZ set is referred to by the set's first member (its primary). With
// `reordered` the secondary co-twins must stand at the end of their pedigree and pedigree_finish
// excludes them, as after the parents-first reordering; otherwise pedigree_finish equals
// pedigree_twin_finish, as in file order. The shared data are reset first; cfg.people and
// cfg.pedigrees are set.
inline void load(const std::vector<Row>& rows, bool reordered) {
  reset_shared_data();
  std::vector<std::string> names;
  for (const Row& r : rows)
    if (names.empty() || names.back() != r.pedigree) names.push_back(r.pedigree);
  const int32_t pedigrees = static_cast<int32_t>(names.size());
  const int32_t people = static_cast<int32_t>(rows.size());
  cfg.pedigrees = pedigrees;
  cfg.people = people;
  sd.person.allocate(people);
  sd.father.allocate(people);
  sd.mother.allocate(people);
  sd.next_twin.allocate(people);
  sd.pedigree_summary.allocate(pedigrees);
  sd.pedigree_start.allocate(pedigrees);
  sd.pedigree_finish.allocate(pedigrees);
  sd.pedigree_twin_finish.allocate(pedigrees);
  sd.keychain.allocate(pedigrees);
  int32_t i = 0;
  for (int32_t p = 1; p <= pedigrees; ++p) {
    const std::vector<Row> block = pedigree_rows(rows, names[static_cast<std::size_t>(p - 1)]);
    const int32_t start = i + 1;
    std::map<std::string, int32_t> index;    // name -> person index
    std::map<std::string, int32_t> primary;  // twin designator -> first member
    std::map<std::string, int32_t> last;     // twin designator -> last member so far
    int32_t secondaries = 0;
    for (const Row& r : block) {
      ++i;
      index[r.name] = i;
      person_type& who = sd.person(i);
      who.pedigree_name = r.pedigree;
      who.name = r.name;
      who.father_name = r.father == "0" ? "" : r.father;
      who.mother_name = r.mother == "0" ? "" : r.mother;
      who.sex = r.sex;
      who.pedigree = p;
      if (r.twin == "-") continue;
      who.twin_designator = r.twin;
      if (primary.count(r.twin) == 0) {
        primary[r.twin] = i;
        if (secondaries > 0 && reordered) ADD_FAILURE() << r.name << ": primary after a secondary co-twin";
      } else {
        ++secondaries;
        sd.next_twin(last[r.twin]) = i;
      }
      last[r.twin] = i;
      sd.next_twin(i) = -primary[r.twin];
    }
    auto parent = [&](const std::string& name) {
      if (name == "0") return 0;
      const int32_t j = index.at(name);
      const FixedText<8>& twin = sd.person(j).twin_designator;
      return twin.is_blank() ? j : primary.at(twin.str());
    };
    for (int32_t j = start; j <= i; ++j) {
      const Row& r = block[static_cast<std::size_t>(j - start)];
      sd.father(j) = parent(r.father);
      sd.mother(j) = parent(r.mother);
    }
    sd.pedigree_summary(p).name = names[static_cast<std::size_t>(p - 1)];
    sd.pedigree_start(p) = start;
    sd.pedigree_twin_finish(p) = i;
    sd.pedigree_finish(p) = reordered ? i - secondaries : i;
    FArray<FixedText<8>, 1> person_names(i - start + 1);
    for (int32_t j = start; j <= i; ++j) person_names(j - start + 1) = sd.person(j).name;
    FArray<int32_t, 1> key;
    tools::key_sort_strings(person_names, key);
    sd.keychain(p).individual_key.allocate(Bounds(start, i));
    for (int32_t j = start; j <= i; ++j) sd.keychain(p).individual_key(j) = key(j - start + 1);
  }
  FArray<FixedText<8>, 1> pedigree_names(pedigrees);
  for (int32_t p = 1; p <= pedigrees; ++p) pedigree_names(p) = sd.pedigree_summary(p).name;
  FArray<int32_t, 1> key;
  tools::key_sort_strings(pedigree_names, key);
  for (int32_t k = 1; k <= pedigrees; ++k) sd.keychain(k).pedigree_key = key(k);
}

inline int32_t pedigree_index(const std::string& name) {
  for (int32_t p = 1; p <= cfg.pedigrees; ++p)
    if (sd.pedigree_summary(p).name == name) return p;
  ADD_FAILURE() << "no pedigree " << name;
  return 0;
}

inline int32_t person_index(int32_t p, const std::string& name) {
  for (int32_t j = sd.pedigree_start(p); j <= sd.pedigree_twin_finish(p); ++j)
    if (sd.person(j).name == name) return j;
  ADD_FAILURE() << "no person " << name;
  return 0;
}

// Position of the pair of named persons of pedigree p in its packed vectors.
inline int64_t pair_position(int32_t p, const std::string& a, const std::string& b) {
  return tools::locate_vector_index(person_index(p, a), person_index(p, b), sd.pedigree_start(p) - 1);
}

inline int64_t pairs(int32_t p) {
  const int64_t n = sd.pedigree_twin_finish(p) - sd.pedigree_start(p) + 1;
  return n * (n + 1) / 2;
}

}  // namespace kinship_fixture
