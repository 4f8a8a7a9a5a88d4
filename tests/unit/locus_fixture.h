// A small builder of hand-made loci and persons in the shared data, for the tests of the genotype
// decoding and the locus completion, and a reader of what went to the output file.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/core/units.h"
#include "input/pedigree/phenotype_summary.h"

namespace fixture {

using namespace parlix;

struct PersonRow {
  std::string pedigree;
  std::string name;
  std::string sex;                 // "M" or "F" (the default codes)
  std::vector<std::string> texts;  // one phenotype text per locus column
};

// Resets the configuration and the shared data, then builds `loci` locus columns (no factors)
// as the definition-file reader leaves them for a locus declared without alleles or
// phenotypes: short names L1, L2, ..., names LOCUS1, ..., autosomal, empty phenotype lists and
// genotype tables. The persons are stored in order; each distinct pedigree name becomes a
// pedigree with 1 copy. The genotype array is allocated and every column summarised.
inline void start(int32_t loci, const std::vector<PersonRow>& people) {
  reset_constants();
  reset_shared_data();
  cfg.loci = loci;
  cfg.phenotypes = loci;
  cfg.people = static_cast<int32_t>(people.size());
  sd.locus.allocate(loci);
  for (int32_t i = 1; i <= loci; ++i) {
    locus_type& locus = sd.locus(i);
    locus.short_name = "L" + std::to_string(i);
    locus.name = "LOCUS" + std::to_string(i);
    locus.chromosome_type = "A";
    locus.phenotype_name.allocate(0);
    locus.first_genotype.allocate(0);
    locus.last_genotype.allocate(0);
    locus.genotype_allele.allocate(2, 0);
  }
  std::map<std::string, int32_t> pedigree_index;
  for (const PersonRow& p : people) pedigree_index.emplace(p.pedigree, 0);
  int32_t pedigrees = 0;
  for (auto& [name, index] : pedigree_index) index = ++pedigrees;
  cfg.pedigrees = pedigrees;
  sd.pedigree_copies.allocate(pedigrees);
  sd.pedigree_copies.fill(1);
  sd.person.allocate(cfg.people);
  for (int32_t j = 1; j <= cfg.people; ++j) {
    const PersonRow& row = people[static_cast<std::size_t>(j - 1)];
    person_type& who = sd.person(j);
    who.pedigree_name = row.pedigree;
    who.name = row.name;
    who.sex = row.sex;
    who.pedigree = pedigree_index[row.pedigree];
    who.phenotype.allocate(loci);
    who.phenotype_code.allocate(loci);
    for (int32_t i = 1; i <= loci; ++i) who.phenotype(i) = row.texts.at(static_cast<std::size_t>(i - 1));
  }
  sd.genotype.allocate(2, cfg.people, loci);
  sd.phenotype_summary.allocate(loci);
  for (int32_t i = 1; i <= loci; ++i) data_readers::summarise_phenotype_column(i);
}

inline void declare_alleles(int32_t i, const std::vector<std::string>& names) {
  locus_type& locus = sd.locus(i);
  locus.alleles = static_cast<int32_t>(names.size());
  locus.allele_name.allocate(locus.alleles);
  for (int32_t a = 1; a <= locus.alleles; ++a) locus.allele_name(a) = names[static_cast<std::size_t>(a - 1)];
}

// Appends a declared phenotype compatible with the given ordered genotypes (new columns).
inline void declare_phenotype(int32_t i, const std::string& name, const std::vector<std::pair<int, int>>& genotypes) {
  locus_type& locus = sd.locus(i);
  const int32_t old_columns = static_cast<int32_t>(locus.genotype_allele.size(2));
  FArray<int32_t, 2> grown(2, old_columns + static_cast<int32_t>(genotypes.size()));
  for (int32_t g = 1; g <= old_columns; ++g) {
    grown(1, g) = locus.genotype_allele(1, g);
    grown(2, g) = locus.genotype_allele(2, g);
  }
  int32_t s = old_columns;
  for (const auto& [a1, a2] : genotypes) {
    ++s;
    grown(1, s) = a1;
    grown(2, s) = a2;
  }
  locus.genotype_allele = std::move(grown);
  const int32_t k = ++locus.phenotypes;
  locus.phenotype_name.resize_keep(k);
  locus.first_genotype.resize_keep(k);
  locus.last_genotype.resize_keep(k);
  locus.phenotype_name(k) = name;
  locus.first_genotype(k) = old_columns + 1;
  locus.last_genotype(k) = s;
}

// The columns of a locus's genotype table as pairs.
inline std::vector<std::pair<int, int>> genotype_columns(int32_t i, int32_t first, int32_t last) {
  std::vector<std::pair<int, int>> out;
  const FArray<int32_t, 2>& table = sd.locus(i).genotype_allele;
  for (int32_t g = first; g <= last; ++g) out.emplace_back(table(1, g), table(2, g));
  return out;
}

inline std::pair<int, int> genotype_of(int32_t person, int32_t i) {
  return {sd.genotype(1, person, i), sd.genotype(2, person, i)};
}

// Connects the output file to a temporary file; text() returns what was written to it.
class OutputFile {
 public:
  explicit OutputFile(const std::string& tag) : path_(::testing::TempDir() + tag + ".out") {
    EXPECT_EQ(io::open(output_unit, path_, io::Status::Replace), 0);
    cfg.output_file_open = 1;
    cfg.verbose = 0;
  }
  ~OutputFile() {
    io::close(output_unit);
    std::remove(path_.c_str());
  }
  std::string text() const {
    io::flush(output_unit);
    std::ifstream in(path_);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

 private:
  std::string path_;
};

}  // namespace fixture
