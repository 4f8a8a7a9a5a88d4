// Blank-padded text of a fixed number of characters, with the assignment and comparison
// rules of the data files: assignment keeps the leftmost N characters or pads with blanks,
// and two texts are equal when they differ only by trailing blanks. The readers of names keep
// whole letters (FixedText::of_whole_letters).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace parlix {

// The number of leading bytes of `text` that a field of `width` bytes keeps of it as a name: all of
// them when they fit, else the first `width`, less the bytes of a UTF-8 letter that the cut would
// split (a letter beyond ASCII takes 2 to 4 bytes), so that a kept name never ends in part of a
// letter. Bytes that form no such letter (Latin-1 text) are cut at `width`.
inline std::size_t whole_letters_length(std::string_view text, std::size_t width) {
  if (text.size() <= width) return text.size();
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  if ((byte(width) & 0xC0) != 0x80) return width;  // the cut falls between letters
  for (std::size_t back = 1; back <= 3 && back <= width; ++back) {
    const unsigned char c = byte(width - back);
    if ((c & 0xC0) == 0x80) continue;  // a byte inside the letter
    const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return c >= 0xC0 && length > back ? width - back : width;
  }
  return width;
}

template <std::size_t N>
class FixedText {
 public:
  static constexpr std::size_t length = N;

  FixedText() { chars_.fill(' '); }
  FixedText(std::string_view s) { assign(s); }  // NOLINT: implicit like a Fortran assignment
  FixedText(const char* s) { assign(std::string_view(s)); }  // NOLINT
  FixedText(const std::string& s) { assign(std::string_view(s)); }  // NOLINT
  template <std::size_t M>
  FixedText(const FixedText<M>& other) { assign(other.view()); }  // NOLINT

  FixedText& operator=(std::string_view s) { assign(s); return *this; }
  FixedText& operator=(const char* s) { assign(std::string_view(s)); return *this; }
  FixedText& operator=(const std::string& s) { assign(std::string_view(s)); return *this; }
  template <std::size_t M>
  FixedText& operator=(const FixedText<M>& other) { assign(other.view()); return *this; }

  void assign(std::string_view s) {
    const std::size_t n = std::min(N, s.size());
    std::copy_n(s.data(), n, chars_.data());
    std::fill(chars_.begin() + n, chars_.end(), ' ');
  }

  // A name as the readers keep it in N bytes: its first N, less a letter the cut would split
  // (whole_letters_length). Every reader of names keeps them so, so that a name cut in one file
  // matches the same name cut in another.
  static FixedText of_whole_letters(std::string_view s) {
    return FixedText(s.substr(0, whole_letters_length(s, N)));
  }

  // All N characters, trailing blanks included.
  std::string_view view() const { return std::string_view(chars_.data(), N); }
  // The text without trailing blanks.
  std::string_view trim() const { return std::string_view(chars_.data(), len_trim()); }
  std::string str() const { return std::string(trim()); }
  // Position of the last non-blank character (0 when blank).
  std::size_t len_trim() const {
    std::size_t n = N;
    while (n > 0 && chars_[n - 1] == ' ') --n;
    return n;
  }
  bool is_blank() const { return len_trim() == 0; }
  void blank() { chars_.fill(' '); }

  // Deletes every blank, shifts the rest left and pads.
  void remove_blanks() {
    std::size_t k = 0;
    for (std::size_t i = 0; i < N; ++i)
      if (chars_[i] != ' ') chars_[k++] = chars_[i];
    std::fill(chars_.begin() + k, chars_.end(), ' ');
  }

  // Characters from..from+len-1 (1-based), cut at the end of the text.
  std::string_view substr(std::size_t from, std::size_t len) const {
    if (from < 1 || from > N) return {};
    return view().substr(from - 1, len);
  }

  // 1-based character access.
  char& operator()(std::size_t i) { return chars_[i - 1]; }
  char operator()(std::size_t i) const { return chars_[i - 1]; }
  char* data() { return chars_.data(); }
  const char* data() const { return chars_.data(); }
  static constexpr std::size_t size() { return N; }

 private:
  std::array<char, N> chars_;
};

namespace detail {
inline std::string_view rtrim_blanks(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return s.substr(0, n);
}
// Compares as unsigned bytes with the shorter text padded by blanks.
inline int compare_padded(std::string_view a, std::string_view b) {
  const std::size_t n = std::max(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char ca = i < a.size() ? static_cast<unsigned char>(a[i]) : ' ';
    const unsigned char cb = i < b.size() ? static_cast<unsigned char>(b[i]) : ' ';
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return 0;
}
}  // namespace detail

template <std::size_t N, std::size_t M>
bool operator==(const FixedText<N>& a, const FixedText<M>& b) {
  return a.trim() == b.trim();
}
template <std::size_t N>
bool operator==(const FixedText<N>& a, std::string_view b) {
  return a.trim() == detail::rtrim_blanks(b);
}
template <std::size_t N>
bool operator==(const FixedText<N>& a, const char* b) {
  return a == std::string_view(b);
}
template <std::size_t N, std::size_t M>
bool operator<(const FixedText<N>& a, const FixedText<M>& b) {
  return detail::compare_padded(a.view(), b.view()) < 0;
}

// Equality and ordering of plain texts under the same blank-padding rules.
inline bool text_equal(std::string_view a, std::string_view b) {
  return detail::rtrim_blanks(a) == detail::rtrim_blanks(b);
}
inline int text_compare(std::string_view a, std::string_view b) { return detail::compare_padded(a, b); }

// Right-pads (or cuts) a line to a fixed width, as a fixed-length input buffer would hold it.
inline std::string pad_to(std::string_view line, std::size_t width) {
  std::string s(line.substr(0, std::min(width, line.size())));
  s.resize(width, ' ');
  return s;
}

}  // namespace parlix
