// Test fixtures of binary SNP data: person and SNP records filled directly (no pedigree or
// definition file needed), packed columns built from readable genotype texts, byte files on disk,
// and the persons of the PLINK-made study that tests/peers/snp_plink_reference.py converted.
//
// Genotype texts give one character per slot:
//   file texts (unphased file pairs):  '0' (0,0)  '1' (0,1) heterozygote  '2' (1,1)  '.' (1,0) missing
//   code texts (memory codes 2L + H, and phased codes, which the files hold as they are): '0'..'3'
// Include by relative path: #include "../support/snp_fixture.h".
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/constants.h"
#include "host/core/snp_packing.h"
#include "host/core/structures.h"
#include "host/core/units.h"

namespace parlix::test_support {

using Bytes = std::vector<uint8_t>;

// Persons 1..n with sexes from `sexes` ('M' male, anything else female) and typed flags from
// `typed` ('1' typed, '0' not; empty: everyone typed). Sets people and total_typed_at_snps.
inline void make_persons(std::string_view sexes, std::string_view typed = {}) {
  const int32_t n = static_cast<int32_t>(sexes.size());
  cfg.people = n;
  sd.person.allocate(n);
  int32_t typed_count = 0;
  for (int32_t i = 1; i <= n; ++i) {
    person_type& p = sd.person(i);
    p.pedigree_name = "PED" + std::to_string(i);
    p.name = "ID" + std::to_string(i);
    p.sex = sexes[i - 1] == 'M' ? cfg.male : cfg.female;
    p.typed_at_snps = typed.empty() || typed[i - 1] == '1' ? 1 : 0;
    typed_count += p.typed_at_snps;
  }
  cfg.total_typed_at_snps = typed_count;
}

// SNPs 1..n with chromosome types from `types` (one letter each: "A", "X", "Z" or any other);
// names SNP1, SNP2, ... Sets binary_snps, snps_to_analyze and xlinked_snps to the whole set.
inline void make_snps(std::string_view types) {
  const int32_t n = static_cast<int32_t>(types.size());
  cfg.binary_snps = n;
  cfg.snps_to_analyze = n;
  cfg.xlinked_snps = 0;
  sd.snp_locus.allocate(n);
  for (int32_t k = 1; k <= n; ++k) {
    snp_locus_type& s = sd.snp_locus(k);
    s.name = "SNP" + std::to_string(k);
    s.chromosome_type = std::string(1, types[k - 1]);
    s.chromosome = types[k - 1] == 'X' ? "X" : types[k - 1] == 'Z' ? "XY" : "1";
    if (types[k - 1] == 'X') ++cfg.xlinked_snps;
  }
}

// The 2-bit field (L + 2H) of one character of a file text or a code text.
inline unsigned file_field(char c) {
  switch (c) {
    case '0': return 0;  // (0,0)
    case '1': return 2;  // (0,1)
    case '2': return 3;  // (1,1)
    case '.': return 1;  // (1,0)
  }
  throw std::invalid_argument("file genotype text");
}
inline unsigned code_field(char c) { return swap_pair_bits(static_cast<unsigned>(c - '0')); }

// Packs one column; the pairs after the last slot take `padding` (a field value repeated).
inline Bytes pack(std::string_view text, bool file_text, unsigned padding = 0) {
  Bytes col(static_cast<std::size_t>(snp_column_bytes(static_cast<int64_t>(text.size()))), 0);
  for (std::size_t s = 0; s < col.size() * 4; ++s) {
    const unsigned f = s < text.size() ? (file_text ? file_field(text[s]) : code_field(text[s])) : padding;
    col[s / 4] = static_cast<uint8_t>(col[s / 4] | (f << (2 * (s % 4))));
  }
  return col;
}
inline Bytes pack_file(std::string_view text, unsigned padding = 0) { return pack(text, true, padding); }
inline Bytes pack_codes(std::string_view text, unsigned padding = 0) { return pack(text, false, padding); }

// Packs phase bits ('1' phased) of one column; unused bits 0.
inline Bytes pack_phases(std::string_view bits) {
  Bytes col(static_cast<std::size_t>(snp_phase_column_bytes(static_cast<int64_t>(bits.size()))), 0);
  for (std::size_t s = 0; s < bits.size(); ++s)
    if (bits[s] == '1') col[s / 8] = static_cast<uint8_t>(col[s / 8] | (1u << (s % 8)));
  return col;
}

// Allocates sd.snp_bit (and sd.snp_bit_phase when phases are given) over SNPs first..first+n-1
// and copies the packed columns into them, and records the person of each slot, as the reader
// would have left them.
inline void set_snp_columns(const std::vector<Bytes>& columns, const std::vector<Bytes>& phases = {},
                            int64_t first = 1) {
  const int64_t last = first + static_cast<int64_t>(columns.size()) - 1;
  sd.snp_slot_person.allocate(cfg.total_typed_at_snps);
  for (int32_t i = 1, s = 0; i <= cfg.people; ++i)
    if (sd.person(i).typed_at_snps == 1) sd.snp_slot_person(++s) = i;
  const int64_t b = snp_column_bytes(cfg.total_typed_at_snps);
  sd.snp_bit.allocate(Bounds(1, b), Bounds(first, last));
  for (std::size_t k = 0; k < columns.size(); ++k)
    for (int64_t j = 0; j < b; ++j) sd.snp_bit(j + 1, first + static_cast<int64_t>(k)) = columns[k].at(j);
  if (phases.empty()) return;
  const int64_t p = snp_phase_column_bytes(cfg.total_typed_at_snps);
  sd.snp_bit_phase.allocate(Bounds(1, p), Bounds(first, last));
  for (std::size_t k = 0; k < phases.size(); ++k)
    for (int64_t j = 0; j < p; ++j) sd.snp_bit_phase(j + 1, first + static_cast<int64_t>(k)) = phases[k].at(j);
}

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

inline bool file_exists(const std::string& path) { return std::ifstream(path).good(); }

inline std::string read_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Opens the output file (unit 50) on `path` so that messages land there; verbose off.
inline void open_output_file(const std::string& path) {
  io::open(output_unit, path, io::Status::Replace);
  cfg.output_file_open = 1;
  cfg.verbose = 0;
}

// The persons of a pedigree file written by tests/tools/plink_to_parlix.py ("pedigree person
// father mother sex twin" per line, unrelated and all typed), in file order.
inline void load_study_persons(const std::string& ped_path) {
  std::ifstream ped(ped_path);
  std::vector<std::vector<std::string>> rows;
  std::string line;
  while (std::getline(ped, line)) {
    std::istringstream f(line);
    std::vector<std::string> fields;
    for (std::string t; f >> t;) fields.push_back(t);
    if (!fields.empty()) rows.push_back(fields);
  }
  cfg.people = static_cast<int32_t>(rows.size());
  cfg.total_typed_at_snps = cfg.people;
  sd.person.allocate(cfg.people);
  for (int32_t i = 1; i <= cfg.people; ++i) {
    person_type& p = sd.person(i);
    p.pedigree_name = rows[i - 1].at(0);
    p.name = rows[i - 1].at(1);
    p.sex = rows[i - 1].at(4) == "M" ? cfg.male : cfg.female;
    p.typed_at_snps = 1;
  }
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

}  // namespace parlix::test_support
