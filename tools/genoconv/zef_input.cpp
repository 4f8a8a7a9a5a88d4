/*
 * Reads the same file in two passes, one storing the genotype codes and one building the records.
 * Both derive the row from the line number, which ties each record to its codes. The genotype
 * matrix must have its final size before either pass, since the records keep raw pointers into it.
 */
#include "zef_input.h"

#include <fstream>
#include <vector>

#include "common/tool_files.h"
#include "common/tool_text.h"

namespace parlix::genoconv {

using tool_common::at_line;

int zef_chromosome(std::string_view field) { return field == "X" ? 23 : tool_common::leading_integer(field); }

Fault parse_zef(const std::string& file, Study& study) {
  std::ifstream in;
  if (!tool_common::open_input(in, file)) return "Cannot open " + file + "\n";
  return for_each_snp_line(
      in, file, study.snps, 4, [&](long long line, const std::vector<std::string_view>& f) -> Fault {
        const std::string_view genotypes = f[3];
        // Checked before the copy, which reads and writes exactly one entry per person.
        if (static_cast<long long>(genotypes.size()) != study.persons)
          return at_line(file, line,
                         "a genotype string of " + std::to_string(genotypes.size()) +
                             " characters where the first line's has " + std::to_string(study.persons));
        genotype_code* row = study.genotypes_snpmajor.data() + (line - 1) * study.persons;
        // '2' becomes 2; other characters are stored too, so 'A' becomes 17, which the output
        // treats as missing.
        for (long long p = 0; p < study.persons; ++p) row[p] = static_cast<genotype_code>(genotypes[p]) - '0';
        return std::nullopt;
      });
}

Fault load_zef_study_positions(const std::string& file, Study& study) {
  return load_records(file, study, 4, [&](long long line, const std::vector<std::string_view>& f) -> Fault {
    long long phypos = 0;
    if (Fault bad = read_physical_position(file, line, f[1], phypos)) return bad;
    study.study_records.emplace_back(zef_chromosome(f[0]), std::string(f[2]), phypos, "a1", "a2")
        .insert_genotypes(study.genotypes_snpmajor.data() + (line - 1) * study.persons);
    return std::nullopt;
  });
}

}  // namespace parlix::genoconv
