#include "input/pedigree/pedigree_lines.h"

#include <algorithm>
#include <cstring>

#include "host/core/constants.h"
#include "host/core/option_rules.h"
#include "host/core/tools.h"
#include "host/core/units.h"
#include "input/pedigree/pedigree_reader.h"

namespace parlix::data_readers {

bool linkage_layout() {
  return cfg.pedigree_linkage_format == 1 && cfg.read_pedigree_records == 0 && cfg.list_directed_read(3) != 0;
}

void prepare_person_line(PersonLine& line, bool with_pedigree_name, bool linkage) {
  line.phenotype.allocate(cfg.phenotypes);
  line.option16_phenotype_copy.allocate(cfg.phenotypes);
  line.variable_text.allocate(cfg.variables);
  line.variable_value.allocate(cfg.variables);
  if (linkage)
    line.allele.allocate(2, cfg.loci);
  else
    line.allele.deallocate();
  line.pedigree_name.blank();
  blank_person_fields(line);

  std::vector<fmt::Target>& f = line.fields;
  f.clear();
  if (with_pedigree_name) f.push_back(fmt::text_target(line.pedigree_name));
  for (FixedText<10>* t : {&line.person, &line.parent_1, &line.parent_2, &line.sex}) f.push_back(fmt::text_target(*t));
  int32_t first_phenotype = 1;
  if (linkage) {
    for (int32_t c = 1; c <= cfg.loci; ++c) {
      if (c == cfg.affected_number) {
        f.push_back(fmt::text_target(line.affection));
      } else {
        f.push_back(fmt::text_target(line.allele(1, c)));
        f.push_back(fmt::text_target(line.allele(2, c)));
      }
    }
    first_phenotype = cfg.loci + 1;
  } else {
    f.push_back(fmt::text_target(line.twin_designator));
  }
  for (int32_t j = first_phenotype; j <= cfg.phenotypes; ++j) f.push_back(fmt::text_target(line.phenotype(j)));
  for (int32_t v = 1; v <= cfg.variables; ++v) f.push_back(fmt::text_target(line.variable_text(v)));
}

void blank_person_fields(PersonLine& line) {
  for (FixedText<10>* t :
       {&line.person, &line.parent_1, &line.parent_2, &line.sex, &line.twin_designator, &line.affection})
    t->blank();
  for (auto& t : line.allele) t.blank();
  for (auto& t : line.phenotype) t.blank();
  for (auto& t : line.variable_text) t.blank();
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
  if (cfg.all_typed_at_snps == 1 || cfg.snps_typed_number == 0 ||
      !option_rules::current().drops_persons_without_snp_genotypes)
    return false;
  return !(line.phenotype(cfg.snps_typed_number) == cfg.snps_typed_designator);
}

namespace {

template <std::size_t N>
void blank_if_missing(FixedText<N>& t) {
  if (!cfg.missing_value.is_blank() && t == cfg.missing_value) t.blank();
}

// A locus phenotype of LINKAGE style from the allele pair of locus c.
void linkage_genotype(PersonLine& line, int32_t c) {
  FixedText<4>& a1 = line.allele(1, c);
  FixedText<4>& a2 = line.allele(2, c);
  for (FixedText<4>* a : {&a1, &a2}) {
    a->remove_blanks();
    if (*a == cfg.missing_value) a->blank();
  }
  if (a1.is_blank() && a2.is_blank()) {
    line.phenotype(c).blank();
    return;
  }
  std::string pair(a1.trim());
  pair += cfg.allele_separator(1)(1);
  pair += a2.trim();
  line.phenotype(c) = pair;
}

}  // namespace

void clean_person_line(PersonLine& line, bool linkage) {
  line.pedigree_name.remove_blanks();
  for (FixedText<10>* t : {&line.person, &line.parent_1, &line.parent_2, &line.sex, &line.twin_designator})
    t->remove_blanks();
  for (auto& t : line.phenotype) t.remove_blanks();
  for (auto& t : line.variable_text) t.remove_blanks();

  tools::case_change(line.sex, 1);
  if ((line.sex == "1" || line.sex == "M") && cfg.changed_male_name != 1) line.sex = cfg.male;
  if ((line.sex == "2" || line.sex == "F") && cfg.changed_female_name != 1) line.sex = cfg.female;

  blank_if_missing(line.pedigree_name);
  for (FixedText<10>* t : {&line.person, &line.parent_1, &line.parent_2, &line.twin_designator}) blank_if_missing(*t);
  for (auto& t : line.phenotype) blank_if_missing(t);
  for (auto& t : line.variable_text)
    if (t == cfg.missing_quantitative_value) t.blank();

  if (!linkage) return;
  line.affection.remove_blanks();
  const bool affection_locus = cfg.affected_number >= 1 && cfg.affected_number <= cfg.loci;
  if (affection_locus) {
    line.phenotype(cfg.affected_number) = line.affection;
    if (line.affection == cfg.missing_value) line.phenotype(cfg.affected_number).blank();
  }
  for (int32_t c = 1; c <= cfg.loci; ++c)
    if (c != cfg.affected_number) linkage_genotype(line, c);
}

bool assign_list_values(std::string_view text, std::span<fmt::Target> fields, ld::Split& scratch) {
  // Values past the last field are never used, so a repeat count cannot make more of them.
  ld::split_into(text, scratch, fields.size());
  const std::size_t n = std::min(scratch.values.size(), fields.size());
  for (std::size_t k = 0; k < n; ++k) {
    const ld::Value& v = scratch.values[k];
    if (v.null) continue;
    char* p = static_cast<char*>(fields[k].p);
    const std::size_t m = std::min(fields[k].len, v.text.size());
    std::memcpy(p, v.text.data(), m);
    std::memset(p + m, ' ', fields[k].len - m);
  }
  return scratch.values.size() >= fields.size() || scratch.slash;
}

int LogicalLine::read_physical_line() {
  const int rc = checked_read(io::read_record(pedigree_unit, buffer_));
  if (rc != 0) return rc;
  tools::delete_comments(buffer_, last_);
  return 0;
}

int LogicalLine::read_single_line(std::span<fmt::Target> fields) {
  const int rc = read_physical_line();
  if (rc == 0) assign_list_values(std::string_view(buffer_).substr(0, static_cast<std::size_t>(last_)), fields, split_);
  return rc;
}

Gathered LogicalLine::gather() {
  lines_ = 0;
  bool significant = false;
  while (lines_ <= max_continuation_lines) {
    const int rc = read_physical_line();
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

void LogicalLine::note_surplus(std::string_view text, std::size_t fields) {
  if (!split_.too_many) return;
  if (surplus_.lines++ > 0) return;
  surplus_.first_line = io::records_read(pedigree_unit) - lines_ + 1;
  surplus_.values = ld::split(text).values.size();
  surplus_.fields = fields;
}

ValuesRead LogicalLine::read_values(std::span<fmt::Target> fields) {
  if (lines_ == 1) {
    const std::string_view text = std::string_view(buffer_).substr(0, static_cast<std::size_t>(last_));
    assign_list_values(text, fields, split_);
    note_surplus(text, fields.size());
    return ValuesRead::Read;
  }
  if (io::read_record(continuation_scratch_unit, joined_) != 0) return ValuesRead::ReadFailure;
  if (!assign_list_values(joined_, fields, split_)) return ValuesRead::ReadFailure;
  note_surplus(joined_, fields.size());
  // Cut the scratch file down to one blank record, which the next joined line overwrites.
  if (io::rewind(continuation_scratch_unit) != 0 || io::write_record(continuation_scratch_unit, " ") != 0 ||
      io::endfile(continuation_scratch_unit) != 0 || io::rewind(continuation_scratch_unit) != 0)
    return ValuesRead::RewriteFailure;
  return ValuesRead::Read;
}

}  // namespace parlix::data_readers
