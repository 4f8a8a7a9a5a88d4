// The allele-count file (unit 33):
//   line 1   "AEFversion1.2.1" (blanks and a comment allowed)
//   line 2   the name of the allele-key file
//   then one record per listed person: for each tested locus its 1 + floor(alleles / 5) lines,
//   pedigree  person  marker  count ... (at most five counts), then lines of further counts.
// The records of one pedigree stand together; the secondary MZ co-twins are not listed.
// The allele-key file (unit 34) gives, per tested locus, the same number of lines:
//   marker  position(cM)  alleles  name ... (at most five names), then lines of further names.
#include "input/allele_count_file.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "host/core/file_utilities.h"
#include "host/core/list_directed.h"
#include "host/core/structures.h"
#include "host/core/tools.h"
#include "host/core/units.h"
#include "input/allele_count_messages.h"
#include "input/coefficient_input.h"

namespace parlix::data_readers {
namespace {

constexpr std::string_view header_tag = "AEFversion1.2.1";
constexpr int32_t max_blocks = 1000000;
constexpr double position_tolerance = 1e-5;  // Morgans

using Message = AlleleCountMessage;

// Blanks every field, blanks the comment part of `line` and reads the rest free-format into the
// fields (all texts). False when the line holds fewer than `needed` values, unless a lone '/'
// ended them. Only the values needed are counted, so a line with a repeat count of 10^9 costs
// no more than any other.
bool read_text_fields(FixedText<256>& line, std::span<fmt::Target> fields, std::size_t needed) {
  for (fmt::Target& f : fields) std::fill_n(static_cast<char*>(f.p), f.len, ' ');
  int32_t last = 0;
  tools::delete_comments(line, last);
  const std::string_view text = line.view().substr(0, static_cast<std::size_t>(last));
  const ld::Split parts = ld::split(text, needed);
  ld::read(text, fields);
  return parts.slash || parts.values.size() >= needed;
}

// Reads the counts of tested locus m from every record into expected_alleles.
class LocusReader {
 public:
  LocusReader(int32_t m, const FArray<int32_t, 1>& loci, const FArray<int32_t, 1>& offset)
      : m_(m), offset_(offset), locus_(sd.locus(loci(m))), alleles_(locus_.alleles),
        further_lines_(locus_.alleles / alleles_per_line) {}

  // False after a message.
  bool read() {
    io::rewind(allele_count_unit);
    end_of_file_ = false;
    pedigree_ = 0;
    file_utilities::skip_lines(cfg.allele_count_file, allele_count_unit, offset_(m_) + 3, line_, status_);
    if (status_ < 0) return fail(Message::EmptyFile);
    if (status_ > 0) return read_failed(Message::ReadFailure);
    if (!read_first_line()) return fail(Message::FirstRecordUnreadable, m_);
    index_names();
    for (int32_t block = 1; block <= max_blocks; ++block) {
      if (!read_block(block)) return false;
      if (end_of_file_) return true;
    }
    return fail(Message::TooManyPedigrees);
  }

 private:
  bool fail(Message id, int32_t number = 0, int32_t expected = 0, int32_t third = 0) {
    return fail_with(details(), id, number, expected, third);
  }

  // A read of skip_lines that failed (or met the end of the file where lines must follow): a fault
  // of the line itself it has named, anything else is reported with message id. Returns false.
  bool read_failed(Message id, int32_t number = 0) {
    if (file_utilities::line_fault(status_)) return false;
    return fail(id, number);
  }

  // What every message of the current line names.
  AlleleCountDetails details() const {
    AlleleCountDetails d;
    d.file = cfg.allele_count_file.trim();
    d.pedigree = pedigree_name_.str();
    d.person = person_name_.str();
    d.marker = marker_name_.str();
    d.expected_name = locus_.name.str();
    d.line = io::records_read(allele_count_unit);
    return d;
  }

  bool fail_with(AlleleCountDetails d, Message id, int32_t number = 0, int32_t expected = 0, int32_t third = 0) {
    d.number = number;
    d.expected = expected;
    d.third = third;
    write_allele_count_message(id, d);
    return false;
  }

  // The names and the counts of the first line of the locus in a record. False when the three
  // names are not there.
  bool read_first_line() {
    std::array<fmt::Target, 3 + alleles_per_line> fields;
    fields[0] = fmt::text_target(pedigree_name_);
    fields[1] = fmt::text_target(person_name_);
    fields[2] = fmt::text_target(marker_name_);
    for (int32_t e = 0; e < alleles_per_line; ++e) fields[3 + e] = fmt::text_target(counts_[e]);
    const bool read = read_text_fields(line_, fields, 3);
    pedigree_name_.remove_blanks();
    person_name_.remove_blanks();
    marker_name_.remove_blanks();
    return read;
  }

  // A further line of counts.
  void read_further_line() {
    std::array<fmt::Target, alleles_per_line> fields;
    for (int32_t e = 0; e < alleles_per_line; ++e) fields[e] = fmt::text_target(counts_[e]);
    read_text_fields(line_, fields, 0);
  }

  void index_names() {
    pedigree_names_.allocate(std::max(cfg.pedigrees, 0));
    pedigree_key_.allocate(std::max(cfg.pedigrees, 0));
    for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
      pedigree_names_(p) = sd.pedigree_summary(p).name;
      pedigree_key_(p) = sd.keychain(p).pedigree_key;
    }
    person_names_.allocate(std::max(cfg.people, 0));
    for (int32_t i = 1; i <= cfg.people; ++i) person_names_(i) = sd.person(i).name;
  }

  // The pedigree of the current line: the one after the last pedigree handled, or by bisection.
  bool find_pedigree() {
    if (pedigree_ >= 0 && pedigree_ < cfg.pedigrees && sd.pedigree_summary(pedigree_ + 1).name == pedigree_name_) {
      ++pedigree_;
      return true;
    }
    pedigree_ = tools::bisect_string_list(pedigree_names_, pedigree_key_, pedigree_name_);
    if (pedigree_ < 1 || !(pedigree_names_(pedigree_) == pedigree_name_)) return fail(Message::UnknownPedigree);
    return true;
  }

  // The person of the current line in pedigree p: the one after person j, or by bisection over
  // the pedigree's persons. False unless it is a person up to pedigree_finish(p).
  bool find_person(int32_t p, int32_t& j) {
    const int32_t start = sd.pedigree_start(p);
    if (j >= start - 1 && j < sd.pedigree_finish(p) && sd.person(j + 1).name == person_name_) {
      ++j;
      return true;
    }
    const std::size_t size = static_cast<std::size_t>(sd.pedigree_twin_finish(p) - start + 1);
    const FArray<int32_t, 1>& key = sd.keychain(p).individual_key;
    const std::span<const FixedText<8>> names(&person_names_(start), size);
    const std::span<const int32_t> order(&key(key.lbound(1)), size);
    j = start - 1 + tools::bisect_string_list(names, order, person_name_);
    return sd.person(j).name == person_name_ && j <= sd.pedigree_finish(p);
  }

  // Stores count e (0-based) of the current line as the count of allele `allele` of person j. An
  // expected number of copies lies in 0 to 2; anything else is refused, not stored.
  bool store_count(int32_t e, int32_t allele, int32_t j) {
    FixedText<16>& text = counts_[e];
    text.remove_blanks();
    double value = 0.0;
    if (!text.is_blank() && text.trim() != cfg.missing_quantitative_value.trim()) {
      AlleleCountDetails d = details();
      d.value = text.trim();
      int32_t status = 0;
      tools::convert_string_to_real(status, cfg.allele_count_file.trim(), text.trim(), value);
      if (status != 0) return fail_with(d, Message::CountNotNumber, allele);
      if (!(value >= 0.0 && value <= 2.0)) return fail_with(d, Message::CountOutOfRange, allele);
    }
    sd.expected_alleles(allele, j) = value;
    return true;
  }

  // A line of counts holding more values than it should (a repeat count such as 1000000000*0.5
  // claims more than the locus has alleles) is refused.
  bool check_value_count(std::size_t expected) {
    int32_t last = 0;
    FixedText<256> text = line_;
    tools::delete_comments(text, last);
    const ld::Split parts = ld::split(text.view().substr(0, static_cast<std::size_t>(last)), expected + 1);
    return parts.values.size() <= expected || fail(Message::TooManyCounts, static_cast<int32_t>(expected));
  }

  // Reads the records of one pedigree, from the current line on.
  bool read_block(int32_t block) {
    if (!find_pedigree()) return false;
    const int32_t p = pedigree_;
    const PedigreeName block_name = pedigree_name_;
    const int32_t count = sd.pedigree_finish(p) - sd.pedigree_start(p) + 1;
    int32_t j = sd.pedigree_start(p) - 1;
    for (int32_t k = 1; k <= count; ++k) {
      if (!(pedigree_name_ == block_name)) {
        // The short pedigree is the block's, not the one the line just read names.
        AlleleCountDetails d = details();
        d.pedigree = block_name.str();
        return fail_with(d, Message::TooFewRecords, k - 1, count);
      }
      if (!(marker_name_ == locus_.name)) return fail(Message::OtherMarker);
      if (!find_person(p, j)) return fail(Message::UnknownPerson);
      if (sd.person(j).pedigree != p) return fail(Message::WrongPedigree);
      for (int32_t r = 0; r <= further_lines_; ++r) {
        const int32_t c = std::min(alleles_ - alleles_per_line * r, alleles_per_line);
        if (r > 0) {
          file_utilities::skip_lines(cfg.allele_count_file, allele_count_unit, 1, line_, status_);
          if (status_ != 0) return read_failed(Message::CountsUnreadable);
          read_further_line();
        }
        // The last line of a locus whose alleles fill whole lines holds nothing that is read.
        if (c > 0 && !check_value_count(static_cast<std::size_t>(c + (r == 0 ? 3 : 0)))) return false;
        for (int32_t e = 0; e < c; ++e)
          if (!store_count(e, alleles_per_line * r + e + 1, j)) return false;
      }
      file_utilities::skip_lines(cfg.allele_count_file, allele_count_unit, offset_(0) - further_lines_, line_,
                                 status_);
      if (status_ < 0) {
        if (k < count) return fail(Message::EndInsidePedigree, k, count);
        end_of_file_ = true;
        break;
      }
      if (status_ > 0) return read_failed(Message::ReadFailureAfterRecord, k);
      if (!read_first_line()) return fail(Message::RecordUnreadable, block, m_, k + 1);
    }
    if (!end_of_file_ && pedigree_name_ == block_name) return fail(Message::TooManyRecords, 0, count);
    if (sd.pedigree_twin_finish(p) != sd.pedigree_finish(p)) {
      fill_twin_allele_counts(p);
      if (sd.run_status.stop_program != 0) return false;
    }
    return true;
  }

  int32_t m_;
  const FArray<int32_t, 1>& offset_;
  const locus_type& locus_;
  int32_t alleles_;
  int32_t further_lines_;
  FixedText<256> line_;
  int32_t status_ = 0;
  bool end_of_file_ = false;
  int32_t pedigree_ = 0;  // the last pedigree handled
  PedigreeName pedigree_name_;
  FixedText<8> person_name_;
  FixedText<16> marker_name_;
  std::array<FixedText<16>, alleles_per_line> counts_;
  FArray<PedigreeName, 1> pedigree_names_;
  FArray<int32_t, 1> pedigree_key_;
  FArray<FixedText<8>, 1> person_names_;
};

// Opens unit 33, checks its header and the allele-key file it names. False after a message.
bool open_allele_count_file(int32_t n, const FArray<int32_t, 1>& loci, FArray<int32_t, 1>& offset) {
  AlleleCountDetails d;
  d.file = cfg.allele_count_file.trim();
  if (coefficient_input::open_for_reading(allele_count_unit, cfg.allele_count_file.trim()) != 0) {
    write_allele_count_message(Message::Open, d);
    return false;
  }
  FileName key_file;
  switch (coefficient_input::read_header(cfg.allele_count_file, allele_count_unit, header_tag,
                                         file_utilities::Lines::All, key_file)) {
    case coefficient_input::Header::LineFault:
      return false;
    case coefficient_input::Header::WrongTag:
      write_allele_count_message(Message::WrongVersion, d);
      return false;
    case coefficient_input::Header::Read:
      break;
  }
  int32_t status = 0;
  check_allele_names(key_file, n, loci, alleles_per_line, offset, status);
  return sd.run_status.stop_program == 0;
}

}  // namespace

void read_allele_count_data(int32_t m, int32_t n, const FArray<int32_t, 1>& loci, FArray<int32_t, 1>& offset,
                            int32_t& error) {
  error = 0;
  if ((m == 1 && !open_allele_count_file(n, loci, offset)) || !LocusReader(m, loci, offset).read()) {
    error = 1;
    sd.run_status.stop_program = 1;
    return;
  }
  if (m == n) io::close(allele_count_unit);
}

void check_allele_names(const FileName& key_file, int32_t n, const FArray<int32_t, 1>& loci, int32_t per_line,
                        FArray<int32_t, 1>& offset, int32_t& status) {
  for (int32_t k = 0; k <= n; ++k) offset(k) = 0;
  AlleleCountDetails d;
  d.file = key_file.trim();
  auto fail = [&d](Message id) {
    write_allele_count_message(id, d);
    sd.run_status.stop_program = 1;
  };
  // A read of skip_lines that failed: a fault of the line itself it has named, anything else is
  // reported with message id.
  auto read_failed = [&](Message id) {
    if (file_utilities::line_fault(status)) sd.run_status.stop_program = 1;
    else fail(id);
  };
  status = coefficient_input::open_for_reading(allele_key_unit, key_file.trim());
  if (status != 0) return fail(Message::KeyOpen);
  FixedText<256> line;
  FixedText<16> marker, position, alleles_text;
  std::vector<FixedText<8>> names(static_cast<std::size_t>(std::max(per_line, 0)));
  std::vector<fmt::Target> first_fields, further_fields;
  for (FixedText<8>& name : names) further_fields.push_back(fmt::text_target(name));
  for (int32_t k = 1; k <= n; ++k) {
    const locus_type& locus = sd.locus(loci(k));
    d.number = k;
    d.expected = n;
    file_utilities::skip_lines(key_file, allele_key_unit, 1, line, status);
    if (status < 0) return fail(Message::KeyEndsEarly);
    if (status > 0) return read_failed(Message::KeyReadFailure);
    first_fields = {fmt::text_target(marker), fmt::text_target(position), fmt::text_target(alleles_text)};
    first_fields.insert(first_fields.end(), further_fields.begin(), further_fields.end());
    read_text_fields(line, first_fields, 0);
    marker.remove_blanks();
    position.remove_blanks();
    alleles_text.remove_blanks();
    d.marker = marker.str();
    d.expected_name = locus.name.str();
    if (!(marker == locus.name)) return fail(Message::KeyOtherMarker);

    double x = 0.0;
    tools::convert_string_to_real(status, key_file.trim(), position.trim(), x, true);
    if (status != 0) {
      sd.run_status.stop_program = 1;
      return;
    }
    x /= 100.0;
    const int32_t point = sd.model_locus_point(k);
    const double mean = (sd.map_distance(1, point) + sd.map_distance(2, point)) / 2.0;
    if (!(std::abs(x - mean) < position_tolerance)) {
      d.position = x;
      d.expected_position = mean;
      return fail(Message::KeyOtherPosition);
    }
    int32_t a = 0;
    tools::convert_string_to_integer(status, key_file.trim(), alleles_text.trim(), a);
    if (status != 0) return fail(Message::KeyAllelesNotInteger);
    if (a != locus.alleles) {
      d.number = a;
      d.expected = locus.alleles;
      return fail(Message::KeyOtherAlleleCount);
    }
    offset(k == n ? 0 : k + 1) = offset(k) + a / per_line + 1;

    for (int32_t r = 0; r <= a / per_line; ++r) {
      const int32_t c = std::min(a - per_line * r, per_line);
      if (r > 0) {
        file_utilities::skip_lines(key_file, allele_key_unit, 1, line, status);
        if (status != 0) return read_failed(Message::KeyAlleleNamesUnreadable);
        read_text_fields(line, further_fields, 0);
      }
      for (int32_t e = 1; e <= c; ++e) {
        FixedText<8>& name = names[static_cast<std::size_t>(e - 1)];
        name.remove_blanks();
        const int32_t allele = per_line * r + e;
        if (!(name == locus.allele_name(allele))) {
          d.number = allele;
          d.allele = name.str();
          d.expected_name = locus.allele_name(allele).str();
          return fail(Message::KeyOtherAlleleName);
        }
      }
    }
  }
  d.expected = n;
  file_utilities::skip_lines(key_file, allele_key_unit, 1, line, status);
  if (status == 0) return fail(Message::KeyExtraLine);
  if (status > 0) return read_failed(Message::KeyReadFailure);
  io::close(allele_key_unit);
}

void fill_twin_allele_counts(int32_t p) {
  const int32_t start = sd.pedigree_start(p);
  const int32_t finish = sd.pedigree_finish(p);
  const int32_t twin_finish = sd.pedigree_twin_finish(p);
  FArray<double, 2>& counts = sd.expected_alleles;
  const int32_t first = counts.lbound(1), last = counts.ubound(1);
  auto in_range = [&](int32_t j) { return j >= start && j <= twin_finish; };
  auto has_counts = [&](int32_t j) {
    double sum = 0.0;
    for (int32_t a = first; a <= last; ++a) sum += counts(a, j);
    return sum > 0.0;
  };
  // Every person stands for himself, every member of an MZ set for the member found along the
  // chain from the set's member in the block. The step bound guards against a cyclic chain.
  const int32_t max_steps = twin_finish - start + 1;
  FArray<int32_t, 1> representative(Bounds(start, twin_finish));
  for (int32_t j = start; j <= twin_finish; ++j) representative(j) = j;
  for (int32_t i = start; i <= finish; ++i) {
    if (sd.person(i).twin_designator.is_blank()) continue;
    int32_t found = i;
    for (int32_t steps = 0; !has_counts(found); ++steps) {
      const int32_t next = sd.next_twin(found);
      if (next <= 0 || !in_range(next) || steps >= max_steps) {
        AlleleCountDetails d;
        d.pedigree = sd.pedigree_summary(p).name.str();
        write_allele_count_message(Message::TwinsWithoutCounts, d);
        sd.run_status.stop_program = 1;
        return;
      }
      found = next;
    }
    for (int32_t j = i, steps = 0; j > 0 && in_range(j) && steps < max_steps; j = sd.next_twin(j), ++steps)
      representative(j) = found;
  }
  for (int32_t i = finish + 1; i <= twin_finish; ++i)
    for (int32_t a = first; a <= last; ++a) counts(a, i) = counts(a, representative(i));
}

}  // namespace parlix::data_readers
