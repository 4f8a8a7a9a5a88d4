/*
 * Checks the text, number, sorting, index and statistics helpers, mostly through tables of inputs
 * and expected results. Small converters turn vectors into 1-based FArray lists and back. Key
 * sorts give the order that ranking and bisection then read, and purging relies on equal entries
 * being neighbours, so the tests call them in that sequence. Many output arguments start with an
 * impossible value such as -1, which exposes a function that leaves them unwritten. Reference
 * moments are read from a file under PARLIX_TEST_DATA.
 */
#include "host/core/tools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/core/configuration_record.h"
#include "host/core/constants.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::tools;

namespace {

// Element i of the vector lands at index i + 1, so expected keys and positions below count from 1.
template <typename T>
FArray<T, 1> farray(const std::vector<T>& v) {
  FArray<T, 1> a(static_cast<int64_t>(v.size()));
  for (std::size_t i = 0; i < v.size(); ++i) a(i + 1) = v[i];
  return a;
}
template <std::size_t N>
FArray<FixedText<N>, 1> texts(const std::vector<std::string>& v) {
  FArray<FixedText<N>, 1> a(static_cast<int64_t>(v.size()));
  for (std::size_t i = 0; i < v.size(); ++i) a(i + 1) = v[i];
  return a;
}
// A negative n takes the whole array; after a purge the caller passes the new count, since entries
// beyond it have no meaning.
std::vector<int32_t> values(const FArray<int32_t, 1>& a, int64_t n = -1) {
  if (n < 0) n = a.size();
  return std::vector<int32_t>(a.data(), a.data() + n);
}

}  // namespace

// ---- Texts ---------------------------------------------------------------------------------

TEST(DeleteComments, BlanksFromBangOutsideQuotesAndReturnsLastColumn) {
  struct Case {
    const char* line;
    const char* kept;
    int32_t last;
  };
  // The last column counts from 1 and is 0 when nothing is kept. A quote that is never closed
  // protects the rest of the line, so the bang in the 'open example stays and all 20 columns
  // count.
  const Case cases[] = {
      {"A = 1 ! comment", "A = 1", 5},
      {"! all comment", "", 0},
      {"", "", 0},
      {"     ", "", 0},
      {"X 'a!b' ! c", "X 'a!b'", 7},        // '!' inside single quotes is text
      {"X \"a!b\" ! c", "X \"a!b\"", 7},    // and inside double quotes
      {"X 'it''s!' !c", "X 'it''s!'", 10},  // doubled quote stays inside the quoted text
      {"X \"a'b\" !c", "X \"a'b\"", 7},     // the other quote does not close
      {"PED#0007 1 # 2", "PED#0007 1 # 2", 14},  // '#' is not a comment
      {"NAME = 'open ! quote", "NAME = 'open ! quote", 20},
      {"A&!more", "A&", 2},
  };
  for (const Case& c : cases) {
    FixedText<32> line = c.line;
    int32_t last = -1;
    delete_comments(line, last);
    EXPECT_EQ(line.trim(), c.kept) << c.line;
    EXPECT_EQ(line.view().substr(line.len_trim()).find_first_not_of(' '), std::string_view::npos) << c.line;
    EXPECT_EQ(last, c.last) << c.line;
    // The std::string form must report the same last column as the fixed-length form.
    std::string s = c.line;
    int32_t last_s = -1;
    delete_comments(s, last_s);
    EXPECT_EQ(last_s, c.last) << c.line;
  }
}

TEST(Texts, RemoveBlanksCaseChangeAndFlexibleMatch) {
  FixedText<12> t = " a b-c  d ";
  remove_blanks(t);
  // The five remaining characters move left and the other seven of the twelve places are filled
  // with blanks.
  EXPECT_EQ(t.view(), "ab-cd       ");
  std::string s = "  ";
  remove_blanks(s);
  // A std::string keeps its length too: two blanks stay two blanks instead of becoming an empty
  // text.
  EXPECT_EQ(s, "  ");
  // Mode 1 gives capitals and mode 0, used below, small letters; digits, hyphens and underscores
  // stay as they are.
  case_change(t, 1);
  EXPECT_EQ(t.view(), "AB-CD       ");
  FixedText<4> u = "aZ9_";
  case_change(u, 0);
  EXPECT_EQ(u.view(), "az9_");

  struct Match {
    const char* a;
    const char* b;
    bool same;
  };
  // Case and blanks are ignored, and a hyphen equals an underscore. A hyphen does not equal a
  // blank: "A B" reduces to AB, which differs from A-B.
  const Match cases[] = {
      {"INBRED-STRAIN", "inbred_strain", true}, {"Body Mass", "BODYMASS", true}, {"a b", "ab  ", true},
      {"ABC", "ABD", false},  {"AB", "ABC", false},  {"", "   ", true}, {"A-B", "A B", false},
  };
  for (const Match& m : cases) {
    EXPECT_EQ(flexible_string_match(FixedText<64>(m.a), FixedText<16>(m.b)), m.same) << m.a << " / " << m.b;
    // The swapped arguments check that the match is symmetric, and the string views check the form
    // without fixed lengths.
    EXPECT_EQ(flexible_string_match(std::string_view(m.b), std::string_view(m.a)), m.same);
  }
}

TEST(Texts, CombineNamesKeepsTheWholeLevel) {
  struct Case {
    const char* name;
    const char* level;
    const char* combined;
  };
  // The level and the underscore take their places first and the name gets what is left of 16: a
  // level of 10 characters leaves 5 for the name. An empty level still leaves the underscore.
  const Case cases[] = {
      {"SMOKE", "YES", "SMOKE_YES"},
      {"POPULATION", "EUROPE", "POPULATIO_EUROPE"},    // 10 + 1 + 6 = 17: name cut to 9
      {"ABCDEFGHIJKLMNOP", "LEVEL10CHR", "ABCDE_LEVEL10CHR"},
      {"SEX", "", "SEX_"},
  };
  for (const Case& c : cases) {
    FixedText<16> combined;
    combine_names(FixedText<16>(c.name), FixedText<10>(c.level), combined);
    EXPECT_EQ(combined, c.combined) << c.name << "_" << c.level;
  }
  FixedText<16> same = "LONGFACTORNAME";  // the result may overwrite the name
  // 14 + 1 + 3 is 18, so the name loses two characters. Input and output are the same object here,
  // so the name must be read correctly even though the result replaces it.
  combine_names(same, FixedText<8>("LVL"), same);
  EXPECT_EQ(same, "LONGFACTORNA_LVL");
}

// ---- Conversions -------------------------------------------------------------------------------

TEST(Conversions, IntegerTable) {
  struct Case {
    const char* text;
    int32_t error;
    int32_t value;
  };
  // Both ends of the 32-bit range are accepted and one step beyond either is an error, not a
  // wrapped value. Blanks around the number are allowed, blanks inside it are not.
  const Case cases[] = {
      {"12", 0, 12},        {" 12 ", 0, 12},     {"+7", 0, 7},     {"-2147483648", 0, INT32_MIN},
      {"2147483647", 0, INT32_MAX},             {"2147483648", 1, 0},  {"-2147483649", 1, 0},
      {"99999999999999999999", 1, 0},           {"1 2", 1, 0},    {"1.0", 1, 0},   {"1E3", 1, 0},
      {"-", 1, 0},          {"", 1, 0},          {"0x10", 1, 0},   {"12a", 1, 0},
  };
  for (const Case& c : cases) {
    // Neither start value can pass for a result: error must be set to 0 or 1, and -99 must survive
    // a refused text.
    int32_t error = -1, value = -99;
    convert_string_to_integer(error, "file.ped", FixedText<24>(c.text), value);
    EXPECT_EQ(error, c.error) << c.text;
    EXPECT_EQ(value, c.error == 0 ? c.value : -99) << c.text;  // unchanged on error
  }
}

TEST(Conversions, RealTable) {
  struct Case {
    const char* text;
    int32_t error;
    double value;
  };
  // Fortran's D exponent is read like E. Too small a number becomes 0 without an error, while too
  // large a one is refused. The words for NaN and infinity and hexadecimal numbers are refused as
  // well, although the C library's strtod would take them.
  const Case cases[] = {
      {"1.5", 0, 1.5},      {".5", 0, 0.5},       {"5.", 0, 5.0},        {"-5", 0, -5.0},
      {"+.25E+1", 0, 2.5},  {"1E-3", 0, 1e-3},    {"1D-3", 0, 1e-3},     {"2d2", 0, 200.0},
      {" 12 ", 0, 12.0},    {"1e-400", 0, 0.0},   {"1.7976931348623157E308", 0, 1.7976931348623157e308},
      {"1e400", 1, 0},      {"-1D999", 1, 0},     {"nan", 1, 0},         {"NaN", 1, 0},
      {"inf", 1, 0},        {"Infinity", 1, 0},   {"1 2", 1, 0},         {"1.5x", 1, 0},
      {".", 1, 0},          {"E5", 1, 0},         {"1E", 1, 0},          {"1E+", 1, 0},
      {"0x1p3", 1, 0},      {"", 1, 0},           {"--1", 1, 0},         {"1.2.3", 1, 0},
  };
  for (const Case& c : cases) {
    int32_t error = -1;
    double value = -99.0;
    convert_string_to_real(error, FixedText<1024>("file.dat"), FixedText<32>(c.text), value);
    EXPECT_EQ(error, c.error) << c.text;
    EXPECT_EQ(value, c.error == 0 ? c.value : -99.0) << c.text;
  }
  // A long but valid text.
  int32_t error = -1;
  double value = 0;
  // The digits alone stand for 1E-101, far below 1, and the exponent brings them back to 1. At 108
  // characters the text is also much longer than the 32-column fields of the table.
  const std::string long_number = "0." + std::string(100, '0') + "1E+101";
  convert_string_to_real(error, "f", long_number, value);
  EXPECT_EQ(error, 0);
  EXPECT_DOUBLE_EQ(value, 1.0);
}

TEST(Conversions, SilentUnlessAskedToReport) {
  reset_constants();  // verbose, and the output file not yet open: messages go to the terminal
  int32_t error = 0, integer = 0;
  double value = 0;
  testing::internal::CaptureStdout();
  // Without the last argument a refused text sets only the error value, which lets callers probe
  // whether a text is a number.
  convert_string_to_real(error, FixedText<1024>("alleles.key"), FixedText<16>("1.2.3"), value);
  convert_string_to_integer(error, FixedText<1024>("alleles.key"), FixedText<16>("1.2.3"), integer);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  const std::string message = "\n *** ERROR *** IN THE FILE alleles.key\n THE TEXT 1.2.3 IS NOT A VALID NUMBER.\n";
  testing::internal::CaptureStdout();
  convert_string_to_real(error, FixedText<1024>("alleles.key"), FixedText<16>("1.2.3"), value, true);
  EXPECT_EQ(error, 1);
  convert_string_to_integer(error, FixedText<1024>("alleles.key"), FixedText<16>("1.2.3"), integer, true);
  EXPECT_EQ(error, 1);
  // Both conversions word the message alike, so the captured output is the same text twice.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), message + message);
}

// ---- Sorting and searching -----------------------------------------------------------------

TEST(Sorting, KeySortsAreStableAndLeaveTheListAlone) {
  FArray<int32_t, 1> key;  // unallocated: the sort allocates it
  const auto reals = farray<double>({3.0, 1.0, 2.0, 1.0, 3.0, -0.5});
  key_sort_reals(reals, key);
  // Entry k of the key is the position of the k-th smallest value: -0.5 stands at 6, the two 1.0
  // at 2 and 4, the two 3.0 at 1 and 5. Equal values keep their list order.
  EXPECT_EQ(values(key), (std::vector<int32_t>{6, 2, 4, 3, 1, 5}));
  EXPECT_EQ(reals(1), 3.0);
  key_sort_reals_sufficiently(reals, key);
  EXPECT_EQ(values(key), (std::vector<int32_t>{6, 2, 4, 3, 1, 5}));

  const auto ints = farray<int32_t>({5, 5, -1, 5, 0});
  key_sort_integers(ints, key);
  EXPECT_EQ(values(key), (std::vector<int32_t>{3, 5, 1, 2, 4}));

  // Texts: unsigned bytes, blank-padded ("AB" < "AB!" < "ABC"; byte 0xE9 after 'z').
  const auto names = texts<8>({"ABC", "\xe9", "AB", "ab", "AB!", "AB", "Z"});
  key_sort_strings(names, key);
  EXPECT_EQ(values(key), (std::vector<int32_t>{3, 6, 5, 1, 7, 4, 2}));

  FArray<int32_t, 1> ranks;
  // The key now holds the order of the strings, so it must be rebuilt for the reals before
  // ranking.
  key_sort_reals(reals, key);
  rank_reals(reals, key, ranks);
  // Ranks are the inverse of the key: its first entry is 6, so element 6 has rank 1. Ties get
  // different ranks, here 2 and 3 for the two 1.0.
  EXPECT_EQ(values(ranks), (std::vector<int32_t>{5, 2, 4, 3, 6, 1}));

  FArray<double, 1> empty(0);
  key_sort_reals(empty, key);
  // The key held six entries before, so an empty list must shrink it.
  EXPECT_EQ(key.size(), 0);
}

TEST(Sorting, BisectStringListReturnsAValidNearestIndex) {
  const auto names = texts<8>({"MOUSE", "CAT", "DOG", "EMU", "ANT"});
  FArray<int32_t, 1> key;
  key_sort_strings(names, key);  // ANT CAT DOG EMU MOUSE
  struct Case {
    const char* item;
    int32_t index;
  };
  // The result is a position in the unsorted list, not in the key: ANT sorts first but stands at
  // 5. For an absent item a neighbour is returned, as DOG for COW, so a caller has to compare the
  // entry found with the item it looked for.
  const Case cases[] = {
      {"ANT", 5}, {"MOUSE", 1}, {"DOG", 3},  // present: first, last, middle
      {"AAA", 5}, {"ZEBRA", 1}, {"COW", 3},  // absent: before all, after all, between
      {"DOG   ", 3},
  };
  for (const Case& c : cases) {
    const int32_t k = bisect_string_list(names, key, FixedText<10>(c.item));
    EXPECT_EQ(k, c.index) << c.item;
  }
  FArray<FixedText<8>, 1> none(0);
  FArray<int32_t, 1> no_key(0);
  // An empty list has no valid position, and 0 lies outside the 1-based range.
  EXPECT_EQ(bisect_string_list(none, no_key, FixedText<8>("X")), 0);
}

TEST(Sorting, SortAndPurge) {
  auto list = texts<4>({"b", "a", "", "b", "a", "c"});
  sort_strings(list);
  int32_t n = -1;
  // Purging moves the distinct entries to the front and returns their number; the blank text
  // counts as a value and sorts first.
  purge_strings(list, n);
  ASSERT_EQ(n, 4);
  EXPECT_EQ(list(1), "");
  EXPECT_EQ(list(2), "a");
  EXPECT_EQ(list(4), "c");

  auto ints = farray<int32_t>({3, 3, 1, 2, 1});
  sort_integers(ints);
  purge_integers(ints, n);
  EXPECT_EQ(values(ints, n), (std::vector<int32_t>{1, 2, 3}));

  auto reals = farray<double>({2.5, -1.0, 0.0});
  sort_reals(reals);
  EXPECT_EQ(reals(1), -1.0);
  EXPECT_EQ(reals(3), 2.5);

  FArray<FixedText<4>, 1> empty(0);
  sort_strings(empty);
  n = -1;
  purge_strings(empty, n);
  EXPECT_EQ(n, 0);
  // An array that was never allocated is treated like an empty one.
  FArray<int32_t, 1> unallocated;
  purge_integers(unallocated, n);
  EXPECT_EQ(n, 0);

  // Sections of an array.
  auto part = farray<int32_t>({9, 4, 4, 1, 0});
  // Only the first four elements are sorted; the final 0 would move to the front if the sort ran
  // past the section.
  sort_integers(std::span<int32_t>(part.data(), 4));
  EXPECT_EQ(values(part), (std::vector<int32_t>{1, 4, 4, 9, 0}));
}

TEST(Sorting, WindowStringsOrderAsUnsignedBytes) {
  // Window strings hold byte values 0 to 255; 128 and 255 sort after 127.
  auto list = texts<2>({std::string("\xff\x00", 2), std::string("\x80\x00", 2), std::string("\x7f\x00", 2),
                        std::string("\x00\x01", 2), std::string("\x00\x00", 2), std::string("\x80\x00", 2)});
  // Compared as signed characters, 128 and 255 would be negative and sort before 0. The doubled
  // 128 entry is purged, leaving five of six.
  sort_strings(list);
  int32_t n = -1;
  purge_strings(list, n);
  ASSERT_EQ(n, 5);
  const unsigned char first[] = {0, 0, 127, 128, 255};
  for (int32_t k = 1; k <= n; ++k) EXPECT_EQ(static_cast<unsigned char>(list(k).data()[0]), first[k - 1]) << k;
  // The first two strings both begin with byte 0, so the second byte must decide, and a zero byte
  // must not end the comparison.
  EXPECT_EQ(list(1).data()[1], '\0');
  EXPECT_EQ(list(2).data()[1], '\1');
}

TEST(Sorting, PurgeOfAllEqualAndSingleLists) {
  auto same = texts<3>({"ab", "ab", "ab"});
  sort_strings(same);
  int32_t n = -1;
  purge_strings(same, n);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(same(1), "ab");
  auto ints = farray<int32_t>({7, 7, 7, 7});
  // No sort is needed first, because equal values are already neighbours.
  purge_integers(ints, n);
  EXPECT_EQ(n, 1);
  auto one = farray<int32_t>({-4});
  purge_integers(one, n);
  EXPECT_EQ(values(one, n), (std::vector<int32_t>{-4}));
}

TEST(Sorting, SwapsAllowTheSameElement) {
  int32_t a = 1, b = 2;
  swap_integers(a, b);
  // A swap done by sums or exclusive-or would turn the value into 0 when both arguments are the
  // same variable.
  swap_integers(a, a);
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 1);
  double x = 1.5;
  swap_reals(x, x);
  EXPECT_EQ(x, 1.5);
  FixedText<3> s = "abc", t = "xy";
  swap_strings(s, t);
  swap_strings(s, s);
  EXPECT_EQ(s, "xy");
  EXPECT_EQ(t, "abc");
}

// ---- Packed indices, subsets, sums -------------------------------------------------------------

TEST(PackedIndex, SymmetricWithShiftAndInverseRoundTrip) {
  // For row i and column j with j not above i, the index is i(i - 1)/2 + j: (3, 1) gives 3 + 1 =
  // 4. The larger argument is taken as the row, so the order of the two does not matter.
  EXPECT_EQ(locate_vector_index(1, 1), 1);
  EXPECT_EQ(locate_vector_index(2, 1), 2);
  EXPECT_EQ(locate_vector_index(2, 2), 3);
  EXPECT_EQ(locate_vector_index(3, 1), 4);
  EXPECT_EQ(locate_vector_index(5, 3), locate_vector_index(3, 5));
  // The shift is subtracted from both indices: 0 - (-1) gives 1, and below (3, 4) with shift 2
  // becomes (1, 2).
  EXPECT_EQ(locate_vector_index(0, 0, -1), 1);  // 0-based indices
  EXPECT_EQ(locate_vector_index(3, 4, 2), locate_vector_index(1, 2));
  EXPECT_EQ(locate_vector_index(100000, 100000), int64_t{100000} * 100001 / 2);  // beyond 32 bits

  // Walking the triangle row by row must give consecutive indices, 1 to 1830 for 60 rows, and each
  // must lead back to its row and column.
  int64_t k = 0;
  for (int32_t i = 1; i <= 60; ++i)
    for (int32_t j = 1; j <= i; ++j) {
      ++k;
      ASSERT_EQ(locate_vector_index(j, i), k);
      int32_t r = 0, c = 0;
      locate_matrix_indices(k, r, c);
      ASSERT_EQ(r, i);
      ASSERT_EQ(c, j);
    }
  int32_t r = 0, c = 0;
  // The index is about 2E18, more than a double holds exactly, so an inverse resting on a floating
  // square root alone could land in the wrong row or column.
  locate_matrix_indices(locate_vector_index(2000000000, 1999999999), r, c);
  EXPECT_EQ(r, 2000000000);
  EXPECT_EQ(c, 1999999999);
}

TEST(Subsets, LexicographicSequenceAndRestart) {
  FArray<int32_t, 1> subset(3);
  std::vector<std::vector<int32_t>> seen;
  int32_t restart = 1;
  // A restart of 1 on entry asks for the first subset, and on return it marks the last one. The
  // test therefore stands at the end of the loop, so that the last subset is still recorded.
  do {
    next_subset(2, 4, subset, restart);
    seen.push_back(values(subset, 2));
  } while (restart != 1);
  EXPECT_EQ(seen, (std::vector<std::vector<int32_t>>{{1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}}));

  restart = 1;
  // The empty set is the only subset of size 0, so it is first and last at once.
  next_subset(0, 4, subset, restart);
  EXPECT_EQ(restart, 1);
  restart = 1;
  next_subset(3, 3, subset, restart);
  EXPECT_EQ(values(subset), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(restart, 1);
  restart = 0;
  // An impossible size must also return 1, even when entered with 0, or a caller looping until
  // restart would never finish.
  next_subset(3, 2, subset, restart);  // no 3-subset of {1, 2}
  EXPECT_EQ(restart, 1);

  // The caller's size schedule of the candidate enumeration: size 0, then 1.., n = 3.
  int32_t size = 0, count = 0;
  restart = 1;
  // The 1 that ends one size also starts the next at its first subset, so restart needs no
  // resetting. The sizes give 1 + 3 + 3 + 1 calls.
  while (size <= 3) {
    next_subset(size, 3, subset, restart);
    ++count;
    if (restart == 1) ++size;
  }
  EXPECT_EQ(count, 8);  // 2^3 subsets
}

TEST(MaxInitialSum, FirstBestPrefix) {
  struct Case {
    std::vector<double> v;
    double max_sum;
    int32_t terms;
  };
  // The last list has the running sums 1, 0.5, 2.5 and 1.5, so three terms are best. An empty list
  // is the one case with 0 terms.
  const Case cases[] = {
      {{}, 0.0, 0},
      {{-2.0, -1.0}, -2.0, 1},           // at least one term
      {{1.0, 2.0, -3.0, 3.0}, 3.0, 2},   // tie between k = 2 and k = 4: the first
      {{1.0, -0.5, 2.0, -1.0}, 2.5, 3},
  };
  for (const Case& c : cases) {
    double max_sum = -1;
    int32_t terms = -1;
    max_initial_sum(farray(c.v), max_sum, terms);
    EXPECT_EQ(max_sum, c.max_sum);
    EXPECT_EQ(terms, c.terms);
  }
}

// ---- Number texts and summary statistics ---------------------------------------------------
// Expected texts are gfortran's (tests/peers/tools_texts_reference.f90).

TEST(WriteRealToString, MagnitudeChoosesTheFormat) {
  struct Case {
    double value, threshold;
    const char* format_a;
    const char* format_b;
    const char* text;
  };
  // Format a serves magnitudes at or above the threshold and format b those below it, so either
  // may be the exponent form. In 11 columns -1e-5 fits only without its leading zero.
  const Case cases[] = {
      {-0.5, 1e-4, "(F11.5) ", "(E11.5) ", "   -0.50000"},  // negative but large: fixed form
      {-1e-5, 1e-4, "(F11.5) ", "(E11.5) ", "-.10000E-04"},
      {12345.678, 1e4, "(E11.5) ", "(F11.5) ", "0.12346E+05"},
      {9999.5, 1e4, "(E11.5) ", "(F11.5) ", " 9999.50000"},
      {1e-5, 1e-5, "(F9.6)  ", "(E9.3)  ", " 0.000010"},  // at the threshold: format a
      {9.9e-6, 1e-5, "(F9.6)  ", "(E9.3)  ", "0.990E-05"},
  };
  for (const Case& c : cases) {
    FixedText<11> text = "old";
    write_real_to_string(c.value, c.threshold, c.format_a, c.format_b, text);
    EXPECT_EQ(text, c.text) << c.value;
  }
}

namespace {
struct StatsReference {
  std::string name;
  int32_t present, missing;
  double mean, sd, skewness, kurtosis, minimum, median, maximum;
};
// Each record is a name followed by nine numbers in the order of the struct's fields. An unknown
// name is reported as a test failure, but the run goes on.
StatsReference reference(const std::string& name) {
  std::ifstream in(std::string(PARLIX_TEST_DATA) + "/tools/stats_reference.txt");
  StatsReference r;
  while (in >> r.name >> r.present >> r.missing >> r.mean >> r.sd >> r.skewness >> r.kurtosis >> r.minimum >>
         r.median >> r.maximum)
    if (r.name == name) return r;
  ADD_FAILURE() << "no reference for " << name;
  return r;
}
}  // namespace

TEST(Stats, WeightedMomentsAgainstNumpy) {
  reset_constants();
  struct Case {
    const char* name;
    std::vector<int32_t> w;
    std::vector<double> x;
  };
  // Each weight repeats its value that many times, so the 100.0 with weight 0 affects nothing.
  // Values of 1e20 and above count as missing. The first case has ten values present with sum
  // 27.75, hence the mean 2.775.
  const Case cases[] = {
      {"weighted", {1, 2, 0, 3, 1, 1, 2, 1}, {3.5, -1.25, 100.0, 2.0, 1e20, 7.75, 0.5, 12.0}},
      {"unweighted_even", {1, 1, 1, 1, 1, 1}, {4.0, 1.0, 3.0, 2.0, 6.0, 5.0}},
      {"skewed", {5, 1, 1, 2, 1}, {0.001, 0.01, 10.0, 1000.0, 1e21}},
  };
  for (const Case& c : cases) {
    const StatsReference r = reference(c.name);
    FixedText<12> t[7];
    double kurtosis, maximum, mean, median, minimum, skewness, sd;
    int32_t missing, present;
    stats(farray(c.w), farray(c.x), t[0], t[1], t[2], t[3], t[4], t[5], t[6], kurtosis, maximum, mean, median,
          minimum, skewness, sd, missing, present);
    EXPECT_EQ(present, r.present) << c.name;
    EXPECT_EQ(missing, r.missing) << c.name;
    // Mean and deviation are compared relative to their size, skewness and kurtosis with a fixed
    // margin. Minimum, median and maximum must match exactly, since they are picked from the data
    // or, as with 3 and 4, are a midpoint without rounding.
    const double tol = 1e-12;
    EXPECT_NEAR(mean, r.mean, tol * std::abs(r.mean)) << c.name;
    EXPECT_NEAR(sd, r.sd, tol * r.sd) << c.name;
    EXPECT_NEAR(skewness, r.skewness, 1e-11) << c.name;
    EXPECT_NEAR(kurtosis, r.kurtosis, 1e-11) << c.name;
    EXPECT_EQ(minimum, r.minimum) << c.name;
    EXPECT_EQ(median, r.median) << c.name;
    EXPECT_EQ(maximum, r.maximum) << c.name;
    // The texts follow the argument order: kurtosis, maximum, mean, median, minimum, skewness,
    // deviation. The deviation 4.1490 is the root of 154.93 / 9, so the divisor is the present
    // weight less one.
    if (std::string(c.name) == "weighted") {
      const char* texts[7] = {" 0.51386    ", "  12.000    ", "  2.7750    ", "  2.0000    ",
                              " -1.2500    ", "  1.2351    ", "  4.1490    "};
      for (int k = 0; k < 7; ++k) EXPECT_EQ(t[k].view(), texts[k]) << k;
    }
  }
}

TEST(Stats, NoValuesOneWeightAndNoSpread) {
  reset_constants();
  FixedText<12> t[7];
  double kurtosis, maximum, mean, median, minimum, skewness, sd;
  int32_t missing, present;
  auto run = [&](std::vector<int32_t> w, std::vector<double> x) {
    // Every run starts from a filler text, so a result left over from the run before cannot pass.
    for (auto& text : t) text = "old";
    stats(farray(w), farray(x), t[0], t[1], t[2], t[3], t[4], t[5], t[6], kurtosis, maximum, mean, median, minimum,
          skewness, sd, missing, present);
  };
  run({2, 1}, {1e20, 5e20});  // nothing present
  EXPECT_EQ(present, 0);
  // Missing values are counted by weight too: 2 + 1.
  EXPECT_EQ(missing, 3);
  EXPECT_EQ(mean, 0.0);
  EXPECT_EQ(sd, 0.0);
  // The mean itself is 0 here, so only the blank text tells "no values" from a true mean of 0.
  EXPECT_TRUE(t[2].is_blank());

  run({1, 0}, {4.0, 9.0});  // a single weight: no deviation
  EXPECT_EQ(present, 1);
  EXPECT_EQ(mean, 4.0);
  EXPECT_EQ(median, 4.0);
  EXPECT_EQ(maximum, 4.0);
  // The divisor, weight less one, would be 0 here; the three measures of spread and shape must be
  // 0 instead of NaN.
  EXPECT_EQ(sd, 0.0);
  EXPECT_EQ(skewness, 0.0);
  EXPECT_EQ(kurtosis, 0.0);

  run({1, 1, 1}, {0.1, 0.1, 0.1});  // equal values: no spread, however the mean rounds
  // Three times 0.1 adds up to slightly more than 0.3 in doubles, so deviations from the mean may
  // not vanish, and dividing by so tiny a spread would give meaningless skewness and kurtosis.
  EXPECT_EQ(sd, 0.0);
  EXPECT_EQ(skewness, 0.0);
  EXPECT_EQ(kurtosis, 0.0);
  // A deviation of zero is printed as a number, unlike the blank text when nothing is present.
  EXPECT_EQ(t[6].view(), "  0.0000    ");
}
