/*
 * Builds the study's SNP records from the text lines of a marker file, with a RecordLayout telling
 * which field holds what. load_marker_records checks and converts the fields of each line, using
 * chromosome_number for the first, then appends a record and gives it its row of the genotype or
 * penetrance array. That array must already be sized and filled in the same SNP order as the
 * lines, because rows are matched by position and not by id.
 */
#include "marker_records.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cmath>
#include <utility>
#include <vector>

#include "common/tool_text.h"

namespace parlix::genoconv {

using tool_common::at_line;
using tool_common::quoted;

namespace {

bool same_text_ignoring_case(std::string_view a, std::string_view b) {
  // The form of std::equal with both ends also compares lengths, so "X" does not match "XY".
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    // std::toupper is undefined for negative values other than EOF, which a plain char above 127
    // can give; hence the cast.
    return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
  });
}

}  // namespace

std::optional<int> chromosome_number(std::string_view field) {
  static constexpr std::array<std::pair<std::string_view, int>, 5> named = {
      {{"X", 23}, {"Y", 24}, {"XY", 25}, {"MT", 26}, {"M", 26}}};
  // The prefix of the chromosome names of current references (chr1, chrX, chrM).
  constexpr std::string_view prefix = "chr";
  // The strict comparison leaves a bare "chr" whole, so it fails as a number below instead of
  // becoming an empty field.
  if (field.size() > prefix.size() && same_text_ignoring_case(field.substr(0, prefix.size()), prefix))
    field.remove_prefix(prefix.size());
  // plink --output-chr 0M writes the codes of one character with a leading 0 (01 to 09, 0X, 0Y,
  // 0M), which plink1.9 and plink2 read as the codes without it; the digits read so as numbers.
  if (field.size() == 2 && field[0] == '0') field.remove_prefix(1);
  // The prefix and the leading 0 are gone by now: "chr0X" has become "0X" and then "X", which
  // gives 23, while "07" has become "7" and is read as a number below.
  for (const auto& [name, number] : named)
    if (same_text_ignoring_case(field, name)) return number;
  const std::optional<long long> value = tool_common::whole_integer(field);
  // The range is tested before the cast, which would otherwise change a number too large for int
  // into another chromosome.
  if (!value || *value < INT_MIN || *value > INT_MAX) return std::nullopt;
  return static_cast<int>(*value);
}

// Each index in `layout` must be below its width, because the line walk guarantees only that many
// fields. A fault leaves the records appended so far in the study.
Fault load_marker_records(const std::string& file, const RecordLayout& layout, Study& study, std::ostream& progress) {
  Fault fault =
      load_records(file, study, {layout.width, layout.more_fields, layout.header_lines},
                   [&](long long line, const std::vector<std::string_view>& f) -> Fault {
        const std::optional<int> chr = chromosome_number(f[0]);
        if (!chr)
          return at_line(file, line, "chromosome " + quoted(f[0]) + " is not a number, X, Y, XY, MT or M (chr before "
                                                                    "any of them allowed)");
        long long genpos = 0;
        if (layout.genpos) {
          const std::string_view field = f[*layout.genpos];
          const std::optional<double> value = tool_common::whole_double(field);
          if (!value || std::isnan(*value))
            return at_line(file, line, "genetic position " + quoted(field) + " is not a number");
          // The table holds the position rounded to a whole number of 64 bits.
          if (!(std::fabs(*value) < 9.0e18))
            return at_line(file, line, "genetic position " + quoted(field) +
                                           " lies beyond -9e18 to 9e18, the whole numbers the info table holds");
          genpos = std::llround(*value);
        }
        long long phypos = 0;
        if (Fault bad = read_physical_position(file, line, f[layout.phypos], phypos)) return bad;
        study_record_t& record = study.study_records.emplace_back(*chr, std::string(f[layout.id]), genpos, phypos,
                                                                  std::string(f[layout.a1]), std::string(f[layout.a2]));
        // The row follows from the number of records, not the line number, which header lines
        // would shift. With 4 persons the third record starts at genotype 8, or at penetrance 24
        // with three values per person.
        const long long row = static_cast<long long>(study.study_records.size() - 1) * study.persons;
        if (layout.genotype_rows)
          record.insert_genotypes(study.genotypes_snpmajor.data() + row);
        else
          record.insert_penetrances(study.penetrances_snpmajor.data() + row * 3);
        return std::nullopt;
      });
  if (!fault) progress << "Records loaded\n";
  return fault;
}

}  // namespace parlix::genoconv
