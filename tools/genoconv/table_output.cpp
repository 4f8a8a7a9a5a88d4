/*
 * Formats a filled study as two tables in a single pass over its records. The text for each
 * genotype code is built once up front, and each data line is then assembled from those cells or
 * from the record's own log-scale values. Both tables get one leading line and then one line per
 * record, so the same line number means the same SNP in both.
 */
#include "table_output.h"

#include <array>
#include <string>

#include "common/log_space.h"
#include "common/tool_text.h"

namespace parlix::genoconv {

namespace {

// The three cells of one person for each genotype code 0 to 3, tab-separated.
std::array<std::string, 4> genotype_cells() {
  std::string e;
  std::string t;
  tool_common::append_real(e, tool_common::log_epsilon);
  tool_common::append_real(t, tool_common::natural_log(0.3f));
  return {t + "\t" + t + "\t" + t, "0\t" + e + "\t" + e, e + "\t0\t" + e, e + "\t" + e + "\t0"};
}

void append_person_values(std::string& line, const study_record_t& record, long long p,
                          const std::array<std::string, 4>& cells) {
  if (record.genotypes != nullptr) {
    const genotype_code code = record.genotypes[p];
    // Codes outside 1 to 3, negative ones included, take cell 0, so the index stays inside the
    // array.
    line += cells[code >= 1 && code <= 3 ? code : 0];
    return;
  }
  // Without genotype codes the record must have its row of log-scale values; person 2 reads
  // entries 6 to 8.
  for (int k = 0; k < 3; ++k) {
    if (k > 0) line += '\t';
    tool_common::append_real(line, record.penetrances[p * 3 + k]);
  }
}

}  // namespace

void write_output(const Study& study, std::ostream& info, std::ostream& data) {
  const std::array<std::string, 4> cells = genotype_cells();
  data << study.persons << '\t' << study.snps << '\n';
  info << "chr\tid\tgenpos\tphypos\ta1\ta2\n";
  std::string line;
  for (const study_record_t& r : study.study_records) {
    info << r.chr << '\t' << r.id << '\t' << r.genpos << '\t' << r.phypos << '\t' << r.a1 << '\t' << r.a2 << '\n';
    line.clear();
    for (long long p = 0; p < study.persons; ++p) {
      if (p > 0) line += '\t';
      append_person_values(line, r, p, cells);
    }
    line += '\n';
    data << line;
  }
}

}  // namespace parlix::genoconv
