// Test fixtures of binary SNP data beyond the study builder (which makes the persons, SNP
// records and packed columns): the columns as they stand, byte files on disk, and the reports of
// the PLINK-made study that tests/peers/snp_plink_reference.py converted.
// Include by relative path: #include "../support/snp_fixture.h".
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/core/constants.h"
#include "host/core/snp_packing.h"
#include "host/core/structures.h"
#include "study_builder.h"

namespace parlix::testing_support {

// Column k of sd.snp_bit as it stands.
inline Bytes snp_column(int64_t k) {
  const int64_t b = sd.snp_bit.size(1);
  return Bytes(sd.snp_bit.ptr(1, k), sd.snp_bit.ptr(1, k) + b);
}

// The codes of the N slots of SNP k as a code text.
inline std::string snp_codes(int64_t k) {
  std::string s;
  for (int64_t slot = 1; slot <= cfg.total_typed_at_snps; ++slot)
    s += static_cast<char>('0' + snp_genotype_code(sd.snp_bit.ptr(1, k), slot));
  return s;
}

// The phase bits of the N slots of SNP k ('1' phased).
inline std::string snp_phases(int64_t k) {
  std::string s;
  for (int64_t slot = 1; slot <= cfg.total_typed_at_snps; ++slot)
    s += snp_phase_bit(sd.snp_bit_phase.ptr(1, k), slot) ? '1' : '0';
  return s;
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& b : parts) all.insert(all.end(), b.begin(), b.end());
  return all;
}

inline const Bytes unphased_header{0x6C, 0x1B, 0x01};
inline const Bytes phased_header{0x49, 0x50, 0x03};
inline const Bytes mixed_header{0x49, 0x50, 0x05};

inline void write_file(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::string plink_study_dir() { return std::string(PARLIX_TEST_DATA) + "/snp/plink/"; }

// Whitespace-separated rows of a PLINK report, header row dropped.
inline std::vector<std::vector<std::string>> read_table(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::vector<std::string>> rows;
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::vector<std::string> fields;
    for (std::string t; f >> t;) fields.push_back(t);
    if (!fields.empty()) rows.push_back(fields);
  }
  return rows;
}

}  // namespace parlix::testing_support
