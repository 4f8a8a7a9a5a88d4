/*
 * Connects numbered units to stdio streams and moves records or raw bytes through them. Calls look
 * their unit up in one table, which open fills and close empties, and check its action before a
 * transfer. Reads and writes through the stream share one position, and switch_direction keeps
 * their alternation legal; read_bytes_at goes to the file descriptor instead. The table has no
 * lock, so opening and closing must not run beside concurrent reads.
 */
#include "units.h"
#include "unit_reads.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

namespace parlix::io {
namespace {

struct Unit {
  std::FILE* file = nullptr;
  std::string name;
  Action action = Action::ReadWrite;
  bool standard = false;  // stdout or stderr: never closed
  bool last_was_write = false;
  std::size_t record_limit = 0;  // 0: none
  int64_t records = 0;           // records read since the open or the last rewind
};

// Map nodes stay in place, so a pointer from find remains good while other units come and go,
// until its own unit is closed.
std::map<int, Unit>& table() {
  static std::map<int, Unit> units;
  return units;
}

Unit* find(int unit) {
  auto& t = table();
  auto it = t.find(unit);
  if (it != t.end()) return &it->second;
  // Standard output and standard error are connected from the start.
  if (unit == 6 || unit == 0) {
    Unit u;
    u.file = unit == 6 ? stdout : stderr;
    u.name = unit == 6 ? "stdout" : "stderr";
    u.action = Action::Write;
    u.standard = true;
    return &t.emplace(unit, u).first->second;
  }
  return nullptr;
}

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool is_directory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A FILE switching between reading and writing needs a positioning call in between.
void switch_direction(Unit& u, bool writing) {
  if (u.standard) return;
  if (u.last_was_write != writing) std::fseek(u.file, 0, SEEK_CUR);
  u.last_was_write = writing;
}

}  // namespace

int open(int unit, std::string_view file, Status status, Access /*access*/, Form /*form*/, Position position,
         Action action) {
  // Done before any check, so a failed open leaves the unit unconnected.
  if (is_open(unit) && !(unit == 6 || unit == 0)) close(unit);
  std::string path(file);
  // fopen can accept a directory for reading and fail only at the first read, so it is refused
  // here.
  if (status != Status::Scratch && is_directory(path)) return 3;
  std::FILE* f = nullptr;
  switch (status) {
    case Status::Scratch:
      f = std::tmpfile();
      // An empty name keeps close from trying to delete a file that tmpfile removes itself.
      path.clear();
      break;
    case Status::Old:
      if (!exists(path)) return 2;
      if (action == Action::Read) {
        f = std::fopen(path.c_str(), "rb");
      } else {
        // Keeps the contents, which a "w" mode would empty. Only ReadWrite falls back to reading;
        // recording Read then makes the write calls refuse the unit.
        f = std::fopen(path.c_str(), "r+b");
        if (!f && action == Action::ReadWrite) {
          f = std::fopen(path.c_str(), "rb");
          action = Action::Read;
        }
      }
      break;
    case Status::New:
      if (exists(path)) return 2;
      f = std::fopen(path.c_str(), action == Action::Write ? "wb" : "w+b");
      break;
    case Status::Replace:
      f = std::fopen(path.c_str(), action == Action::Write ? "wb" : "w+b");
      break;
    case Status::Unknown:
      if (exists(path)) {
        f = std::fopen(path.c_str(), action == Action::Read ? "rb" : "r+b");
      } else if (action != Action::Read) {
        f = std::fopen(path.c_str(), "w+b");
      }
      break;
  }
  if (!f) return 1;
  if (position == Position::Append) std::fseek(f, 0, SEEK_END);
  Unit u;
  u.file = f;
  u.name = path;
  u.action = action;
  // A unit 6 or 0 opened on a file takes the place of the standard stream; once it is closed, find
  // connects the standard stream again.
  table()[unit] = u;
  return 0;
}

int close(int unit, bool delete_file) {
  auto& t = table();
  auto it = t.find(unit);
  if (it == t.end()) return 0;
  Unit u = it->second;
  t.erase(it);
  if (u.standard) {
    std::fflush(u.file);
    return 0;
  }
  // fclose writes out what is still buffered, so a full disk may first show here.
  const int rc = std::fclose(u.file) == 0 ? 0 : 1;
  if (delete_file && !u.name.empty()) std::remove(u.name.c_str());
  return rc;
}

bool is_open(int unit) {
  if (unit == 6 || unit == 0) return true;
  return table().count(unit) != 0;
}

std::string file_name(int unit) {
  Unit* u = find(unit);
  return u ? u->name : std::string();
}

int rewind(int unit) {
  Unit* u = find(unit);
  if (!u) return 1;
  if (u->standard) return 0;
  std::rewind(u->file);
  u->last_was_write = false;
  // Makes the next read treat its record as the first again, byte-order mark included.
  u->records = 0;
  return 0;
}

int endfile(int unit) {
  Unit* u = find(unit);
  if (!u || u->standard) return 1;
  // Buffered output must reach the file before it is cut at the current position.
  std::fflush(u->file);
  const off_t here = ftello(u->file);
  if (here < 0) return 1;
  return ::ftruncate(fileno(u->file), here) == 0 ? 0 : 1;
}

int read_record(int unit, std::string& line) {
  Unit* u = find(unit);
  if (!u || u->action == Action::Write) return 1;
  switch_direction(*u, false);
  line.clear();
  const bool first = u->records == 0;
  // Room for the limit and a "\r" before the line end; one character more shows the excess.
  const std::size_t stop = u->record_limit == 0 ? std::string::npos : u->record_limit + 2;
  bool any = false;
  bool nul = false;
  bool mark_byte = false;  // the first byte of a byte-order mark: the record is searched for one
  int c;
  if (first) {
    bool at_start = true;
    while ((c = getc_unlocked(u->file)) != EOF) {
      any = true;
      if (c == '\n') break;
      nul = nul || c == '\0';
      mark_byte = mark_byte || c == 0xEF;
      line.push_back(static_cast<char>(c));
      // The UTF-8 byte-order mark of the file's first three bytes goes; any other is refused below.
      if (at_start && line.size() == 3) {
        at_start = false;
        if (line == byte_order_mark) {
          line.clear();
          mark_byte = false;
        }
      }
      // With a limit of 80, reading stops at 82 characters and the rest of the record stays in the
      // stream for the next call. The test follows the removal of the mark, which therefore does
      // not count.
      if (line.size() >= stop) break;
    }
  } else {
    // Characters gather in a local block, which joins the line when full and at the end.
    char block[256];
    std::size_t held = 0;
    std::size_t size = 0;
    while ((c = getc_unlocked(u->file)) != EOF) {
      any = true;
      if (c == '\n') break;
      nul |= c == '\0';
      mark_byte |= c == 0xEF;
      block[held++] = static_cast<char>(c);
      if (++size >= stop) break;
      if (held == sizeof block) {
        line.append(block, held);
        held = 0;
      }
    }
    line.append(block, held);
  }
  // An empty line sets any through its line end, so it is not taken for the end of the file; a
  // last record without a line end is still delivered.
  if (!any) return std::ferror(u->file) ? 1 : -1;
  ++u->records;
  // When stop was reached, a final "\r" may be text inside the record and stays.
  if (line.size() < stop && !line.empty() && line.back() == '\r') line.pop_back();
  if (u->record_limit != 0 && line.size() > u->record_limit) {
    line.resize(u->record_limit + 1);
    return record_too_long;
  }
  if (nul) return record_holds_nul;
  // 0xEF alone also begins other characters, so the full search settles it.
  return mark_byte && line.find(byte_order_mark) != std::string::npos ? record_holds_byte_order_mark : 0;
}

void set_record_limit(int unit, std::size_t limit) {
  if (Unit* u = find(unit)) u->record_limit = limit;
}

std::size_t record_limit(int unit) {
  const Unit* u = find(unit);
  return u ? u->record_limit : 0;
}

int64_t records_read(int unit) {
  const Unit* u = find(unit);
  return u ? u->records : 0;
}

int write_record(int unit, std::string_view line) {
  Unit* u = find(unit);
  if (!u || u->action == Action::Read) return 1;
  switch_direction(*u, true);
  if (!line.empty() && std::fwrite(line.data(), 1, line.size(), u->file) != line.size()) return 1;
  if (std::fputc('\n', u->file) == EOF) return 1;
  if (u->standard) std::fflush(u->file);
  return 0;
}

int read_bytes(int unit, void* dst, std::size_t n, int64_t pos1) {
  Unit* u = find(unit);
  if (!u || u->standard || u->action == Action::Write) return 1;
  // A pos1 of 0 or less continues at the current position; 1 is the first byte. The seek itself
  // permits the change of direction.
  if (pos1 > 0) {
    if (fseeko(u->file, static_cast<off_t>(pos1 - 1), SEEK_SET) != 0) return 1;
    u->last_was_write = false;
  } else {
    switch_direction(*u, false);
  }
  const std::size_t got = std::fread(dst, 1, n, u->file);
  if (got == n) return 0;
  return std::ferror(u->file) ? 1 : -1;
}

int read_bytes_at(int unit, void* dst, std::size_t n, int64_t pos1) {
  const Unit* u = find(unit);
  if (!u || u->standard || u->action == Action::Write || pos1 < 1) return 1;
  // pread carries its own offset and bypasses the buffer, so bytes written through the unit must
  // be flushed before they can be read here.
  const int fd = fileno(u->file);
  auto* out = static_cast<char*>(dst);
  auto at = static_cast<off_t>(pos1 - 1);
  while (n > 0) {
    // May deliver less than asked, so the loop goes on from there; 0 means the end of the file.
    const ssize_t got = pread(fd, out, n, at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return 1;
    if (got == 0) return -1;
    out += got;
    at += got;
    n -= static_cast<std::size_t>(got);
  }
  return 0;
}

int write_bytes(int unit, const void* src, std::size_t n) {
  Unit* u = find(unit);
  if (!u || u->action == Action::Read) return 1;
  switch_direction(*u, true);
  return std::fwrite(src, 1, n, u->file) == n ? 0 : 1;
}

int flush(int unit) {
  Unit* u = find(unit);
  if (!u) return 1;
  return std::fflush(u->file) == 0 ? 0 : 1;
}

void close_all() {
  std::vector<int> units;
  // close erases from the table, so the numbers are collected before any entry goes.
  for (const auto& [k, v] : table()) units.push_back(k);
  for (int k : units) close(k);
}

}  // namespace parlix::io
