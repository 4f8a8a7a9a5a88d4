// One SNP of the study that genoconv converts: its positions, its alleles and its row of
// genotype codes or of log-scale values.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace parlix::genoconv {

// Genotype codes: 0 missing, 1 homozygous for the first allele, 2 heterozygous, 3 homozygous for
// the second allele; any other code is written like a missing one.
using genotype_code = int32_t;

struct study_record_t {
  int chr = 0;
  long long genpos = 0;
  long long phypos = 0;
  std::string id;
  std::string a1;
  std::string a2;
  // The record's row of the study's genotype codes (PLINK and ZEF input) or of its log-scale
  // values, three per person (GLF input); rows are shared with the study, not copied.
  const genotype_code* genotypes = nullptr;
  const float* penetrances = nullptr;

  study_record_t(int chr, std::string id, long long phypos, std::string a1, std::string a2)
      : chr(chr), phypos(phypos), id(std::move(id)), a1(std::move(a1)), a2(std::move(a2)) {}
  study_record_t(int chr, std::string id, long long genpos, long long phypos, std::string a1, std::string a2)
      : chr(chr), genpos(genpos), phypos(phypos), id(std::move(id)), a1(std::move(a1)), a2(std::move(a2)) {}

  void insert_genotypes(const genotype_code* row) { genotypes = row; }
  void insert_penetrances(const float* row) { penetrances = row; }
};

// Everything one run converts: the counts, the genotype codes of every person at every SNP (at
// SNP x persons + person) or the three log-scale values of each (at (SNP x persons + person) x 3
// + genotype), and one record per SNP in input order.
struct Study {
  long long snps = 0;
  long long persons = 0;
  std::vector<genotype_code> genotypes_snpmajor;
  std::vector<float> penetrances_snpmajor;
  std::vector<study_record_t> study_records;
};

}  // namespace parlix::genoconv
