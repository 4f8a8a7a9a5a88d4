#include "input/pedigree/pedigree_lines.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "host/core/constants.h"
#include "host/core/file_utilities.h"
#include "host/core/option_rules.h"
#include "host/core/tools.h"
#include "host/core/units.h"
#include "input/pedigree/pedigree_reader.h"

namespace parlix::data_readers {

namespace {

// The phenotype column `snps_typed_number` when the option drops persons without SNP genotypes
// and not everyone is typed; 0 otherwise.
int32_t typed_column() {
  if (cfg.all_typed_at_snps == 1 || !option_rules::current().drops_persons_without_snp_genotypes) return 0;
  return cfg.snps_typed_number;
}

}  // namespace

bool linkage_layout() {
  return cfg.pedigree_linkage_format == 1 && cfg.read_pedigree_records == 0 && cfg.list_directed_read(3) != 0;
}

void prepare_person_line(PersonLine& line, bool with_pedigree_name, bool linkage) {
  line.phenotype.allocate(cfg.phenotypes);
  line.locus_code.allocate(cfg.loci);
  line.option16_phenotype_copy.allocate(cfg.phenotypes);
  line.variable_text.allocate(cfg.variables);
  line.variable_value.allocate(cfg.variables);
  if (linkage)
    line.allele.allocate(2, cfg.loci);
  else
    line.allele.deallocate();
  line.pedigree_name.blank();
  blank_person_fields(line);

  // The column that tells SNP-typed persons, when the first pass drops the others.
  const int32_t typed = typed_column();
  std::vector<fmt::Target>& f = line.fields;
  std::vector<fmt::Target>& counted = line.counted_fields;
  f.clear();
  counted.clear();
  const auto add = [&f, &counted](fmt::Target target, bool count) {
    f.push_back(target);
    counted.push_back(count ? target : fmt::Target{fmt::Target::Text, nullptr, target.len});
  };
  if (with_pedigree_name) add(fmt::text_target(line.pedigree_name), true);
  for (FixedText<10>* t : {&line.person, &line.parent_1, &line.parent_2, &line.sex})
    add(fmt::text_target(*t), false);
  int32_t first_phenotype = 1;
  if (linkage) {
    for (int32_t c = 1; c <= cfg.loci; ++c) {
      if (c == cfg.affected_number) {
        add(fmt::text_target(line.affection), c == typed);
      } else {
        add(fmt::text_target(line.allele(1, c)), c == typed);
        add(fmt::text_target(line.allele(2, c)), c == typed);
      }
    }
    first_phenotype = cfg.loci + 1;
  } else {
    add(fmt::text_target(line.twin_designator), true);
  }
  for (int32_t j = first_phenotype; j <= cfg.phenotypes; ++j) add(fmt::text_target(line.phenotype(j)), j == typed);
  for (int32_t v = 1; v <= cfg.variables; ++v) add(fmt::text_target(line.variable_text(v)), false);
}

void blank_person_fields(PersonLine& line) {
  for (FixedText<10>* t :
       {&line.person, &line.parent_1, &line.parent_2, &line.sex, &line.twin_designator, &line.affection})
    t->blank();
  for (auto& t : line.allele) t.blank();
  for (auto& t : line.phenotype) t.blank();
  for (auto& t : line.variable_text) t.blank();
}

void blank_counted_fields(PersonLine& line) {
  for (const fmt::Target& t : line.counted_fields)
    if (t.p != nullptr) std::memset(t.p, ' ', t.len);
}

bool blank_or_missing(std::string_view text) {
  FixedText<64> t(text);
  t.remove_blanks();
  return t.is_blank() || t == cfg.missing_value;
}

bool identifiers_missing(PersonLine& line, bool with_pedigree_name) {
  bool missing = true;
  for (FixedText<10>* t : {&line.person, &line.parent_1, &line.parent_2, &line.sex, &line.twin_designator}) {
    t->remove_blanks();
    if (!blank_or_missing(t->view())) missing = false;
  }
  if (with_pedigree_name) {
    line.pedigree_name.remove_blanks();
    if (!blank_or_missing(line.pedigree_name.view())) missing = false;
  }
  return missing;
}

bool untyped_at_snps(const PersonLine& line) {
  const int32_t typed = typed_column();
  return typed != 0 && !(line.phenotype(typed) == cfg.snps_typed_designator);
}

namespace {

template <std::size_t N>
void blank_if_missing(FixedText<N>& t) {
  if (!cfg.missing_value.is_blank() && t == cfg.missing_value) t.blank();
}

// Blanks removed; equal to `missing_value` (when that is not blank) it becomes blank.
template <std::size_t N>
void clean_text(FixedText<N>& t) {
  t.remove_blanks();
  blank_if_missing(t);
}

// An allele of LINKAGE style with its blanks removed, blank when it is the missing value
// (`missing`, trimmed); returns its text without trailing blanks.
std::string_view clean_allele(FixedText<4>& a, std::string_view missing) {
  std::size_t n = a.len_trim();
  bool inner_blank = false;
  for (std::size_t c = 0; c < n; ++c) inner_blank |= a.data()[c] == ' ';
  if (inner_blank) {
    a.remove_blanks();
    n = a.len_trim();
  }
  const std::string_view text(a.data(), n);
  if (n != missing.size()) return text;
  for (std::size_t c = 0; c < n; ++c)
    if (text[c] != missing[c]) return text;
  a.blank();
  return {};
}

// A locus phenotype of LINKAGE style from the allele pair of locus c.
void linkage_genotype(PersonLine& line, int32_t c, std::string_view missing) {
  // At most 4 + 1 + 4 characters: the pair always fits the phenotype text.
  const std::string_view left = clean_allele(line.allele(1, c), missing);
  const std::string_view right = clean_allele(line.allele(2, c), missing);
  if (left.empty() && right.empty()) {
    line.phenotype(c).blank();
    return;
  }
  char pair[FixedText<4>::size() * 2 + 1];
  if (!left.empty()) std::memcpy(pair, left.data(), left.size());
  pair[left.size()] = cfg.allele_separator(1)(1);
  if (!right.empty()) std::memcpy(pair + left.size() + 1, right.data(), right.size());
  line.phenotype(c) = std::string_view(pair, left.size() + 1 + right.size());
}

// Phenotype column c of the line, cleaned: a locus of LINKAGE style from its allele pair or the
// affection token, any other column with its blanks removed and a missing value blank.
void clean_phenotype(PersonLine& line, int32_t c, bool linkage, std::string_view missing) {
  if (!linkage || c > cfg.loci) {
    clean_text(line.phenotype(c));
  } else if (c == cfg.affected_number) {
    line.affection.remove_blanks();
    line.phenotype(c) = line.affection;
    if (line.affection == cfg.missing_value) line.phenotype(c).blank();
  } else {
    linkage_genotype(line, c, missing);
  }
}

}  // namespace

void clean_person_line(PersonLine& line, bool linkage) {
  for (FixedText<10>* t : {&line.person, &line.parent_1, &line.parent_2, &line.twin_designator}) clean_text(*t);
  clean_text(line.pedigree_name);
  line.sex.remove_blanks();
  tools::case_change(line.sex, 1);
  if ((line.sex == "1" || line.sex == "M") && cfg.changed_male_name != 1) line.sex = cfg.male;
  if ((line.sex == "2" || line.sex == "F") && cfg.changed_female_name != 1) line.sex = cfg.female;
  const std::string_view missing = cfg.missing_value.trim();
  for (int32_t c = 1; c <= cfg.phenotypes; ++c) clean_phenotype(line, c, linkage, missing);
  for (auto& t : line.variable_text) {
    t.remove_blanks();
    if (t == cfg.missing_quantitative_value) t.blank();
  }
  if (linkage) line.affection.remove_blanks();
}

void clean_counted_fields(PersonLine& line, bool linkage) {
  clean_text(line.pedigree_name);
  clean_text(line.twin_designator);
  const int32_t typed = typed_column();
  if (typed != 0) clean_phenotype(line, typed, linkage, cfg.missing_value.trim());
}

namespace {

// True when no character of `text` gives a list-directed value more than its own characters: no
// comma, no quote and no repeat count. Its values are then the blank-separated tokens, up to a
// token that is "/" alone. Eight characters at a time: a byte of x ^ (c * ones) is zero where x
// holds c, and (v - ones) & ~v & highs is non-zero exactly when some byte of v is zero.
bool plain_values(std::string_view text) {
  constexpr uint64_t ones = 0x0101010101010101ULL;
  constexpr uint64_t highs = 0x8080808080808080ULL;
  const auto holds = [](uint64_t x, char c) {
    const uint64_t v = x ^ (ones * static_cast<unsigned char>(c));
    return (v - ones) & ~v & highs;
  };
  const std::size_t n = text.size();
  std::size_t i = 0;
  uint64_t found = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t x = 0;
    std::memcpy(&x, text.data() + i, 8);
    found |= holds(x, ',') | holds(x, '\'') | holds(x, '"') | holds(x, '*');
  }
  for (; i < n; ++i) {
    const char c = text[i];
    if (c == ',' || c == '\'' || c == '"' || c == '*') return false;
  }
  return found == 0;
}

bool blank_char(char c) { return c == ' ' || c == '\t'; }

// The tokens of plain `text` (see plain_values) when none of them is "/" alone; false when one
// is, and the caller then walks the tokens one by one.
bool count_plain_tokens(std::string_view text, std::size_t& tokens) {
  const std::size_t n = text.size();
  tokens = 0;
  if (n == 0) return true;
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const auto blank = [](unsigned char c) -> uint32_t { return static_cast<uint32_t>((c == ' ') | (c == '\t')); };
  // A token starts where a non-blank follows a blank (or the line's start); "/" alone is a slash
  // between blanks (or the line's ends).
  uint32_t starts = 1 - blank(s[0]);
  uint32_t lone_slash = static_cast<uint32_t>(s[0] == '/') & (n == 1 ? 1U : blank(s[1]));
  for (std::size_t i = 1; i + 1 < n; ++i) {
    const uint32_t before = blank(s[i - 1]);
    starts += before & (1 - blank(s[i]));
    lone_slash |= before & static_cast<uint32_t>(s[i] == '/') & blank(s[i + 1]);
  }
  if (n > 1) {
    const uint32_t before = blank(s[n - 2]);
    starts += before & (1 - blank(s[n - 1]));
    lone_slash |= before & static_cast<uint32_t>(s[n - 1] == '/');
  }
  tokens = starts;
  return lone_slash == 0;
}

// Copies the value into the field (cut or padded); notes the first value longer than its field.
void fill_field(const fmt::Target& field, std::size_t k, std::string_view value, ListValues& found) {
  if (value.size() > field.len && found.too_long == std::numeric_limits<std::size_t>::max()) {
    found.too_long = k;
    found.long_value = value;
  }
  char* p = static_cast<char*>(field.p);
  const std::size_t m = std::min(field.len, value.size());
  for (std::size_t c = 0; c < m; ++c) p[c] = value[c];
  for (std::size_t c = m; c < field.len; ++c) p[c] = ' ';
}

// assign_list_values for plain text: token k goes to field k. Once the last field with a target
// is filled, the other tokens are only counted.
ListValues assign_plain_values(std::string_view text, std::span<fmt::Target> fields) {
  ListValues found;
  found.too_long = std::numeric_limits<std::size_t>::max();
  std::size_t wanted = fields.size();
  while (wanted > 0 && fields[wanted - 1].p == nullptr) --wanted;
  const std::size_t n = text.size();
  const char* s = text.data();
  std::size_t used = 0;
  std::size_t i = 0;
  for (;;) {
    if (used == wanted) {
      std::size_t rest = 0;
      if (count_plain_tokens(text.substr(i), rest)) {
        found.too_many = used + rest > fields.size();
        used = std::min(used + rest, fields.size());
        break;
      }
    }
    while (i < n && blank_char(s[i])) ++i;
    if (i == n) break;
    const std::size_t start = i;
    while (i < n && !blank_char(s[i])) ++i;
    if (i - start == 1 && s[start] == '/') {
      found.slash = true;
      break;
    }
    if (used == fields.size()) {
      found.too_many = true;
      break;
    }
    if (fields[used].p != nullptr) fill_field(fields[used], used, std::string_view(s + start, i - start), found);
    ++used;
  }
  found.complete = used >= fields.size() || found.slash;
  return found;
}

}  // namespace

ListValues assign_list_values(std::string_view text, std::span<fmt::Target> fields) {
  ListValues found = [&] {
    if (plain_values(text)) return assign_plain_values(text, fields);
    ListValues scanned;
    scanned.too_long = std::numeric_limits<std::size_t>::max();
    // Values past the last field are never used, so a repeat count cannot make more of them.
    const std::size_t n = ld::scan_values(text, fields.size(), scanned.slash, scanned.too_many,
                                          [fields, &scanned](std::size_t k, bool null, std::string_view value, bool) {
                                            const fmt::Target& field = fields[k];
                                            if (null || field.p == nullptr) return;
                                            fill_field(field, k, value, scanned);
                                          });
    scanned.complete = n >= fields.size() || scanned.slash;
    return scanned;
  }();
  found.too_long = std::min(found.too_long, fields.size());
  return found;
}

FixedText<8> kept_name(const FixedText<10>& name) { return FixedText<8>::of_whole_letters(name.view()); }

std::string field_name(std::size_t k, bool with_pedigree_name, bool linkage) {
  if (with_pedigree_name) {
    if (k == 0) return "THE PEDIGREE NAME";
    --k;
  }
  static const char* const identity[] = {"THE PERSON NAME", "THE FIRST PARENT", "THE SECOND PARENT", "THE SEX"};
  if (k < 4) return identity[k];
  k -= 4;
  int32_t first_phenotype = 1;
  if (linkage) {
    for (int32_t c = 1; c <= cfg.loci; ++c) {
      const std::string locus(sd.locus(c).name.trim());
      if (c == cfg.affected_number) {
        if (k == 0) return "THE AFFECTION AT LOCUS " + locus;
        --k;
        continue;
      }
      if (k < 2) return (k == 0 ? "ALLELE 1 AT LOCUS " : "ALLELE 2 AT LOCUS ") + locus;
      k -= 2;
    }
    first_phenotype = cfg.loci + 1;
  } else {
    if (k == 0) return "THE TWIN DESIGNATOR";
    --k;
  }
  const std::size_t phenotypes = static_cast<std::size_t>(cfg.phenotypes - first_phenotype + 1);
  if (k < phenotypes) {
    const int32_t c = first_phenotype + static_cast<int32_t>(k);
    return (c <= cfg.loci ? "THE PHENOTYPE AT LOCUS " : "THE CATEGORY OF FACTOR ") + std::string(sd.locus(c).name.trim());
  }
  k -= phenotypes;
  return "THE VALUE OF VARIABLE " + std::string(sd.variable(static_cast<int32_t>(k) + 1).name.trim());
}

namespace {

// True when the text holds a blank between two of its non-blank characters.
bool inner_blank(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return false;
  const std::size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1).find(' ') != std::string_view::npos;
}

FieldFault inner_blank_fault(std::span<const fmt::Target> fields, std::size_t first_number) {
  for (std::size_t k = first_number; k < fields.size(); ++k) {
    if (fields[k].p == nullptr) continue;
    const std::string_view text(static_cast<const char*>(fields[k].p), fields[k].len);
    if (inner_blank(text)) {
      const std::size_t last = text.find_last_not_of(' ');
      return {FieldFault::Kind::InnerBlanks, k, fields[k].len, std::string(text.substr(0, last + 1))};
    }
  }
  return {};
}

char column_at(std::string_view record, std::size_t column) { return column < record.size() ? record[column] : ' '; }

// The index of the field read furthest to the right on the first record; fields.size() when none.
std::size_t last_field(std::span<const fmt::FieldColumns> where) {
  std::size_t last = where.size();
  for (std::size_t k = 0; k < where.size(); ++k) {
    if (where[k].record != 0) continue;
    if (last == where.size() || where[k].start + where[k].width >= where[last].start + where[last].width) last = k;
  }
  return last;
}

}  // namespace

FieldFault list_field_fault(std::span<const fmt::Target> fields, std::size_t too_long, std::string_view long_value,
                            std::size_t first_number) {
  const FieldFault blanks = inner_blank_fault(fields, first_number);
  if (too_long < fields.size() && (blanks.kind == FieldFault::Kind::None || too_long < blanks.field))
    return {FieldFault::Kind::TooLong, too_long, fields[too_long].len, std::string(long_value)};
  return blanks;
}

FieldFault column_field_fault(std::string_view record, std::span<const fmt::Target> fields,
                              std::span<const fmt::FieldColumns> where, std::size_t first_number) {
  const std::size_t last = last_field(where);
  if (last == where.size()) return {};
  const std::size_t end = where[last].start + where[last].width;
  if (const std::size_t tab = record.substr(0, std::min(end, record.size())).find('\t'); tab != std::string_view::npos)
    return {FieldFault::Kind::Tab, 0, 0, {}, tab + 1, tab + 1};
  const FieldFault blanks = inner_blank_fault(fields, first_number);
  for (std::size_t k = 0; k < fields.size() && k < where.size(); ++k) {
    if (blanks.kind != FieldFault::Kind::None && k == blanks.field) break;
    const fmt::FieldColumns& w = where[k];
    if (w.record != 0 || w.width <= fields[k].len) continue;
    bool dropped = false;
    for (std::size_t c = w.start; c < w.start + (w.width - fields[k].len); ++c) dropped |= column_at(record, c) != ' ';
    if (!dropped) continue;
    std::string written;
    for (std::size_t c = w.start; c < w.start + w.width; ++c) written.push_back(column_at(record, c));
    // A missing value left-justified in a wide field reads as blank: missing all the same.
    const bool kept_blank = written.find_first_not_of(' ', w.width - fields[k].len) == std::string::npos;
    const std::size_t from = written.find_first_not_of(' ');
    while (!written.empty() && written.back() == ' ') written.pop_back();
    if (kept_blank && written.substr(from) == cfg.missing_value.trim()) continue;
    return {FieldFault::Kind::TooLong, k, fields[k].len, written, w.start + 1, w.start + w.width};
  }
  if (blanks.kind != FieldFault::Kind::None) {
    FieldFault fault = blanks;
    fault.first_column = where[fault.field].start + 1;
    fault.last_column = where[fault.field].start + where[fault.field].width;
    return fault;
  }
  if (end == 0 || column_at(record, end - 1) == ' ' || column_at(record, end) == ' ') return {};
  std::size_t stop = end;
  while (column_at(record, stop) != ' ') ++stop;
  return {FieldFault::Kind::PastWidth, last, fields[last].len,
          std::string(record.substr(where[last].start, stop - where[last].start)), where[last].start + 1, end};
}

int read_column_line(PersonLine& line, std::string_view format, std::span<fmt::Target> fields) {
  if (const int rc = checked_read(io::read_record(pedigree_unit, line.record)); rc != 0) return rc;
  line.file_line = io::records_read(pedigree_unit);
  line.where.assign(fields.size(), fmt::FieldColumns{1, 0, 0});
  return fmt::read(line.record, format, fields, line.where);
}

std::size_t column_surplus(std::string_view record, std::span<const fmt::FieldColumns> where) {
  const std::size_t last = last_field(where);
  const std::size_t end = last == where.size() ? 0 : where[last].start + where[last].width;
  if (end >= record.size() || record.find_first_not_of(' ', end) == std::string_view::npos) return 0;
  // Text that adjoins the last field's own is that field's fault (column_field_fault).
  if (end > 0 && column_at(record, end - 1) != ' ' && column_at(record, end) != ' ') return 0;
  return record.find_first_not_of(' ', end) + 1;
}

int LogicalLine::read_physical_line() {
  const int rc = checked_read(io::read_record(pedigree_unit, buffer_));
  if (rc != 0) return rc;
  tools::delete_comments(buffer_, last_);
  return 0;
}

int LogicalLine::read_single_line(std::span<fmt::Target> fields) {
  const int rc = read_physical_line();
  if (rc == 0) found_ = assign_list_values(std::string_view(buffer_).substr(0, static_cast<std::size_t>(last_)), fields);
  return rc;
}

Gathered LogicalLine::gather() {
  lines_ = 0;
  bool significant = false;
  while (lines_ <= max_continuation_lines) {
    const int rc = read_physical_line();
    if (file_utilities::line_fault(rc)) return Gathered::LineFault;
    if (rc != 0) return rc < 0 && lines_ == 0 ? Gathered::EndOfFile : Gathered::ReadFailure;
    ++lines_;
    if (last_ <= 1 && (buffer_.empty() || buffer_[0] == ' ')) {
      if (significant) break;  // a blank line ends a continued line
      lines_ = 0;              // blank lines before a logical line are skipped
      continue;
    }
    significant = true;
    const bool continues = buffer_[static_cast<std::size_t>(last_ - 1)] == '&';
    if (continues) {
      buffer_[static_cast<std::size_t>(last_ - 1)] = ' ';
      --last_;
      while (last_ > 0 && buffer_[static_cast<std::size_t>(last_ - 1)] == ' ') --last_;
    }
    if ((continues || lines_ > 1) &&
        io::write_bytes(continuation_scratch_unit, buffer_.data(), static_cast<std::size_t>(last_)) != 0)
      return Gathered::PieceWriteFailure;
    if (!continues) break;
  }
  if (lines_ > max_continuation_lines) return Gathered::TooManyLines;
  if (lines_ > 1) {
    if (io::write_record(continuation_scratch_unit, " ") != 0) return Gathered::EndWriteFailure;
    if (io::endfile(continuation_scratch_unit) != 0 || io::rewind(continuation_scratch_unit) != 0)
      return Gathered::EndWriteFailure;
  }
  return Gathered::Complete;
}

int64_t LogicalLine::first_line() const { return io::records_read(pedigree_unit) - lines_ + 1; }

void LogicalLine::note_surplus(std::string_view text, const ListValues& found, std::size_t fields) {
  if (!found.too_many) return;
  if (surplus_.lines++ > 0) return;
  surplus_.first_line = first_line();
  surplus_.values = ld::split(text).values.size();
  surplus_.fields = fields;
}

void LogicalLine::note_column_surplus(int64_t line, std::size_t column) {
  if (surplus_.lines++ > 0) return;
  surplus_.first_line = line;
  surplus_.column = column;
}

ValuesRead LogicalLine::read_values(std::span<fmt::Target> fields) {
  if (lines_ == 1) {
    const std::string_view text = std::string_view(buffer_).substr(0, static_cast<std::size_t>(last_));
    found_ = assign_list_values(text, fields);
    note_surplus(text, found_, fields.size());
    return ValuesRead::Read;
  }
  if (io::read_record(continuation_scratch_unit, joined_) != 0) return ValuesRead::ReadFailure;
  found_ = assign_list_values(joined_, fields);
  if (!found_.complete) return ValuesRead::ReadFailure;
  note_surplus(joined_, found_, fields.size());
  // Cut the scratch file down to one blank record, which the next joined line overwrites.
  if (io::rewind(continuation_scratch_unit) != 0 || io::write_record(continuation_scratch_unit, " ") != 0 ||
      io::endfile(continuation_scratch_unit) != 0 || io::rewind(continuation_scratch_unit) != 0)
    return ValuesRead::RewriteFailure;
  return ValuesRead::Read;
}

}  // namespace parlix::data_readers
