#include "plink_input.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <vector>

#include "common/tool_files.h"
#include "host/core/snp_packing.h"
#include "marker_records.h"

namespace parlix::genoconv {

namespace {

// The genotype code of each two-bit .bed value: 0 homozygous first allele, 1 missing,
// 2 heterozygous, 3 homozygous second allele.
constexpr std::array<genotype_code, 4> code_of_bits = {1, 0, 2, 3};

// Entry j of a block: byte j div 4, bits 2(j mod 4) and 2(j mod 4) + 1.
genotype_code entry_code(const unsigned char* block, long long j) {
  return code_of_bits[(block[j >> 2] >> (2 * (j & 3))) & 3];
}

// The fault of a .bed of size bytes that does not hold the study's blocks, or none.
Fault size_fault(const std::string& file, const Study& study, long long size, bool snp_major) {
  const long long blocks = snp_major ? study.snps : study.persons;
  const long long entries = snp_major ? study.persons : study.snps;
  // The counts are numbers of lines of files, so their product of blocks and bytes fits.
  const long long needed = 3 + blocks * ((entries + 3) / 4);
  if (size == needed) return std::nullopt;
  return file + " holds " + std::to_string(size) + " bytes where " + std::to_string(study.snps) + " SNPs and " +
         std::to_string(study.persons) + " persons in " + (snp_major ? "SNP-major" : "person-major") + " order need " +
         std::to_string(needed) + "\n";
}

}  // namespace

Fault parse_bed(const std::string& file, Study& study, std::ostream& progress) {
  std::ifstream in;
  if (!tool_common::open_input(in, file, std::ios::binary)) return "Cannot open " + file + "\n";
  in.seekg(0, std::ios::end);
  const long long size = static_cast<long long>(in.tellg());
  in.seekg(0);
  if (size < 3) return file + " holds " + std::to_string(size) + " bytes, fewer than its 3 leading bytes\n";
  std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
  if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return "Cannot read " + file + "\n";

  const bool snp_major = bytes[2] != 0;
  progress << "SNP_MAJOR_MODE:\t" << (snp_major ? 1 : 0) << "\n";
  const long long blocks = snp_major ? study.snps : study.persons;
  const long long entries = snp_major ? study.persons : study.snps;
  const long long block_bytes = (entries + 3) / 4;
  if (Fault f = size_fault(file, study, size, snp_major)) return f;

  // Bits past the last entry of a block that differ from the writer's fill of the other blocks
  // belong to entries the .fam (or the .bim) does not list.
  PaddingTally padding(entries, 2);
  for (long long b = 0; b < blocks; ++b) padding.note(bytes.data() + 3 + b * block_bytes);
  if (const PaddingTally::Verdict v = padding.verdict(); v.blocks > 0) {
    return file + " holds at least " + std::to_string(v.slot) + (snp_major ? " persons where the .fam" : " SNPs where the .bim") +
           " has " + std::to_string(entries) + ": the bits past the last of them differ from the writer's fill in " +
           std::to_string(v.blocks) + " of its " + std::to_string(blocks) + (snp_major ? " SNP" : " person") + " blocks\n";
  }

  genotype_code* codes = study.genotypes_snpmajor.data();
  const long long persons = study.persons;
  for (long long b = 0; b < blocks; ++b) {
    const unsigned char* block = bytes.data() + 3 + b * block_bytes;
    if (snp_major) {
      genotype_code* row = codes + b * persons;
      for (long long p = 0; p < persons; ++p) row[p] = entry_code(block, p);
    } else {
      for (long long s = 0; s < entries; ++s) codes[s * persons + b] = entry_code(block, s);
    }
  }
  return std::nullopt;
}

Fault check_bed_size(const std::string& file, const Study& study) {
  std::ifstream in;
  if (!tool_common::open_input(in, file, std::ios::binary)) return "Cannot open " + file + "\n";
  char leading[3] = {};
  in.read(leading, 3);
  in.clear();
  in.seekg(0, std::ios::end);
  const long long size = static_cast<long long>(in.tellg());
  if (size < 3) return std::nullopt;  // parse_bed names the missing leading bytes
  return size_fault(file, study, size, leading[2] != 0);
}

namespace {

// The number of fields of the first SNP's line of a .bim (after its header lines), 0 when the file
// cannot be read or holds no SNP line.
std::size_t first_snp_fields(const std::string& file) {
  std::ifstream in;
  if (!tool_common::open_input(in, file)) return 0;
  std::string line;
  std::vector<std::string_view> fields;
  while (std::getline(in, line)) {
    tool_common::split_fields(line, fields);
    if (!fields.empty() && fields.front().front() != '#') return fields.size();
  }
  return 0;
}

}  // namespace

Fault load_plink_study_positions(const std::string& file, Study& study, std::ostream& progress) {
  // A first SNP line of 5 fields gives the layout without the genetic position, as plink1.9 and
  // plink2 read it; otherwise the line holds 6 fields and more, and those past the sixth are not read.
  if (first_snp_fields(file) == 5) {
    return load_marker_records(file,
                               {.width = 5, .id = 1, .phypos = 2, .a1 = 3, .a2 = 4, .genpos = std::nullopt,
                                .genotype_rows = true, .more_fields = false, .header_lines = true},
                               study, progress);
  }
  return load_marker_records(file,
                             {.width = 6, .id = 1, .phypos = 3, .a1 = 4, .a2 = 5, .genpos = 2, .genotype_rows = true,
                              .more_fields = true, .header_lines = true},
                             study, progress);
}

}  // namespace parlix::genoconv
