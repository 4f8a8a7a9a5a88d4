#include "host/core/fortran_format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <unordered_map>
#include <vector>

#include "host/core/gcc_false_positives.h"
#include "host/core/units.h"

namespace parlix::fmt {
namespace {

// ---------------------------------------------------------------------------------------------
// Parsed formats

enum class Op : uint8_t { A, I, F, E, ES, G, L, X, T, TL, TR, Slash, Colon, Lit, Open, Close, End };

bool is_data(Op op) { return op <= Op::L; }

struct Node {
  Op op;
  int32_t rep = 1;    // repeat count of a data descriptor, '/' or group
  int32_t w = -1;     // field width (-1: none, A only); column count of X, T, TL, TR; literal offset
  int32_t d = 0;      // digits after the point; literal length
  int32_t e = -1;     // exponent digits (E, ES, G) or minimum digits (I); -1: none
};

// The contents of the outer parentheses as a flat node list ending with End. `revert` is the
// node where reversion resumes: the Open of the last top-level group, or 0.
struct Program {
  std::vector<Node> nodes;
  std::string literals;
  int32_t revert = 0;
  int status = 0;
};

constexpr int32_t kMaxWidth = 1000;  // numeric fields; texts under A have no limit
constexpr int32_t kMaxCount = 1000000;
constexpr int kMaxDepth = 32;
// Nested group repeat counts multiply; a larger product could make a call without items loop
// for ever over control descriptors.
constexpr int64_t kMaxRepeats = 10000000;

class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  Program run() {
    Program p;
    prog_ = &p;
    skip_blanks();
    if (!eat('(')) return bad();
    if (!list(0, 1)) return bad();
    skip_blanks();
    if (i_ != s_.size()) return bad();
    p.nodes.push_back({Op::End});
    return p;
  }

 private:
  Program bad() {
    Program p;
    p.status = kBadFormat;
    return p;
  }

  void skip_blanks() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t')) ++i_;
  }
  char peek() {
    skip_blanks();
    if (i_ >= s_.size()) return '\0';
    const char c = s_[i_];
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  bool eat(char c) {
    if (peek() != c) return false;
    ++i_;
    return true;
  }
  static bool digit(char c) { return c >= '0' && c <= '9'; }
  // An unsigned number (blanks may stand between its digits); -1 when there is none.
  int32_t number() {
    if (!digit(peek())) return -1;
    int64_t v = 0;
    while (digit(peek())) {
      v = v * 10 + (s_[i_++] - '0');
      if (v > kMaxCount) return -2;
    }
    return static_cast<int32_t>(v);
  }

  // Items up to the closing parenthesis of the current level, which it consumes; only the
  // outer level may be empty. `repeats` is the product of the enclosing groups' counts.
  bool list(int depth, int64_t repeats) {
    if (depth >= kMaxDepth) return false;
    auto& nodes = prog_->nodes;
    bool any = false;
    for (;;) {
      while (eat(',')) {
      }
      if (eat(')')) return any || depth == 0;
      any = true;
      const int32_t rep = number();
      if (rep == -2 || rep == 0) return false;
      const char c = peek();
      if (c == '\0') return false;
      ++i_;
      Node n{};
      n.rep = rep < 0 ? 1 : rep;
      switch (c) {
        case '(': {
          const auto open = static_cast<int32_t>(nodes.size());
          n.op = Op::Open;
          nodes.push_back(n);
          if (depth == 0) prog_->revert = open;
          if (repeats * n.rep > kMaxRepeats || !list(depth + 1, repeats * n.rep)) return false;
          nodes.push_back({Op::Close});
          continue;
        }
        case '\'':
        case '"': {
          if (rep >= 0) return false;
          if (!literal(c, n)) return false;
          break;
        }
        case '/': n.op = Op::Slash; break;
        case ':':
          if (rep >= 0) return false;
          n.op = Op::Colon;
          break;
        case 'X':
          n.op = Op::X;
          n.w = n.rep;
          n.rep = 1;
          break;
        case 'T': {
          if (rep >= 0) return false;
          n.op = eat('L') ? Op::TL : eat('R') ? Op::TR : Op::T;
          n.w = number();
          if (n.w < 1) return false;
          break;
        }
        case 'A':
          n.op = Op::A;
          n.w = number();
          if (n.w == -2 || n.w == 0) return false;
          break;
        case 'I':
          n.op = Op::I;
          if (!width(n, true)) return false;
          if (eat('.')) {
            n.e = number();
            if (n.e < 0 || n.e > kMaxWidth || (n.w > 0 && n.e > n.w)) return false;
          }
          break;
        case 'F':
          n.op = Op::F;
          if (!width(n, true) || !digits(n, 0)) return false;
          break;
        case 'E':
          n.op = eat('S') ? Op::ES : Op::E;
          if (!width(n, false) || !digits(n, 0) || !exponent(n)) return false;
          break;
        case 'G':
          n.op = Op::G;
          if (!width(n, false) || !digits(n, 0) || !exponent(n)) return false;
          break;
        case 'L':
          n.op = Op::L;
          if (!width(n, false)) return false;
          break;
        default:
          return false;
      }
      nodes.push_back(n);
    }
  }

  bool width(Node& n, bool zero_ok) {
    n.w = number();
    return n.w >= (zero_ok ? 0 : 1) && n.w <= kMaxWidth;
  }
  bool digits(Node& n, int32_t least) {
    if (!eat('.')) return false;
    n.d = number();
    return n.d >= least && n.d <= kMaxWidth;
  }
  bool exponent(Node& n) {
    if (peek() != 'E') return true;
    const std::size_t save = i_;
    ++i_;
    if (!digit(peek())) {  // an E descriptor after an omitted comma
      i_ = save;
      return true;
    }
    n.e = number();
    return n.e >= 1 && n.e <= 9;
  }
  bool literal(char quote, Node& n) {
    n.op = Op::Lit;
    std::string& lit = prog_->literals;
    n.w = static_cast<int32_t>(lit.size());
    for (;;) {
      if (i_ >= s_.size()) return false;
      const char c = s_[i_++];
      if (c == quote) {
        if (i_ < s_.size() && s_[i_] == quote) {
          lit.push_back(quote);
          ++i_;
          continue;
        }
        break;
      }
      lit.push_back(c);
    }
    n.d = static_cast<int32_t>(lit.size()) - n.w;
    return true;
  }

  std::string_view s_;
  std::size_t i_ = 0;
  Program* prog_ = nullptr;
};

struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Parsed formats, one cache per thread; the few formats used last are checked first, as a table
// writes the same formats (a row's and its cells') record after record.
const Program& program(std::string_view format) {
  using Entry = std::pair<const std::string, Program>;
  thread_local std::unordered_map<std::string, Program, TextHash, std::equal_to<>> cache;
  thread_local std::array<const Entry*, 4> recent{};
  thread_local std::size_t turn = 0;
  for (const Entry* e : recent)
    if (e && e->first == format) return e->second;
  auto it = cache.find(format);
  if (it == cache.end()) it = cache.emplace(std::string(format), Parser(format).run()).first;
  recent[turn++ % recent.size()] = &*it;
  return it->second;
}

// The position in a program: node i, inside the groups on the stack with the repeats each has
// left. The output and input drivers share it.
struct Walker {
  explicit Walker(const Program& p) : prog(p) {}
  const Program& prog;
  struct Frame {
    int32_t open;
    int32_t left;
  };
  Frame stack[kMaxDepth + 1];
  int depth = 0;
  int32_t i = 0;

  // Enters a group, or repeats or leaves it at its end; false for any other node.
  bool structural(const Node& n) {
    if (n.op == Op::Open) {
      stack[depth++] = {i, n.rep};
      ++i;
      return true;
    }
    if (n.op == Op::Close) {
      Frame& f = stack[depth - 1];
      if (--f.left > 0) {
        i = f.open + 1;
      } else {
        --depth;
        ++i;
      }
      return true;
    }
    return false;
  }
  void revert() {
    depth = 0;
    i = prog.revert;
  }
};

// ---------------------------------------------------------------------------------------------
// Output editing

// The record being built: characters up to the furthest column written.
class Record {
 public:
  explicit Record(std::string& buf) : buf_(buf) { buf_.clear(); }
  // The w columns starting at the current position, which moves past them.
  char* field(std::size_t w) {
    if (pos_ > buf_.size()) buf_.append(pos_ - buf_.size(), ' ');
    if (pos_ + w > buf_.size()) buf_.resize(pos_ + w);
    char* p = buf_.data() + pos_;
    pos_ += w;
    return p;
  }
  void put(std::string_view s) { std::memcpy(field(s.size()), s.data(), s.size()); }
  void skip(std::size_t n) { pos_ += n; }
  void back(std::size_t n) { pos_ = pos_ >= n ? pos_ - n : 0; }
  void to(std::size_t col) { pos_ = col; }
  std::string_view text() const { return buf_; }
  void clear() {
    buf_.clear();
    pos_ = 0;
  }

 private:
  std::string& buf_;
  std::size_t pos_ = 0;
};

void put_stars(Record& r, int32_t w) { std::memset(r.field(w), '*', w); }

// Text s right-justified in w columns (w = 0: its own width), or w asterisks when it is longer.
void put_right(Record& r, int32_t w, const char* s, std::size_t n) {
  if (w == 0) w = static_cast<int32_t>(n);
  if (n > static_cast<std::size_t>(w)) return put_stars(r, w);
  char* p = r.field(w);
  std::memset(p, ' ', w - n);
  std::memcpy(p + (w - n), s, n);
}

// Infinity and NaN as gfortran writes them under F, E, ES and G.
void put_nonfinite(Record& r, int32_t w, double x) {
  if (std::isnan(x)) return put_right(r, w, "NaN", 3);
  const bool neg = x < 0;
  if (w == 0 || w >= 8 + (neg ? 1 : 0)) return put_right(r, w, neg ? "-Infinity" : "Infinity", neg ? 9 : 8);
  return put_right(r, w, neg ? "-Inf" : "Inf", neg ? 4 : 3);
}

constexpr std::size_t kBuf = 1400;  // the widest fixed form of a double with 1000 decimals

void edit_integer(Record& r, int32_t w, int32_t m, int64_t v) {
  char buf[kMaxWidth + 24];
  const bool neg = v < 0;
  const uint64_t mag = neg ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  char digits[24];
  std::size_t nd = 0;
  if (!(m == 0 && mag == 0)) nd = std::to_chars(digits, digits + sizeof digits, mag).ptr - digits;
  std::size_t n = 0;
  if (neg) buf[n++] = '-';
  for (std::size_t k = nd; static_cast<int32_t>(k) < m; ++k) buf[n++] = '0';
  std::memcpy(buf + n, digits, nd);
  n += nd;
  if (w == 0 && n == 0) return put_right(r, 1, "", 0);
  put_right(r, w, buf, n);
}

// The nearest integer of a real written under I; false when there is none.
bool nearest_integer(double x, int64_t& v) {
  if (!std::isfinite(x) || std::fabs(x) >= 9.2e18) return false;
  v = std::llround(x);
  return true;
}

// Whether a real is written with a minus sign, given the digits its field shows: only when it
// is negative and some digit it shows is not 0. A negative value that rounds to 0 at the digits
// shown, and -0.0 itself, print as 0 ("0.000000", not "-0.000000"), as a Fortran compiler
// writes them when built with -fno-sign-zero: no number of any report or file reads as a
// negative zero. Every F, E, ES, G and list-directed real takes its sign from here.
bool shows_minus(double x, std::string_view digits) {
  return std::signbit(x) && digits.find_first_of("123456789") != std::string_view::npos;
}

// The F form of a finite x with d decimals, in buf (kBuf + 2 characters); longer than w when
// it does not fit (w = 0: the minimal width).
std::string_view fixed_form(char* buf, int32_t w, int32_t d, double x) {
  char* s = buf + 1;
  const auto [end_digits, ec] = std::to_chars(s, buf + kBuf, std::fabs(x), std::chars_format::fixed, d);
  if (ec != std::errc()) return std::string_view(buf, kBuf);  // fits no field
  const bool neg = shows_minus(x, std::string_view(s, static_cast<std::size_t>(end_digits - s)));
  char* end = end_digits;
  if (d == 0) *end++ = '.';
  std::size_t n = static_cast<std::size_t>(end - s) + (neg ? 1 : 0);
  // The optional zero before the point goes when the field has no room for it.
  if (s[0] == '0' && d > 0 && (w == 0 || n > static_cast<std::size_t>(w))) {
    ++s;
    --n;
  }
  if (neg) *--s = '-';
  return std::string_view(s, n);
}

void edit_fixed(Record& r, int32_t w, int32_t d, double x) {
  if (!std::isfinite(x)) return put_nonfinite(r, w, x);
  char buf[kBuf + 2];
  const std::string_view f = fixed_form(buf, w, d, x);
  put_right(r, w, f.data(), f.size());
}

// Appends the exponent of E editing: E+dd, +ddd beyond 99, or E with `e` digits. False when it
// does not fit.
bool exponent_text(char*& p, int32_t e, int exp10, char letter) {
  const int mag = exp10 < 0 ? -exp10 : exp10;
  int digits = e;
  if (e < 0) {
    digits = mag <= 99 ? 2 : 3;
    if (mag > 999) return false;
    if (mag <= 99) *p++ = letter;
  } else {
    int limit = 1;
    for (int k = 0; k < e && limit <= 100000; ++k) limit *= 10;
    if (mag >= limit) return false;
    *p++ = letter;
  }
  *p++ = exp10 < 0 ? '-' : '+';
  for (int k = digits - 1, v = mag; k >= 0; --k, v /= 10) p[k] = static_cast<char>('0' + v % 10);
  p += digits;
  return true;
}

// Significant digits of |x| rounded to `sig` digits (sig >= 1), as from %.*e: first digit,
// point, the rest; returns the decimal exponent of the first digit (0 for zero).
int scientific(double ax, int32_t sig, char* digits) {
  char buf[kBuf];
  char* end = std::to_chars(buf, buf + sizeof buf, ax, std::chars_format::scientific, sig - 1).ptr;
  char* e = std::find(buf, end, 'e');
  int exp10 = 0;
  std::from_chars(e + 1 + (e[1] == '+' ? 1 : 0), end, exp10);
  std::size_t k = 0;
  for (char* p = buf; p != e; ++p)
    if (*p != '.') digits[k++] = *p;
  return ax == 0 ? 0 : exp10;
}

void edit_exponential(Record& r, const Node& n, double x) {
  if (!std::isfinite(x)) return put_nonfinite(r, n.w, x);
  const double ax = std::fabs(x);
  const bool es = n.op == Op::ES;
  const int32_t sig = es ? n.d + 1 : n.d;
  char digits[kMaxWidth + 2];
  const int exp10 = scientific(ax, sig, digits);
  const bool neg = shows_minus(x, std::string_view(digits, static_cast<std::size_t>(sig)));
  char buf[kMaxWidth + 16];
  char* p = buf;
  if (neg) *p++ = '-';
  char* zero = nullptr;
  if (es) {
    *p++ = digits[0];
    *p++ = '.';
    std::memcpy(p, digits + 1, n.d);
    p += n.d;
  } else {
    zero = p;
    *p++ = '0';
    *p++ = '.';
    std::memcpy(p, digits, n.d);
    p += n.d;
  }
  if (!exponent_text(p, n.e, es || ax == 0 ? exp10 : exp10 + 1, 'E')) return put_stars(r, n.w);
  std::size_t len = static_cast<std::size_t>(p - buf);
  if (zero && len > static_cast<std::size_t>(n.w)) {
    std::memmove(zero, zero + 1, static_cast<std::size_t>(p - zero - 1));
    --len;
  }
  put_right(r, n.w, buf, len);
}

// 10^e by repeated multiplication (exact up to 10^22).
double power_of_ten(int e) {
  double p = 1.0;
  for (int k = 0; k < (e < 0 ? -e : e); ++k) p *= 10.0;
  return e < 0 ? 1.0 / p : p;
}

// G editing; `es` gives the E form of list-directed output (one digit before the point).
void edit_general(Record& r, const Node& n, double x, bool es = false) {
  if (!std::isfinite(x)) return put_nonfinite(r, n.w, x);
  const double ax = std::fabs(x);
  // F form with k digits before the point when 10^(k-1) <= |x| < 10^k once rounded to d digits;
  // zero is written 0.000... The bounds 10^(k-1) (1 - 0.5 10^-d) are compared in double
  // precision, as gfortran does: a value such as 0.95 that sits on a bound in binary takes the
  // larger k.
  const double scale = 1.0 - 0.5 / power_of_ten(n.d);
  int k = 1;
  if (ax != 0) {
    k = ax < 0.1 * scale || ax >= power_of_ten(n.d) - 0.5 ? -1 : 0;
    while (k >= 0 && k < n.d && ax >= power_of_ten(k) * scale) ++k;
  }
  if (k < 0) {
    Node e = n;
    e.op = es ? Op::ES : Op::E;
    if (es) e.d = n.d - 1;
    return edit_exponential(r, e, x);
  }
  const int32_t blanks = n.e < 0 ? 4 : n.e + 2;
  const int32_t fw = n.w - blanks;
  char buf[kBuf + 2];
  const std::string_view f = fixed_form(buf, fw, n.d - k, x);
  if (fw <= 0 || f.size() > static_cast<std::size_t>(fw)) return put_stars(r, n.w);
  char* p = r.field(n.w);
  std::memset(p, ' ', fw - f.size());
  std::memcpy(p + (fw - f.size()), f.data(), f.size());
  std::memset(p + fw, ' ', blanks);
}

// Writes one item under the data descriptor n; returns 0 or the status of a fault (the field
// then holds asterisks).
int edit_item(Record& rec, const Node& n, const Item& item) {
  Op op = n.op;
  if (op == Op::G) {  // integers and texts under G as under I and A
    if (std::holds_alternative<int64_t>(item)) op = Op::I;
    if (std::holds_alternative<std::string_view>(item)) op = Op::A;
  }
  const auto* text = std::get_if<std::string_view>(&item);
  const auto* integer = std::get_if<int64_t>(&item);
  const auto* real = std::get_if<double>(&item);
  const bool fits = op == Op::A ? text != nullptr : op == Op::L ? integer != nullptr : text == nullptr;
  // Ew.0 and Gw.0 serve input (and G integers and texts); no real is written with no digits.
  if (!fits || ((op == Op::G || op == Op::E) && n.d == 0)) {
    if (n.w > 0) put_stars(rec, n.w);
    return fits ? kBadFormat : kItemMismatch;
  }
  switch (op) {
    case Op::A:
      if (n.w < 0) {
        rec.put(*text);
      } else if (static_cast<std::size_t>(n.w) > text->size()) {
        put_right(rec, n.w, text->data(), text->size());
      } else {
        rec.put(text->substr(0, n.w));
      }
      return 0;
    case Op::I: {
      int64_t v = 0;
      if (real && !nearest_integer(*real, v)) {
        put_stars(rec, n.w == 0 ? 1 : n.w);
        return 0;
      }
      edit_integer(rec, n.w, n.op == Op::G ? -1 : n.e, real ? v : *integer);
      return 0;
    }
    case Op::L: put_right(rec, n.w, *integer ? "T" : "F", 1); return 0;
    default: break;
  }
  const double x = real ? *real : static_cast<double>(*integer);
  if (op == Op::F) {
    edit_fixed(rec, n.w, n.d, x);
  } else if (op == Op::G) {
    edit_general(rec, n, x);
  } else {
    edit_exponential(rec, n, x);
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------
// The output driver

template <class Sink>
int run_output(std::string_view format, std::span<const Item> items, std::string& buf, Sink&& sink) {
  const Program& prog = program(format);
  if (prog.status) return prog.status;
  Record rec(buf);
  Walker walk(prog);
  std::size_t next = 0;
  bool consumed = false;  // an item was written since the start or the last reversion
  int status = 0;
  auto emit = [&]() {
    const int rc = sink(rec.text());
    rec.clear();
    if (rc && !status) status = rc;
    return rc == 0;
  };
  for (;;) {
    const Node& n = prog.nodes[walk.i];
    if (walk.structural(n)) continue;
    if (is_data(n.op)) {
      for (int32_t k = 0; k < n.rep; ++k) {
        if (next == items.size()) {
          emit();
          return status;
        }
        const int rc = edit_item(rec, n, items[next++]);
        if (rc && !status) status = rc;
        consumed = true;
      }
      ++walk.i;
      continue;
    }
    switch (n.op) {
      case Op::X:
      case Op::TR: rec.skip(n.w); break;
      case Op::TL: rec.back(n.w); break;
      case Op::T: rec.to(n.w - 1); break;
      case Op::Lit: rec.put(std::string_view(prog.literals).substr(n.w, n.d)); break;
      case Op::Slash:
        for (int32_t k = 0; k < n.rep; ++k)
          if (!emit()) return status;
        break;
      case Op::Colon:
        if (next == items.size()) {
          emit();
          return status;
        }
        break;
      case Op::End:
        if (next == items.size() || !consumed) {
          emit();
          return next == items.size() ? status : (status ? status : kNoDescriptor);
        }
        if (!emit()) return status;
        consumed = false;
        walk.revert();
        continue;
      default: break;
    }
    ++walk.i;
  }
}

std::string& record_buffer() {
  thread_local std::string buf;
  return buf;
}

// ---------------------------------------------------------------------------------------------
// Input editing

// Columns of a record, blanks past its end.
struct Columns {
  std::string_view text;
  std::size_t pos = 0;
  char at(std::size_t col) const { return col < text.size() ? text[col] : ' '; }
};

// The non-blank characters of the w columns at the current position (blanks are ignored in
// numeric fields); buf holds at least w characters.
std::string_view squeeze(Columns& c, int32_t w, char* buf) {
  std::size_t n = 0;
  for (int32_t k = 0; k < w; ++k) {
    const char ch = c.at(c.pos + k);
    if (ch != ' ' && ch != '\t') buf[n++] = ch;
  }
  c.pos += w;
  return std::string_view(buf, n);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool parse_integer(std::string_view f, int64_t& v) {
  std::size_t i = 0;
  const bool neg = !f.empty() && f[0] == '-';
  if (!f.empty() && (f[0] == '-' || f[0] == '+')) ++i;
  if (i == f.size()) return f.empty() ? (v = 0, true) : false;
  uint64_t mag = 0;
  for (; i < f.size(); ++i) {
    if (!is_digit(f[i])) return false;
    if (mag > (uint64_t{1} << 63) / 10) return false;
    mag = mag * 10 + static_cast<uint64_t>(f[i] - '0');
  }
  if (mag > (neg ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1)) return false;
  v = neg ? static_cast<int64_t>(0 - mag) : static_cast<int64_t>(mag);
  return true;
}

// A Fortran real: [sign] digits [. digits] [exponent], the exponent being E, D or Q with an
// optional sign, or a bare sign, then digits. Without a point, the last d digits are decimals.
bool parse_real(std::string_view f, int32_t d, double& x) {
  if (f.empty()) {
    x = 0;
    return true;
  }
  char buf[kMaxWidth + 24];
  std::size_t i = 0, nd = 0;
  const bool neg = f[0] == '-';
  if (f[0] == '-' || f[0] == '+') ++i;
  bool point = false;
  int64_t frac = 0;
  for (; i < f.size(); ++i) {
    if (is_digit(f[i])) {
      buf[nd++] = f[i];
      if (point) ++frac;
    } else if (f[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (nd == 0) return false;
  int64_t exp10 = 0;
  if (i < f.size()) {
    const char c = static_cast<char>(f[i] & ~0x20);
    if (c == 'E' || c == 'D' || c == 'Q') ++i;
    else if (f[i] != '+' && f[i] != '-') return false;
    bool eneg = false;
    if (i < f.size() && (f[i] == '+' || f[i] == '-')) eneg = f[i++] == '-';
    if (i == f.size()) return false;
    for (; i < f.size(); ++i) {
      if (!is_digit(f[i])) return false;
      if (exp10 < 100000) exp10 = exp10 * 10 + (f[i] - '0');
    }
    if (eneg) exp10 = -exp10;
  }
  exp10 -= point ? frac : d;
  buf[nd++] = 'e';
  nd = static_cast<std::size_t>(std::to_chars(buf + nd, buf + sizeof buf, exp10).ptr - buf);
  double v = 0;
  const auto res = std::from_chars(buf, buf + nd, v);
  if (res.ec == std::errc::result_out_of_range) {
    if (exp10 > 0) return false;
    v = 0;  // below the smallest real
  } else if (res.ec != std::errc() || !std::isfinite(v)) {
    return false;
  }
  x = neg ? -v : v;
  return true;
}

int store_integer(const Target& t, int64_t v) {
  if (t.kind == Target::Real) {
    *static_cast<double*>(t.p) = static_cast<double>(v);
    return 0;
  }
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return kBadField;
  *static_cast<int32_t*>(t.p) = static_cast<int32_t>(v);
  return 0;
}

// Reads one field for the descriptor n into target t.
int read_field(Columns& c, const Node& n, const Target& t) {
  Op op = n.op;
  if (op == Op::G) op = t.kind == Target::Text ? Op::A : t.kind == Target::Int ? Op::I : Op::F;
  if (op == Op::A) {
    if (t.kind != Target::Text) return kItemMismatch;
    char* dst = static_cast<char*>(t.p);
    const std::size_t w = n.w < 0 ? t.len : static_cast<std::size_t>(n.w);
    if (w >= t.len) {
      for (std::size_t k = 0; k < t.len; ++k) dst[k] = c.at(c.pos + (w - t.len) + k);
    } else {
      for (std::size_t k = 0; k < w; ++k) dst[k] = c.at(c.pos + k);
      std::memset(dst + w, ' ', t.len - w);
    }
    c.pos += w;
    return 0;
  }
  if (t.kind == Target::Text || n.w == 0) return t.kind == Target::Text ? kItemMismatch : kBadField;
  char buf[kMaxWidth + 1];
  const std::string_view f = squeeze(c, n.w, buf);
  if (op == Op::I) {
    int64_t v;
    if (!parse_integer(f, v)) return kBadField;
    return store_integer(t, v);
  }
  if (op == Op::L) {
    if (t.kind != Target::Int) return kItemMismatch;
    std::size_t i = !f.empty() && f[0] == '.' ? 1 : 0;
    const char ch = i < f.size() ? static_cast<char>(f[i] & ~0x20) : ' ';
    if (ch != 'T' && ch != 'F') return kBadField;
    *static_cast<int32_t*>(t.p) = ch == 'T' ? 1 : 0;
    return 0;
  }
  double x;
  if (!parse_real(f, n.d, x)) return kBadField;
  if (t.kind == Target::Real) {
    *static_cast<double*>(t.p) = x;
    return 0;
  }
  int64_t v;
  if (!nearest_integer(x, v)) return kBadField;
  return store_integer(t, v);
}

// Reads the targets through the format from `first`; next(record) supplies the following
// records and returns 0, -1 at the end of the file or > 0.
// `where`, when not empty, receives the record (0 for the first) and the columns of each field read.
template <class Next>
int run_input(std::string_view format, std::span<Target> targets, std::string_view first, Next&& next,
              std::span<FieldColumns> where = {}) {
  const Program& prog = program(format);
  if (prog.status) return prog.status;
  Columns c{first};
  Walker walk(prog);
  std::size_t done = 0;
  std::size_t record = 0;
  bool consumed = false;
  auto advance = [&]() {
    const int rc = next(c.text);
    c.pos = 0;
    ++record;
    return rc;
  };
  for (;;) {
    const Node& n = prog.nodes[walk.i];
    if (walk.structural(n)) continue;
    if (is_data(n.op)) {
      for (int32_t k = 0; k < n.rep; ++k) {
        if (done == targets.size()) return 0;
        const std::size_t start = c.pos;
        if (const int rc = read_field(c, n, targets[done])) return rc;
        if (done < where.size()) where[done] = {record, start, c.pos - start};
        ++done;
        consumed = true;
      }
      ++walk.i;
      continue;
    }
    switch (n.op) {
      case Op::X:
      case Op::TR: c.pos += n.w; break;
      case Op::TL: c.pos = c.pos >= static_cast<std::size_t>(n.w) ? c.pos - n.w : 0; break;
      case Op::T: c.pos = n.w - 1; break;
      case Op::Lit: return kBadFormat;
      case Op::Slash:
        for (int32_t k = 0; k < n.rep; ++k)
          if (const int rc = advance()) return rc;
        break;
      case Op::Colon:
        if (done == targets.size()) return 0;
        break;
      case Op::End:
        if (done == targets.size()) return 0;
        if (!consumed) return kNoDescriptor;
        if (const int rc = advance()) return rc;
        consumed = false;
        walk.revert();
        continue;
      default: break;
    }
    ++walk.i;
  }
}

}  // namespace

int format_records(std::string_view format, std::span<const Item> items, std::string& out_records) {
  out_records.clear();
  bool first = true;
  return run_output(format, items, record_buffer(), [&](std::string_view rec) {
    if (!first) out_records.push_back('\n');
    first = false;
    out_records.append(rec);
    return 0;
  });
}

std::string format(std::string_view format, std::initializer_list<Item> items) {
  return fmt::format(format, std::span<const Item>(items.begin(), items.size()));
}

std::string format(std::string_view format, std::span<const Item> items) {
  std::string out;
  format_records(format, items, out);
  return out;
}

int write(int unit, std::string_view format, std::initializer_list<Item> items) {
  return write(unit, format, std::span<const Item>(items.begin(), items.size()));
}

int write(int unit, std::string_view format, std::span<const Item> items) {
  return run_output(format, items, record_buffer(),
                    [unit](std::string_view rec) { return io::write_record(unit, rec); });
}

int write_internal(std::string_view format, std::initializer_list<Item> items, char* dst, std::size_t len) {
  return write_internal(format, std::span<const Item>(items.begin(), items.size()), dst, len);
}

int write_internal(std::string_view format, std::span<const Item> items, char* dst, std::size_t len) {
  int records = 0;
  bool fits = true;
  const int status = run_output(format, items, record_buffer(), [&](std::string_view rec) {
    if (++records > 1) return kNoRoom;
    const std::size_t n = std::min(len, rec.size());
    std::memcpy(dst, rec.data(), n);
    std::memset(dst + n, ' ', len - n);
    fits = rec.size() <= len;
    return 0;
  });
  if (status) return status;
  return fits ? 0 : kNoRoom;
}

int read(std::string_view record, std::string_view format, std::span<Target> targets) {
  return run_input(format, targets, record, [](std::string_view& rec) {
    rec = {};
    return 0;
  });
}

int read(std::string_view record, std::string_view format, std::span<Target> targets,
         std::span<FieldColumns> where) {
  return run_input(
      format, targets, record,
      [](std::string_view& rec) {
        rec = {};
        return 0;
      },
      where);
}

std::size_t items_per_record(std::string_view format, std::size_t items) {
  std::vector<Target> targets(items, Target{Target::Text, nullptr, 0});
  std::vector<FieldColumns> where(items, FieldColumns{1, 0, 0});
  // Fields of no length: nothing is stored, only the records the fields would come from are noted.
  if (read(std::string_view{}, format, targets, where) != 0) return 0;
  std::size_t n = 0;
  while (n < items && where[n].record == 0) ++n;
  return n;
}

int read(int unit, std::string_view format, std::span<Target> targets) {
  thread_local std::string line;
  if (const int bad = program(format).status) return bad;  // a bad format reads no record
  if (const int rc = io::read_record(unit, line)) return rc;
  return run_input(format, targets, line, [unit](std::string_view& rec) {
    const int rc = io::read_record(unit, line);
    rec = line;
    return rc;
  });
}

namespace {

bool reads_back(std::string_view text, double value) {
  double back = 0.0;
  const char* end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, back);
  return r.ec == std::errc() && r.ptr == end && back == value;
}

// `value` with `precision` under C's conversion %e (scientific) or %g (general).
std::string c_text(double value, std::chars_format form, int precision) {
  char buffer[64];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, form, precision);
  return std::string(buffer, r.ptr);
}

// The fewest significant digits (1 to 17) that read back as `value`; 17 when none do.
int fewest_digits(double value) {
  for (int p = 1; p < 17; ++p)
    if (reads_back(c_text(value, std::chars_format::scientific, p - 1), value)) return p;
  return 17;
}

// The plain and exponent forms of `value` rounded to p significant digits; the shorter one.
std::string compact_text(double value, int p) {
  const std::string e = c_text(value, std::chars_format::scientific, p - 1);  // [-]d.ddde(+|-)xx
  const std::size_t at = e.find('e');
  const bool negative = e[0] == '-';
  std::string digits;
  for (std::size_t i = negative ? 1 : 0; i < at; ++i)
    if (e[i] != '.') digits += e[i];
  digits.erase(std::max<std::size_t>(1, digits.find_last_not_of('0') + 1));
  const int exponent = std::stoi(e.substr(at + 1));
  const std::string sign = negative ? "-" : "";
  std::string mantissa = digits.substr(0, 1);
  PARLIX_GCC12_FALSE_POSITIVE("-Wrestrict")  // a text and a temporary string: GCC bug 105651
  if (digits.size() > 1) mantissa += "." + digits.substr(1);
  PARLIX_GCC12_FALSE_POSITIVE_END
  const std::string exponent_form = sign + mantissa + "E" + e.substr(at + 1, 1) + e.substr(at + 2);
  const int n = static_cast<int>(digits.size());
  std::string plain;
  if (exponent >= n - 1)
    plain = digits + std::string(static_cast<std::size_t>(exponent - (n - 1)), '0');
  else if (exponent >= 0)
    plain = digits.substr(0, static_cast<std::size_t>(exponent + 1)) + "." +
            digits.substr(static_cast<std::size_t>(exponent + 1));
  else
    plain = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  plain = sign + plain;
  return plain.size() <= exponent_form.size() ? plain : exponent_form;
}

std::string fixed_text(double value) {
  if (std::isfinite(value)) {
    for (int d = 1; d <= 17; ++d) {
      std::string t = format("(F0." + std::to_string(d) + ")", {value});
      std::erase(t, ' ');
      if (t.starts_with('.')) t.insert(0, 1, '0');
      if (t.starts_with("-.")) t.insert(1, 1, '0');
      if (reads_back(t, value)) return t;
    }
  }
  std::string t = format("(ES23.16)", {value});
  std::erase(t, ' ');
  return t;
}

}  // namespace

bool needs_three_exponent_digits(double x) {
  const double a = std::fabs(x);
  return std::isfinite(a) && a != 0.0 && (a >= 1.0e98 || a < 1.0e-98);
}

std::string shortest_real_text(double value, ShortestForm form) {
  if (form == ShortestForm::Fixed) return fixed_text(value);
  if (!std::isfinite(value)) return c_text(value, std::chars_format::general, 17);
  const int p = fewest_digits(value);
  if (form == ShortestForm::General) return c_text(value, std::chars_format::general, p);
  return compact_text(value, p);
}

std::string list_directed_line(std::span<const Item> items) {
  std::string buf;
  Record rec(buf);
  rec.put(" ");
  bool first = true, after_text = false;  // a blank separates items, except two texts
  for (const Item& item : items) {
    const bool text = std::holds_alternative<std::string_view>(item);
    if (!first && !(text && after_text)) rec.put(" ");
    first = false;
    after_text = text;
    if (text) {
      rec.put(std::get<std::string_view>(item));
      continue;
    }
    if (auto* v = std::get_if<int64_t>(&item)) {
      const bool wide = *v < std::numeric_limits<int32_t>::min() || *v > std::numeric_limits<int32_t>::max();
      edit_integer(rec, wide ? 20 : 11, -1, *v);
    } else {
      Node g{Op::G};
      g.w = 25;
      g.d = 17;
      g.e = 3;
      edit_general(rec, g, std::get<double>(item), true);
    }
  }
  return std::string(rec.text());
}

int write_list_directed(int unit, std::initializer_list<Item> items) {
  return io::write_record(unit, list_directed_line(std::span<const Item>(items.begin(), items.size())));
}

}  // namespace parlix::fmt
