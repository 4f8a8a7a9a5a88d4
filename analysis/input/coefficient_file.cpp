// The kinship-coefficient file (unit 31):
//   line 1   "IKEFversion1.1.1" (blanks and a comment allowed)
//   line 2   the name of the map-position file
//   then, for every listed pair of persons, map_points lines (positions 1, 2, ...) of
//   pedigree  name1  name2  number1  number2  position  value  value  kinship
// The blocks of one pedigree stand together. The numbers are the file's own numbering of the
// pedigree's persons without their secondary MZ co-twins, tied to the persons by the names.
#include "input/coefficient_file.h"

#include <algorithm>
#include <string>
#include <vector>

#include "host/core/constants.h"
#include "host/core/file_utilities.h"
#include "host/core/list_directed.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "host/core/tools.h"
#include "host/core/units.h"
#include "input/coefficient_input.h"
#include "input/coefficient_messages.h"
#include "input/kinship.h"

namespace parlix::data_readers {
namespace {

constexpr std::string_view header_tag = "IKEFversion1.1.1";
constexpr int32_t max_blocks = 1000000;
constexpr int32_t max_pair_lines = 10000000;

using Message = CoefficientMessage;
// A line without data (blank, or a comment alone) is passed over.
constexpr file_utilities::Lines data_lines = file_utilities::Lines::Data;

std::string_view coefficient_file_name() { return cfg.coefficient_file.trim(); }

int64_t pair_count(const PedigreeView& v) {
  const int64_t n = v.persons();
  return n * (n + 1) / 2;
}

// The vector of column c of pedigree p, or nothing when the column is not one of `coefficient`.
FArray<double, 1>* column(int32_t p, int32_t c) {
  if (!sd.coefficient.allocated() || c < 1 || c > sd.coefficient.ubound(2)) return nullptr;
  return &sd.coefficient(p, c).values;
}

void set_column(int32_t p, int32_t c, const FArray<double, 1>& v, double factor) {
  FArray<double, 1>* target = column(p, c);
  if (target == nullptr) return;
  const int64_t n = std::min(target->size(), v.size());
  for (int64_t k = 1; k <= n; ++k) (*target)(k) = factor * v(k);
}

// The kinship estimates of the relatedness options for pedigree p at the map point, when present.
const FArray<double, 1>* kinship_estimate(int32_t p, int32_t point) {
  const auto& kc = sd.kinship_coefficient;
  if (!kc.allocated() || p < kc.lbound(1) || p > kc.ubound(1) || point < kc.lbound(2) || point > kc.ubound(2))
    return nullptr;
  const FArray<double, 1>& v = kc(p, point).values;
  return v.allocated() ? &v : nullptr;
}

// Opens unit 31, checks the header and the map-position file. False after a message.
bool open_coefficient_file() {
  if (coefficient_input::open_for_reading(coefficient_unit, coefficient_file_name()) != 0) {
    write_coefficient_message(Message::Open, coefficient_file_name());
    return false;
  }
  FileName map_file;
  switch (coefficient_input::read_header(cfg.coefficient_file, coefficient_unit, header_tag, data_lines, map_file)) {
    case coefficient_input::Header::LineFault:
      return false;
    case coefficient_input::Header::WrongTag:
      write_coefficient_message(Message::WrongVersion);
      return false;
    case coefficient_input::Header::Read:
      break;
  }
  int32_t status = 0;
  check_positions(map_file, status);
  return sd.run_status.stop_program == 0;
}

// Builds `coefficient` from the pedigree structure. False when a pedigree's kinship could not be
// completed (the message is written).
bool build_coefficients() {
  const int32_t classes = cfg.covariance_classes - (cfg.group_component > 0 ? 1 : 0) -
                          (cfg.environmental_component > 0 ? 1 : 0);
  if (classes < 1) return true;
  sd.coefficient.allocate(cfg.pedigrees, classes);
  for (int32_t p = 1; p <= cfg.pedigrees; ++p)
    for (int32_t c = 1; c <= classes; ++c) sd.coefficient(p, c).values.allocate(pair_count(make_pedigree_view(p)));
  const bool autosomal_qtl = cfg.qtl_component > 0 && cfg.x_linked_qtl_component == 0;
  for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
    const PedigreeView v = make_pedigree_view(p);
    const int32_t first = v.first_person;
    const int32_t last = v.last_twin;
    FArray<double, 1> kinship(pair_count(v));
    FArray<double, 1> delta7;
    if (cfg.dominance_component > 0) {
      delta7.allocate(pair_count(v));
      kin_and_delta7(0, last, first, kinship, delta7);
    } else if (cfg.additive_component > 0 || autosomal_qtl) {
      kin_and_delta7(0, last, first, kinship);
    }
    if (sd.run_status.stop_program != 0) return false;
    if (cfg.additive_component > 0) set_column(p, cfg.additive_component, kinship, 2.0);
    if (cfg.dominance_component > 0) set_column(p, cfg.dominance_component, delta7, 1.0);
    if (autosomal_qtl) set_column(p, cfg.qtl_component, kinship, 2.0);
    if (cfg.x_linked_additive_component > 0 || cfg.x_linked_qtl_component > 0) {
      kin_and_delta7(1, last, first, kinship);
      if (sd.run_status.stop_program != 0) return false;
      if (cfg.x_linked_additive_component > 0) set_column(p, cfg.x_linked_additive_component, kinship, 1.0);
      if (cfg.x_linked_qtl_component > 0) set_column(p, cfg.qtl_component, kinship, 1.0);
    }
  }
  return true;
}

// One data line of the file.
struct DataLine {
  PedigreeName pedigree;
  FixedText<8> first_name;
  FixedText<8> second_name;
  int32_t first = 0;
  int32_t second = 0;
  int32_t label = 0;
  double first_value = 0.0;
  double second_value = 0.0;
  double kinship = 0.0;
  std::string_view text;  // the line without its comment, trimmed (in the caller's buffer)

  // Reads the nine values. Returns "" or the fault of the line: a value missing or unreadable,
  // a kinship coefficient outside 0 to 1 (it would otherwise enter the model as read), or a
  // person's kinship with himself that is not above 0 (no covariance model holds it).
  std::string parse(FixedText<256>& line) {
    *this = DataLine{};
    fmt::Target fields[] = {fmt::text_target(pedigree),          fmt::text_target(first_name),
                            fmt::text_target(second_name),       fmt::int_target(&first),
                            fmt::int_target(&second),            fmt::int_target(&label),
                            fmt::real_target(&first_value),      fmt::real_target(&second_value),
                            fmt::real_target(&kinship)};
    text = coefficient_input::read_fields(line, fields);
    pedigree.remove_blanks();
    first_name.remove_blanks();
    second_name.remove_blanks();
    std::string fault = coefficient_input::value_fault(text, fields);
    if (fault.empty() && !(kinship >= 0.0 && kinship <= 1.0))
      fault = "THE KINSHIP COEFFICIENT " + ld::split(text, 9).values[8].text + " IS OUTSIDE THE RANGE 0 TO 1.";
    if (fault.empty() && first == second && kinship <= 0.0)
      fault = "THE KINSHIP COEFFICIENT " + ld::split(text, 9).values[8].text + " OF PERSON " +
              std::string(first_name.trim()) + " WITH HIMSELF IS NOT ABOVE 0.";
    return fault;
  }
};

// Reads the coefficients of one map point into the QTL column of every pedigree the file lists.
class PointReader {
 public:
  explicit PointReader(int32_t point) : point_(point) {}

  // False after a message.
  bool read() {
    io::rewind(coefficient_unit);
    end_of_file_ = false;
    pedigree_ = 0;
    file_utilities::skip_lines(cfg.coefficient_file, coefficient_unit, 2, line_, status_, data_lines);
    file_utilities::skip_lines(cfg.coefficient_file, coefficient_unit, point_, line_, status_, data_lines);
    if (status_ < 0) return fail(Message::EmptyFile, coefficient_file_name());
    if (status_ > 0) return read_failed();
    if (!parse_line()) return false;
    if (current_.label != point_) return fail(Message::UnexpectedFirstLabel, current_.text);
    index_pedigree_names();
    block_line_.allocate(cfg.pedigrees);
    for (int64_t& line : block_line_) line = 0;
    for (int32_t block = 1; block <= max_blocks; ++block) {
      if (!read_block()) return false;
      if (end_of_file_) return true;
    }
    return fail(Message::TooManyPedigrees);
  }

 private:
  bool fail(Message id, std::string_view subject = {}, int32_t number = 0, std::string_view where = {}) {
    write_coefficient_message(id, subject, number, where);
    return false;
  }

  // A failed read of skip_lines: a fault of the line itself it has named, any other failure is
  // said here. Returns false.
  bool read_failed() {
    if (file_utilities::line_fault(status_)) return false;
    return fail(Message::ReadFailure, coefficient_file_name());
  }

  // Parses the current line; false after the message of a faulty value, naming its line.
  bool parse_line() {
    const std::string fault = current_.parse(line_);
    if (fault.empty()) return true;
    return fail(Message::BadValue, "ON LINE " + std::to_string(io::records_read(coefficient_unit)) + ": " + fault);
  }

  void index_pedigree_names() {
    pedigree_names_.allocate(cfg.pedigrees);
    pedigree_key_.allocate(cfg.pedigrees);
    for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
      pedigree_names_(p) = sd.pedigree_summary(p).name;
      pedigree_key_(p) = sd.keychain(p).pedigree_key;
    }
  }

  // The pedigree of the current line: the one after the last pedigree handled, or by bisection.
  bool find_pedigree() {
    const PedigreeName& name = current_.pedigree;
    if (pedigree_ >= 0 && pedigree_ < cfg.pedigrees && sd.pedigree_summary(pedigree_ + 1).name == name) {
      ++pedigree_;
      return true;
    }
    pedigree_ = tools::bisect_string_list(pedigree_names_, pedigree_key_, name);
    if (pedigree_ < 1 || !(pedigree_names_(pedigree_) == name))
      return fail(Message::UnknownPedigree, pedigree_name_field(name), 0,
                  "ON LINE " + std::to_string(io::records_read(coefficient_unit)));
    return true;
  }

  // The line of the first data line of a block of pedigree `name` after the current line at this
  // map point, or 0 when there is none. It reads on to the end of the file: only a failing block
  // asks.
  int64_t later_block(const PedigreeName& name) {
    while (!end_of_file_) {
      file_utilities::skip_lines(cfg.coefficient_file, coefficient_unit, cfg.map_points, line_, status_, data_lines);
      if (status_ != 0) return 0;
      DataLine next;
      if (!next.parse(line_).empty()) return 0;
      if (next.pedigree == name) return io::records_read(coefficient_unit);
    }
    return 0;
  }

  // "FROM LINE a AND FROM LINE b", the first lines of two blocks.
  static std::string two_blocks(int64_t first, int64_t second) {
    return "FROM LINE " + std::to_string(first) + " AND FROM LINE " + std::to_string(second);
  }

  // Reads the lines of one pedigree (from the current line on) and loads its QTL column. The lines
  // of a pedigree stand together: a pedigree met again in a later block is refused by name, with
  // the first lines of both blocks.
  bool read_block() {
    if (!find_pedigree()) return false;
    const int64_t first_line = io::records_read(coefficient_unit);
    int64_t& seen = block_line_(pedigree_);
    if (seen != 0)
      return fail(Message::SplitPedigree, pedigree_name_field(current_.pedigree), 0, two_blocks(seen, first_line));
    seen = first_line;
    int64_t last_line = first_line;
    const PedigreeView view = make_pedigree_view(pedigree_);
    const int32_t p = view.pedigree;
    const PedigreeName block_name = current_.pedigree;
    const int32_t start = view.first_person;
    const int32_t n = view.last_person - start + 1;
    FArray<FixedText<8>, 1> person_names(n);
    for (int32_t j = 1; j <= n; ++j) person_names(j) = sd.person(start - 1 + j).name;
    FArray<FixedText<8>, 1> file_names(n);
    FArray<int64_t, 1> name_lines(n);  // per file number: the line that named it
    FArray<double, 1> values(static_cast<int64_t>(n) * (n + 1) / 2);
    // Per file number: whether the line of the person with himself was read. Without it his
    // coefficient would stay 0, which no covariance model holds.
    std::vector<bool> self_line(static_cast<std::size_t>(n) + 1, false);
    int32_t largest = 0;

    for (int32_t pair = 1; pair <= max_pair_lines && current_.pedigree == block_name; ++pair) {
      largest = std::max({largest, current_.first, current_.second});
      if (largest > n) return fail(Message::NumberAboveSize, pedigree_name_field(block_name));
      if (current_.first <= 0 || current_.second <= 0)
        return fail(Message::NonPositiveNumber, pedigree_name_field(block_name));
      values(tools::locate_vector_index(current_.first, current_.second)) = current_.kinship;
      if (current_.first == current_.second) self_line[static_cast<std::size_t>(current_.first)] = true;
      const int64_t line = io::records_read(coefficient_unit);
      if (!name_number(file_names, name_lines, current_.first, current_.first_name, line) ||
          !name_number(file_names, name_lines, current_.second, current_.second_name, line))
        return fail(Message::NumberWithTwoNames, pedigree_name_field(block_name));
      file_utilities::skip_lines(cfg.coefficient_file, coefficient_unit, cfg.map_points, line_, status_, data_lines);
      if (status_ < 0) {
        end_of_file_ = true;
        break;
      }
      if (status_ > 0) return read_failed();
      if (!parse_line()) return false;
      if (current_.label != point_) return fail(Message::UnexpectedLabel, current_.text);
      if (current_.pedigree == block_name) last_line = io::records_read(coefficient_unit);
    }
    if (!end_of_file_ && current_.pedigree == block_name)
      return fail(Message::TooManyPairs, pedigree_name_field(block_name));
    // A block that lacks persons may be the first of two: then the split is the fault named.
    const auto block_fault = [&](Message id, int32_t number = 0, std::string_view where = {}) {
      if (const int64_t later = end_of_file_ ? 0 : later_block(block_name); later != 0)
        return fail(Message::SplitPedigree, pedigree_name_field(block_name), 0, two_blocks(first_line, later));
      return fail(id, pedigree_name_field(block_name), number, where);
    };
    if (largest != n)
      return block_fault(Message::TooFewPersons, 0,
                         "LINES " + std::to_string(first_line) + " TO " + std::to_string(last_line));

    FArray<int32_t, 1> person_key, file_key;
    tools::key_sort_strings(person_names, person_key);
    tools::key_sort_strings(file_names, file_key);
    const FArray<double, 1>* estimate = kinship_estimate(p, point_);
    FArray<double, 1>* qtl = estimate == nullptr ? column(p, cfg.qtl_component) : nullptr;
    for (int32_t i = 1; i <= n; ++i) {
      if (file_names(i).is_blank()) return block_fault(Message::NumberNeverNamed, i);
      FixedText<8> person_name = person_names(person_key(i));
      person_name.remove_blanks();
      if (!(person_name == file_names(file_key(i))))
        return block_fault(Message::RankNamesDiffer, 0,
                           unmatched_name(person_names, file_names, name_lines,
                                          "LINES " + std::to_string(first_line) + " TO " + std::to_string(last_line)));
    }
    for (int32_t i = 1; i <= n; ++i) {
      if (self_line[static_cast<std::size_t>(i)]) continue;
      const std::string name(file_names(i).trim());
      const std::string number = std::to_string(i);
      return block_fault(Message::MissingSelfLine, 0,
                         "PERSON " + name + " (NUMBER " + number + "). NONE OF LINES " + std::to_string(first_line) +
                             " TO " + std::to_string(last_line) + " BEGINS " + std::string(block_name.trim()) + " " +
                             name + " " + name + " " + number + " " + number);
    }
    if (qtl != nullptr) {
      for (int32_t i = 1; i <= n; ++i)
        for (int32_t j = 1; j <= i; ++j)
          (*qtl)(tools::locate_vector_index(person_key(i), person_key(j))) =
              2.0 * values(tools::locate_vector_index(file_key(i), file_key(j)));
    }
    if (estimate != nullptr) {
      set_column(p, cfg.qtl_component, *estimate, 2.0);
    } else if (view.has_secondary_twins()) {
      int32_t error = 0;
      fill_twin_coefficients(view, error);
      if (error != 0) return false;
    }
    return true;
  }

  // The first name seen for a file number sticks, with its line; false when the number comes with
  // another name.
  static bool name_number(FArray<FixedText<8>, 1>& file_names, FArray<int64_t, 1>& name_lines, int32_t number,
                          const FixedText<8>& name, int64_t line) {
    FixedText<8>& known = file_names(number);
    if (known.is_blank()) {
      known = name;
      name_lines(number) = line;
      return true;
    }
    return known == name;
  }

  // Why the names of the file's numbers are not those of the pedigree's persons, where the file
  // says it: a name of no person of the pedigree (with its number and line), else a number on none
  // of the block's `lines`, else a person whom no number names (two numbers name one person).
  static std::string unmatched_name(const FArray<FixedText<8>, 1>& person_names,
                                    const FArray<FixedText<8>, 1>& file_names, const FArray<int64_t, 1>& name_lines,
                                    const std::string& lines) {
    const auto named = [](const FArray<FixedText<8>, 1>& names, const FixedText<8>& name) {
      return std::any_of(names.begin(), names.end(), [&](const FixedText<8>& n) { return n == name; });
    };
    const std::string_view file = cfg.coefficient_file.trim();
    const int32_t n = static_cast<int32_t>(file_names.size());
    for (int32_t j = 1; j <= n; ++j)
      if (!file_names(j).is_blank() && !named(person_names, file_names(j)))
        return msg::cat(" ", file_names(j).trim(), " (NUMBER ", msg::int_text(j), ") ON LINE ",
                        msg::int_text(name_lines(j)), " OF THE COEFFICIENT FILE ", file,
                        " IS NOT A PERSON OF THE PEDIGREE.");
    for (int32_t j = 1; j <= n; ++j)
      if (file_names(j).is_blank())
        return msg::cat(" NUMBER ", msg::int_text(j), " STANDS ON NONE OF ", lines, " OF THE COEFFICIENT FILE ", file,
                        ".");
    for (const FixedText<8>& person : person_names)
      if (!named(file_names, person))
        return msg::cat(" PERSON ", person.trim(), " HAS NO NUMBER IN ", lines, " OF THE COEFFICIENT FILE ", file, ".");
    return {};
  }

  int32_t point_;
  int32_t pedigree_ = 0;  // the last pedigree handled
  FixedText<256> line_;
  int32_t status_ = 0;
  bool end_of_file_ = false;
  DataLine current_;
  FArray<PedigreeName, 1> pedigree_names_;
  FArray<int64_t, 1> block_line_;  // per pedigree: the first line of its block at this map point, 0 before it
  FArray<int32_t, 1> pedigree_key_;
};

}  // namespace

void read_coefficient_data(int32_t point, int32_t last, int32_t& error) {
  error = 0;
  auto fail = [&error] {
    error = 1;
    sd.run_status.stop_program = 1;
  };
  if (point == 1) {
    const bool connected = io::is_open(coefficient_unit);
    if (cfg.qtl_component > 0 && !connected && !cfg.coefficient_file.is_blank() && !open_coefficient_file())
      return fail();
    if (!sd.coefficient.allocated()) {
      if (!build_coefficients()) return fail();
      if (!sd.coefficient.allocated()) return;
    }
  }
  if (cfg.qtl_component == 0) return;
  if (cfg.coefficient_file.is_blank()) {
    for (int32_t p = 1; p <= cfg.pedigrees; ++p)
      if (const FArray<double, 1>* estimate = kinship_estimate(p, point))
        set_column(p, cfg.qtl_component, *estimate, 2.0);
  } else if (!PointReader(point).read()) {
    return fail();
  }
  if (last != 0) io::close(coefficient_unit);
}

void fill_twin_coefficients(const PedigreeView& pedigree, int32_t& error) {
  const int32_t p = pedigree.pedigree;
  FArray<double, 1>* qtl = column(p, cfg.qtl_component);
  if (qtl == nullptr) return;
  const int32_t start = pedigree.first_person;
  const int32_t finish = pedigree.last_person;
  const int32_t twin_finish = pedigree.last_twin;
  auto c = [&](int32_t a, int32_t b) -> double& { return (*qtl)(tools::locate_vector_index(a, b, start - 1)); };
  // Every person stands for himself, every member of an MZ set for the set's primary.
  FArray<int32_t, 1> representative(Bounds(start, twin_finish));
  for (int32_t j = start; j <= twin_finish; ++j) representative(j) = j;
  for (int32_t i = start; i <= finish; ++i) {
    if (sd.person(i).twin_designator.is_blank()) continue;
    if (!(c(i, i) > 0.0)) {
      write_coefficient_message(Message::TwinsWithoutDiagonal, pedigree_name_field(sd.pedigree_summary(p).name));
      error = 1;
      return;
    }
    for (int32_t j = i, steps = 0; j >= start && j <= twin_finish && steps <= twin_finish - start;
         j = sd.next_twin(j), ++steps)
      representative(j) = i;
  }
  for (int32_t i = start; i <= twin_finish; ++i) {
    if (sd.person(i).twin_designator.is_blank()) continue;
    for (int32_t j = start; j <= twin_finish; ++j) c(i, j) = c(representative(i), representative(j));
  }
}

}  // namespace parlix::data_readers
