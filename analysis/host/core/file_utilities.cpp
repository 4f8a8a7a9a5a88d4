#include "file_utilities.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "constants.h"
#include "messages.h"
#include "units.h"

namespace parlix::file_utilities {

namespace {

constexpr std::size_t chunk = 1 << 16;
constexpr std::size_t tab_stop = 8;

// Rewrites one chunk of the input into `out`: line ends to LF, tabs to blanks. `pending_cr` and
// `column` carry the state across chunks. Returns false, having written the character that
// reached it, once a line reaches stop_column characters.
bool clean(const char* in, std::size_t n, bool expand_tabs, std::size_t stop_column, bool& pending_cr,
           std::size_t& column, std::string& out) {
  for (std::size_t i = 0; i < n; ++i) {
    const char c = in[i];
    if (pending_cr) {
      pending_cr = false;
      if (c == '\n') continue;  // the LF of a CR-LF pair: already written
    }
    if (c == '\r') {
      out.push_back('\n');
      pending_cr = true;
      column = 0;
    } else if (c == '\n') {
      out.push_back('\n');
      column = 0;
    } else if (c == '\t') {
      const std::size_t blanks = expand_tabs ? tab_stop - column % tab_stop : 1;
      out.append(blanks, ' ');
      column += blanks;
    } else {
      out.push_back(c);
      ++column;
    }
    if (column >= stop_column) return false;
  }
  return true;
}

}  // namespace

void open_scratch_copy(int unit, std::string_view file, int32_t& status, int32_t list_directed, std::size_t max_line) {
  const std::string path(file);
  struct stat st {};
  std::FILE* source = ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? nullptr : std::fopen(path.c_str(), "rb");
  if (source == nullptr) {
    status = 1;
    return;
  }
  if (io::open(unit, "", io::Status::Scratch, io::Access::Sequential, io::Form::Formatted, io::Position::Rewind,
               io::Action::ReadWrite) != 0) {
    std::fclose(source);
    status = 3;
    return;
  }
  // A line one character over the limit plus a line end shows the reader the excess.
  const std::size_t stop_column = max_line + 2;
  std::string in(chunk, '\0');
  std::string out;
  out.reserve(chunk + chunk / 4);
  bool pending_cr = false;
  bool first = true;
  bool going = true;
  std::size_t column = 0;
  std::size_t copied = 0;
  status = 0;
  while (going) {
    std::size_t got = std::fread(in.data(), 1, chunk, source);
    if (got == 0) {
      if (std::ferror(source)) status = 1;
      break;
    }
    std::size_t from = 0;
    out.clear();
    // A UTF-8 byte-order mark at the start is copied as it is, outside the columns of its line: the
    // reading drops it there and refuses any other.
    if (first && got >= 3 && in.compare(0, 3, "\xEF\xBB\xBF") == 0) {
      out.append(in, 0, 3);
      from = 3;
    }
    first = false;
    going = clean(in.data() + from, got - from, list_directed != 1, stop_column, pending_cr, column, out);
    copied += got - from;
    if (!out.empty() && io::write_bytes(unit, out.data(), out.size()) != 0) {
      status = 3;
      break;
    }
  }
  std::fclose(source);
  if (status == 0 && copied == 0) status = 2;
  if (status == 0 && io::rewind(unit) != 0) status = 3;
  if (status != 0) {
    io::close(unit);
    return;
  }
  io::set_record_limit(unit, max_line);
}

int32_t open_text_input(int unit, std::string_view file, std::size_t max_line, int32_t list_directed) {
  int32_t status = 0;
  if (cfg.standard_data_checking != 0) {
    open_scratch_copy(unit, file, status, list_directed, max_line);
    return status;
  }
  status = io::open(unit, file, io::Status::Old, io::Access::Sequential, io::Form::Formatted, io::Position::Rewind,
                    io::Action::Read);
  if (status == 0) io::set_record_limit(unit, max_line);
  return status;
}

void close_input(int unit, std::string_view file, int32_t delete_file) {
  io::close(unit);
  if (delete_file != 0) std::remove(std::string(file).c_str());
}

std::string unusable_reason(std::string_view file) {
  struct stat st {};
  if (::stat(std::string(file).c_str(), &st) != 0) return " DOES NOT EXIST OR IS EMPTY.";
  if (S_ISDIR(st.st_mode)) return " IS A DIRECTORY.";
  if (S_ISREG(st.st_mode) && st.st_size == 0) return " DOES NOT EXIST OR IS EMPTY.";
  return " CANNOT BE READ.";
}

namespace {

namespace fs = std::filesystem;

// The absolute path a name will reach when it is written: dangling symbolic links followed, then
// the existing part made canonical.
fs::path reached_path(std::string_view name) {
  std::error_code ec;
  fs::path p = fs::absolute(fs::path(std::string(name)), ec);
  for (int hops = 0; hops < 40; ++hops) {
    if (!fs::is_symlink(fs::symlink_status(p, ec)) || fs::exists(p, ec)) break;
    const fs::path target = fs::read_symlink(p, ec);
    if (ec) break;
    p = target.is_absolute() ? target : p.parent_path() / target;
  }
  const fs::path canonical = fs::weakly_canonical(p, ec);
  return ec ? p.lexically_normal() : canonical;
}

}  // namespace

bool same_file(std::string_view a, std::string_view b) {
  if (a.empty() || b.empty()) return false;
  const fs::path pa{std::string(a)};
  const fs::path pb{std::string(b)};
  std::error_code ea, eb;
  if (fs::exists(pa, ea) && fs::exists(pb, eb)) {
    std::error_code ec;
    if (fs::is_character_file(pa, ec) || fs::is_character_file(pb, ec)) return false;
    const bool equivalent = fs::equivalent(pa, pb, ec);
    if (!ec) return equivalent;
  }
  return reached_path(a) == reached_path(b);
}

bool line_fault(int status) {
  return status == io::record_too_long || status == io::record_holds_nul || status == io::record_holds_byte_order_mark;
}

bool report_line_fault(int unit, std::string_view file, int status) {
  if (!line_fault(status)) return false;
  const std::string head = msg::cat(msg::error_head, "LINE ", msg::int_text(io::records_read(unit)), " OF THE FILE ", file);
  if (status == io::record_too_long) {
    msg::write(msg::Route::Standard,
               {head, msg::cat(" IS LONGER THAN ", msg::int_text(static_cast<int64_t>(io::record_limit(unit))),
                               " CHARACTERS.")});
  } else if (status == io::record_holds_nul) {
    msg::write(msg::Route::Standard, {head, " HOLDS A NUL CHARACTER; IT IS NOT A TEXT FILE."});
  } else {
    msg::write(msg::Route::Standard, {head, " HOLDS A BYTE-ORDER MARK, WHICH ONLY THE START OF A FILE MAY HOLD",
                                      " (FILES JOINED INTO ONE KEEP THEIR MARKS: SAVE THEM WITHOUT ONE)."});
  }
  return true;
}

namespace {

// Whether a line holds data: a line of blanks and tabs, or of a comment alone, does not.
bool holds_data(std::string_view record) {
  const std::size_t first = record.find_first_not_of(" \t");
  return first != std::string_view::npos && record[first] != '!';
}

}  // namespace

void skip_lines(std::string_view file, int unit, int32_t n, FixedText<256>& line, int32_t& status, Lines lines) {
  static thread_local std::string record;
  status = 0;
  for (int32_t k = 0; k < n;) {
    status = io::read_record(unit, record);
    if (status == 0) {
      if (lines == Lines::All || holds_data(record)) ++k;
      continue;
    }
    report_line_fault(unit, file, status);
    return;
  }
  if (n > 0) line.assign(record);
}

}  // namespace parlix::file_utilities
