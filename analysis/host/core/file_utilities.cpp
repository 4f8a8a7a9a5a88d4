#include "file_utilities.h"

#include <cstdio>
#include <string>

#include "units.h"

namespace parlix::file_utilities {

namespace {

constexpr std::size_t chunk = 1 << 16;
constexpr std::size_t tab_stop = 8;

// Rewrites one chunk of the input into `out`: line ends to LF, tabs to blanks. `pending_cr` and
// `column` carry the state across chunks.
void clean(const char* in, std::size_t n, bool expand_tabs, bool& pending_cr, std::size_t& column, std::string& out) {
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
  }
}

}  // namespace

void open_scratch_copy(int unit, std::string_view file, int32_t& status, int32_t list_directed, int32_t delete_file) {
  const std::string path(file);
  std::FILE* source = std::fopen(path.c_str(), "rb");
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
  std::string in(chunk, '\0');
  std::string out;
  out.reserve(chunk + chunk / 4);
  bool pending_cr = false;
  bool first = true;
  std::size_t column = 0;
  std::size_t copied = 0;
  status = 0;
  for (;;) {
    std::size_t got = std::fread(in.data(), 1, chunk, source);
    if (got == 0) {
      if (std::ferror(source)) status = 1;
      break;
    }
    std::size_t from = 0;
    if (first && got >= 3 && in.compare(0, 3, "\xEF\xBB\xBF") == 0) from = 3;  // UTF-8 byte-order mark
    first = false;
    out.clear();
    clean(in.data() + from, got - from, list_directed != 1, pending_cr, column, out);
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
  if (delete_file != 0) std::remove(path.c_str());
}

void skip_lines(std::string_view /*file*/, int unit, int32_t n, FixedText<256>& line, int32_t& status) {
  static thread_local std::string record;
  status = 0;
  for (int32_t k = 0; k < n; ++k) {
    status = io::read_record(unit, record);
    if (status != 0) return;
  }
  if (n > 0) line.assign(record);
}

}  // namespace parlix::file_utilities
