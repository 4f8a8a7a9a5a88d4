// The line walk of genoconv's text inputs and the counts taken from them. Every line of a .fam,
// .bim, GLF or ZEF file is data (but the header lines that start a .fam or a .bim): a blank line is
// refused with the file and line named, never counted or skipped.
#pragma once

#include <fstream>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/tool_files.h"
#include "common/tool_text.h"
#include "study_record.h"

namespace parlix::genoconv {

using tool_common::Fault;

// Calls `row(number, fields)` for each line of `in` (numbered from 1) and refuses a blank line.
template <class Row>
Fault for_each_data_line(std::istream& in, const std::string& file, Row&& row) {
  return tool_common::for_each_line(
      in, [&](long long number, std::string_view, const std::vector<std::string_view>& fields) -> Fault {
        if (fields.empty()) return tool_common::at_line(file, number, "the line is blank");
        return row(number, fields);
      });
}

// The fields of the lines of a SNP file: `width` each, or `width` and more when `more_fields`. With
// `header_lines`, the lines before the first SNP's whose first field starts with # are header
// lines and are skipped (plink_records counts the SNPs of such a file). A width alone converts to
// the layout of exactly that many fields.
struct SnpLines {
  SnpLines(std::size_t width, bool more_fields = false, bool header_lines = false)
      : width(width), more_fields(more_fields), header_lines(header_lines) {}
  std::size_t width;
  bool more_fields;
  bool header_lines;
};

// The message for a line with `found` fields where the layout has `wanted` (or more, with
// `more_fields`).
std::string field_count_fault(const std::string& file, long long line, std::size_t found, std::size_t wanted,
                              bool more_fields = false);

// Calls `row(line, fields)` for each of the `snps` SNP lines of `in` (the number counted before),
// each of which must hold the fields `lines` gives. More or fewer SNP lines are a fault.
template <class Row>
Fault for_each_snp_line(std::istream& in, const std::string& file, long long snps, const SnpLines& lines, Row&& row) {
  long long records = 0;
  Fault fault = for_each_data_line(in, file, [&](long long line, const std::vector<std::string_view>& fields) -> Fault {
    if (lines.header_lines && records == 0 && fields.front().front() == '#') return std::nullopt;
    if (++records > snps)
      return tool_common::at_line(file, line, "more lines than the " + std::to_string(snps) + " SNPs counted");
    if (fields.size() != lines.width && !(lines.more_fields && fields.size() > lines.width))
      return field_count_fault(file, line, fields.size(), lines.width, lines.more_fields);
    return row(line, fields);
  });
  if (fault) return fault;
  if (records != snps)
    return file + " holds " + std::to_string(records) + " lines where " + std::to_string(snps) + " SNPs were counted\n";
  return std::nullopt;
}

// Reads one record per line of `file` into study.study_records (for_each_snp_line): `add(line,
// fields)` appends the line's record with its row, or returns a fault.
template <class Add>
Fault load_records(const std::string& file, Study& study, const SnpLines& lines, Add&& add) {
  std::ifstream in;
  if (!tool_common::open_input(in, file)) return "Cannot open " + file + "\n";
  study.study_records.clear();
  study.study_records.reserve(static_cast<std::size_t>(study.snps));
  return for_each_snp_line(in, file, study.snps, lines, add);
}

// The integer physical position of a record line, or a fault naming the file, the line and the
// field.
[[nodiscard]] Fault read_physical_position(const std::string& file, long long line, std::string_view field,
                                           long long& phypos);

// The number of lines of the file ("Cannot open <file>" when it cannot be opened or is a directory).
[[nodiscard]] Fault linecount(const std::string& file, long long& count);

// The number of records of a PLINK .fam or .bim file: its lines less the header lines before the
// first record's, those whose first field starts with # (plink2 writes "#FID IID PAT MAT SEX
// PHENOTYPE" atop a .fam, and a .bim may start with "#CHROM ID CM POS ALT REF"; plink1.9 and plink2
// skip them). A # line after a record's line is refused, as plink2 refuses it (plink1.9 would skip
// it: a person or SNP commented out of a file whose .bed still holds it). `record` names a record in
// the message ("person", "SNP").
[[nodiscard]] Fault plink_records(const std::string& file, const std::string& record, long long& count);

// The number of whitespace-separated items on the first line of the file (0 for an empty file).
[[nodiscard]] Fault colcount(const std::string& file, long long& count);

// The number of persons of a ZEF file: the length of the fourth item of its first line (0 for an
// empty file).
[[nodiscard]] Fault zef_persons(const std::string& file, long long& persons);

}  // namespace parlix::genoconv
