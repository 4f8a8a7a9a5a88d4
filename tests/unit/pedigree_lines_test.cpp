// Logical lines of a list-directed pedigree file: comments, "&" continuation, joining, and the
// tolerant (one line) and strict (joined) reading of values.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "host/core/constants.h"
#include "host/core/units.h"
#include "input/column_skips.h"
#include "input/pedigree/pedigree_lines.h"
#include "pedigree_support.h"

using namespace parlix;
using namespace parlix::data_readers;

namespace {

struct Expect {
  Gathered gathered;
  ValuesRead values;  // when gathered is Complete
  int32_t lines;
  std::vector<std::string> fields;
};

struct Case {
  const char* name;
  const char* text;
  std::size_t fields;
  std::vector<Expect> lines;  // the logical lines in order
};

class PedigreeLines : public pedigree_test::PedigreeTest {};

TEST_F(PedigreeLines, ContinuationJoiningAndValues) {
  const Gathered ok = Gathered::Complete;
  const ValuesRead read = ValuesRead::Read;
  const ValuesRead failed = ValuesRead::ReadFailure;
  const std::vector<Case> cases = {
      {"blanks at the next line's start separate", "3 &\n 4\n", 2, {{ok, read, 2, {"3", "4"}}}},
      {"a value at the next line's start joins", "3 &\n4\n", 1, {{ok, read, 2, {"34"}}}},
      {"a comma before & separates", "a,&\nb\n", 2, {{ok, read, 2, {"a", "b"}}}},
      {"& inside a name is ordinary", "x&y z &\n w\nx&y z\n", 3,
       {{ok, read, 2, {"x&y", "z", "w"}}, {ok, read, 1, {"x&y", "z", "?"}}}},
      {"a comment after &", "a &   ! more below\n b\n", 2, {{ok, read, 2, {"a", "b"}}}},
      {"a blank line ends a continued line", "a b &\n\nc d\n", 2,
       {{ok, read, 2, {"a", "b"}}, {ok, read, 1, {"c", "d"}}}},
      {"a comment line ends a continued line", "a b &\n  ! note\nc d\n", 2,
       {{ok, read, 2, {"a", "b"}}, {ok, read, 1, {"c", "d"}}}},
      {"blank and comment lines before a line are skipped", "\n   \n ! c\na b\n", 2, {{ok, read, 1, {"a", "b"}}}},
      {"genotypes with a slash are read whole", "P1 1/2 &\n 3/4 x\n", 4, {{ok, read, 2, {"P1", "1/2", "3/4", "x"}}}},
      {"a lone slash ends the values", "a &\n / b\n", 3, {{ok, read, 2, {"a", "?", "?"}}}},
      {"a quoted value keeps its blanks", "'a b' &\n c\n", 2, {{ok, read, 2, {"a b", "c"}}}},
      {"one short line is accepted", "a,,c\n", 4, {{ok, read, 1, {"a", "?", "c", "?"}}}},
      {"a short joined line is not", "a &\n b\n", 3, {{ok, failed, 2, {"a", "b", "?"}}}},
      {"a shorter joined line after a longer one", "a b c d &\n e\nx &\n y\n", 2,
       {{ok, read, 2, {"a", "b"}}, {ok, read, 2, {"x", "y"}}}},
      {"end of file before a line", "\n  ! only a comment\n", 1, {{Gathered::EndOfFile, read, 0, {"?"}}}},
      {"end of file inside a line", "a &\n", 1, {{Gathered::ReadFailure, read, 1, {"?"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    io::close(pedigree_unit);
    ASSERT_EQ(io::open(pedigree_unit, write_file("lines.ped", c.text), io::Status::Old), 0);
    ASSERT_EQ(io::open(continuation_scratch_unit, "", io::Status::Scratch), 0);
    LogicalLine logical;
    for (const Expect& e : c.lines) {
      std::vector<FixedText<8>> texts(c.fields, FixedText<8>("?"));
      std::vector<fmt::Target> fields;
      for (auto& t : texts) fields.push_back(fmt::text_target(t));
      const Gathered g = logical.gather();
      ASSERT_EQ(g, e.gathered);
      if (g == Gathered::Complete) {
        EXPECT_EQ(logical.read_values(fields), e.values);
        EXPECT_EQ(logical.lines(), e.lines);
      }
      std::vector<std::string> got;
      for (const auto& t : texts) got.push_back(t.str());
      EXPECT_EQ(got, e.fields);
    }
  }
}

// 64 physical lines make one logical line (blank lines before it do not count); a 65th line,
// even a blank one that would end it, is too many.
TEST_F(PedigreeLines, AtMostSixtyFourPhysicalLines) {
  struct Limit {
    std::string text;
    Gathered gathered;
  };
  std::string joined_64 = "\n\n";
  for (int k = 0; k < 63; ++k) joined_64 += "v &\n";
  const std::string joined_65 = joined_64 + "v &\n";
  for (const Limit& l : std::vector<Limit>{{joined_64 + "v\n", Gathered::Complete},
                                           {joined_65 + "v\n", Gathered::TooManyLines},
                                           {joined_64 + "v &\n\n", Gathered::TooManyLines}}) {
    io::close(pedigree_unit);
    ASSERT_EQ(io::open(pedigree_unit, write_file("limit.ped", l.text), io::Status::Old), 0);
    ASSERT_EQ(io::open(continuation_scratch_unit, "", io::Status::Scratch), 0);
    LogicalLine logical;
    EXPECT_EQ(logical.gather(), l.gathered);
    if (l.gathered == Gathered::Complete) {
      EXPECT_EQ(logical.lines(), 64);
      FixedText<8> value;
      std::vector<fmt::Target> field{fmt::text_target(value)};
      EXPECT_EQ(logical.read_values(field), ValuesRead::Read);
      EXPECT_EQ(value.str(), std::string(64, 'v').substr(0, 8));
    }
  }
}

}  // namespace

// Values straight from a line: lines of blank-separated tokens and lines that need the full
// list-directed rules must meet their fields alike, whether every field takes its value or, as in
// the first pass, only the first does and the others are only counted.
TEST(PedigreeLineValues, TokensMeetTheirFields) {
  struct ValuesCase {
    const char* text;
    std::vector<std::string> fields;  // three fields; "?" where no value reached
    bool complete;
    bool slash;
    bool too_many;
  };
  const std::vector<ValuesCase> cases = {
      {"a b c", {"a", "b", "c"}, true, false, false},
      {"  a\tb   c  ", {"a", "b", "c"}, true, false, false},
      {"a b", {"a", "b", "?"}, false, false, false},
      {"a b c d", {"a", "b", "c"}, true, false, true},
      {"a / c", {"a", "?", "?"}, true, true, false},
      {"/", {"?", "?", "?"}, true, true, false},
      {"a b c /", {"a", "b", "c"}, true, true, false},
      {"a b c / d", {"a", "b", "c"}, true, true, false},
      {"a b c d /", {"a", "b", "c"}, true, false, true},
      {"a 1/2 /x", {"a", "1/2", "/x"}, true, false, false},
      {"a b/ c/", {"a", "b/", "c/"}, true, false, false},
      {"abcdefghij b c", {"abcdefgh", "b", "c"}, true, false, false},
      {"a,,c", {"a", "?", "c"}, true, false, false},
      {"a 2*b", {"a", "b", "b"}, true, false, false},
      {"'a b' c d e", {"a b", "c", "d"}, true, false, true},
      {"a b c, d", {"a", "b", "c"}, true, false, true},
      {"aaaaaaaa bbbbbbbb 3*c", {"aaaaaaaa", "bbbbbbbb", "c"}, true, false, true},
  };
  for (const ValuesCase& c : cases) {
    for (const bool first_only : {false, true}) {
      SCOPED_TRACE(std::string(c.text) + (first_only ? " (first field only)" : ""));
      std::vector<FixedText<8>> texts(3, FixedText<8>("?"));
      std::vector<fmt::Target> fields;
      for (auto& t : texts) fields.push_back(fmt::text_target(t));
      if (first_only) fields[1].p = fields[2].p = nullptr;
      const ListValues found = assign_list_values(c.text, fields);
      EXPECT_EQ(found.complete, c.complete);
      EXPECT_EQ(found.slash, c.slash);
      EXPECT_EQ(found.too_many, c.too_many);
      EXPECT_EQ(texts[0].str(), c.fields[0]);
      for (std::size_t k = 1; k < 3; ++k) EXPECT_EQ(texts[k].str(), first_only ? "?" : c.fields[k]);
    }
  }
}

// Text in a column that no field reads runs into a number when a sign, digit or point stands just
// before the number's first column, or a digit or point just after its last, with no blank between.
TEST(PedigreeLineValues, SkippedTextThatRunsIntoANumber) {
  struct SkipCase {
    const char* format;  // a name, then two numbers
    const char* record;
    const char* found;   // "columns:text, read columns", "" for none
  };
  const std::vector<SkipCase> cases = {
      {"(A2,1X,A4,1X,A4)", "F1 12.5 -2.5", ""},
      {"(A2,1X,A4,1X,A4)", "F1112.5 -2.5", "3-7:112.5, read 4-7"},
      {"(A2,1X,A4,1X,A4)", "F1 12.5-2.50", "8-12:-2.50, read 9-12"},
      {"(A2,1X,A4,1X,A4)", "F1 12.57 2.5", "4-8:12.57, read 4-7"},
      {"(A2,1X,A4,1X,A4)", "F1x12.5 2.50", ""},   // a letter does not extend a number
      {"(A2,1X,A4,1X,A4)", "F12 2.5 12.5", ""},   // a blank between
      {"(A2,2X,A3,1X,A4)", "F1-12.5 2.50", "3-7:-12.5, read 5-7"},
      {"(A2,T5,A3,T9,A4)", "F1 12.5 2.50", "4-7:12.5, read 5-7"},
      {"(A2,1X,A4,1X,A4)", "F1 12.5 2.501", ""},  // past the last field: that field's own fault
      {"(A3,A4,1X,A4)", "F1x12.5 2.50", ""},      // every column read
  };
  for (const SkipCase& c : cases) {
    FixedText<2> name;
    FixedText<4> a, b;
    std::vector<fmt::Target> targets = {fmt::text_target(name), fmt::text_target(a), fmt::text_target(b)};
    std::vector<fmt::FieldColumns> where(targets.size());
    ASSERT_EQ(fmt::read(c.record, c.format, targets, where), 0) << c.record;
    const SkippedIntoNumber s = skipped_into_number(c.record, where, 1);
    const std::string found = s.last_column == 0 ? ""
                                                 : std::to_string(s.first_column) + "-" + std::to_string(s.last_column) +
                                                       ":" + s.written + ", read " + std::to_string(s.read_first) +
                                                       "-" + std::to_string(s.read_last);
    EXPECT_EQ(found, c.found) << c.format << " " << c.record;
  }
}

// A name is kept as its first 8 bytes, never cut inside a UTF-8 letter: the bytes of a letter that
// would not fit whole are dropped; bytes that form no such letter (Latin-1) are cut as they stand.
TEST(PedigreeLineValues, AKeptNameHoldsWholeLetters) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Søren_Ås", "Søren_"},              // Å (2 bytes) would start at byte 8
      {"Jørgensen", "Jørgens"},             // the cut falls between letters
      {"abcdefg\u20ACx", "abcdefg"},        // a 3-byte letter starting at byte 8
      {"abcdef\u20ACx", "abcdef"},          // ... at byte 7
      {"abcde\u20ACx", "abcde\u20AC"},      // ending at byte 8: kept
      {"abcdefg\xF0\x9F\x98", "abcdefg"},   // a 4-byte letter
      {"abcdefg\xe5\xe5", "abcdefg\xe5"},   // Latin-1: no UTF-8 letter to keep whole
      {"abcdefgh\x80", "abcdefgh"},         // a stray continuation byte after the cut
  };
  for (const auto& [text, kept] : cases)
    EXPECT_EQ(kept_name(FixedText<10>(text)).str(), kept) << text;
}
