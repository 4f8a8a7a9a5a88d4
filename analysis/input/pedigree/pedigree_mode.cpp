// Choice of the reading mode of the pedigree file: list-directed or column-formatted, with or
// without pedigree records. A column-formatted file begins with its format lines, texts in
// parentheses; a file whose first significant line is anything else is list-directed.
#include <string>

#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/file_utilities.h"
#include "host/core/messages.h"
#include "host/core/tools.h"
#include "host/core/units.h"
#include "input/pedigree/pedigree_reader.h"

namespace parlix::data_readers {
namespace {

// This file fills in the configuration record.
constinit Constants& cfg = configuration_record;

// Faulty: a line that checked_read reported before any significant one.
enum class LineKind { Missing, Faulty, Format, Other };

// Reads lines until a significant one, judged with every blank removed and the comment deleted.
LineKind next_significant_line() {
  std::string line;
  for (;;) {
    const int rc = checked_read(io::read_record(pedigree_unit, line));
    if (rc != 0) return file_utilities::line_fault(rc) ? LineKind::Faulty : LineKind::Missing;
    tools::remove_blanks(line);
    int32_t last = 0;
    tools::delete_comments(line, last);
    if (last <= 1 && (line.empty() || line[0] == ' ')) continue;
    return line[0] == '(' && line[static_cast<std::size_t>(last - 1)] == ')' ? LineKind::Format : LineKind::Other;
  }
}

void fail(std::initializer_list<fmt::Item> items, int32_t& error) {
  msg::write(msg::Route::Standard, items);
  error = 1;
}

}  // namespace

void choose_reading_mode(int32_t& error) {
  const std::string file = cfg.pedigree_file.str();
  if (cfg.changed_list_read(3) == 1 || cfg.changed_default_list_read == 1) {
    if (cfg.changed_pedigree_records != 1) cfg.read_pedigree_records = cfg.list_directed_read(3) == 0 ? 1 : 0;
  } else {
    const LineKind first = next_significant_line();
    // A faulty line has had its message, the last about the file.
    if (first == LineKind::Faulty) {
      error = 1;
      return;
    }
    if (first == LineKind::Missing) {
      return fail({" *** ERROR *** FAILURE TO READ THE FIRST NON-BLANK LINE OF THE PEDIGREE FILE", file}, error);
    }
    if (first == LineKind::Format) {
      cfg.list_directed_read(3) = 0;
      const LineKind second = next_significant_line();
      if (second == LineKind::Faulty) {
        error = 1;
        return;
      }
      if (second == LineKind::Missing) {
        return fail({" *** ERROR *** FAILURE TO READ THE SECOND NON-BLANK LINE OF THE PEDIGREE FILE", file}, error);
      }
      if (second == LineKind::Format) {
        if (cfg.changed_pedigree_records != 0 && cfg.read_pedigree_records != 1) {
          return fail(
              {" *** ERROR *** IN PEDIGREE FILE " + file, " THERE APPEARS TO BE A PEDIGREE RECORD FORMAT STATEMENT",
               " EVENTHOUGH READ_PEDIGREE_RECORDS WAS SET TO FALSE."},
              error);
        }
        cfg.read_pedigree_records = 1;
      } else {
        if (cfg.read_pedigree_copies != 0) {
          return fail(
              {" *** ERROR *** IN PEDIGREE FILE " + file, " THERE APPEARS TO NOT BE A PEDIGREE RECORD FORMAT STATEMENT",
               " EVEN THOUGH READ_PEDIGREE_COPIES WAS SET TO TRUE."},
              error);
        }
        cfg.read_pedigree_records = 0;
      }
    } else {
      cfg.list_directed_read(3) = 1;
      if (cfg.changed_pedigree_records != 1) cfg.read_pedigree_records = 0;
    }
    io::rewind(pedigree_unit);
  }
  if (cfg.read_pedigree_copies != 0) cfg.read_pedigree_records = 1;
  // LINKAGE-style lines carry no pedigree records and are never read through formats.
  if (cfg.pedigree_linkage_format == 1 && (cfg.read_pedigree_records == 1 || cfg.list_directed_read(3) == 0)) {
    fail({" *** ERROR *** IN PEDIGREE FILE " + file, " PEDIGREE_LINKAGE_FORMAT REQUIRES A LIST-DIRECTED FILE",
          " WITHOUT PEDIGREE RECORDS."},
         error);
  }
}

}  // namespace parlix::data_readers
