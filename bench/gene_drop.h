// Genotypes of the benchmark pedigrees at one marker: founders draw their two alleles from the
// allele frequencies, a child gets one allele of each parent at random.
#pragma once

#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace parlix::bench_support {

struct Member {
  std::string name;
  int father = -1;  // indices into the member list; -1 for a founder
  int mother = -1;
  bool male = false;
  int generation = 1;
  int alleles[2] = {0, 0};  // maternal, paternal; numbered from 1
};

class GeneDrop {
 public:
  GeneDrop(std::vector<double> frequencies, unsigned seed) : frequencies_(std::move(frequencies)), gen_(seed) {}

  std::vector<Member> members;

  int founder(bool male, int generation = 1) {
    Member m;
    m.name = "f" + std::to_string(members.size() + 1);
    m.male = male;
    m.generation = generation;
    m.alleles[0] = draw_allele();
    m.alleles[1] = draw_allele();
    members.push_back(m);
    return static_cast<int>(members.size()) - 1;
  }
  int child(int father, int mother, bool male) {
    Member m;
    m.name = "c" + std::to_string(members.size() + 1);
    m.father = father;
    m.mother = mother;
    m.male = male;
    m.generation = members[static_cast<std::size_t>(father)].generation + 1;
    m.alleles[0] = members[static_cast<std::size_t>(mother)].alleles[coin()];
    m.alleles[1] = members[static_cast<std::size_t>(father)].alleles[coin()];
    members.push_back(m);
    return static_cast<int>(members.size()) - 1;
  }

 private:
  int draw_allele() {
    double u = uniform_(gen_);
    const int n = static_cast<int>(frequencies_.size());
    for (int a = 0; a < n; ++a) {
      if (u < frequencies_[static_cast<std::size_t>(a)]) return a + 1;
      u -= frequencies_[static_cast<std::size_t>(a)];
    }
    return n;
  }
  int coin() { return uniform_(gen_) < 0.5 ? 0 : 1; }
  std::vector<double> frequencies_;
  std::mt19937 gen_;
  std::uniform_real_distribution<double> uniform_{0.0, 1.0};
};

}  // namespace parlix::bench_support
