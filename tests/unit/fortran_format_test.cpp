#include "host/core/fortran_format.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "host/core/field_text.h"
#include "host/core/fixed_text.h"
#include "host/core/units.h"

using namespace parlix;
using fmt::Item;
using fmt::Target;

namespace {

// The golden tables: tests/peers/make_fortran_format_golden.py describes their encoding.
std::vector<std::vector<std::string>> load_table(const std::string& name) {
  std::ifstream in(std::string(PARLIX_TEST_DATA) + "/fortran_format/" + name);
  EXPECT_TRUE(in) << name;
  std::vector<std::vector<std::string>> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> cols;
    std::stringstream ss(line);
    std::string col;
    while (std::getline(ss, col, '\t')) cols.push_back(col);
    if (!line.empty() && line.back() == '\t') cols.emplace_back();
    rows.push_back(cols);
  }
  return rows;
}

// A list column: elements each followed by '|', with '\' escaping '\' and '|'.
std::vector<std::string> split_list(const std::string& col) {
  std::vector<std::string> out;
  std::string cur;
  for (std::size_t i = 0; i < col.size(); ++i) {
    if (col[i] == '\\' && i + 1 < col.size()) {
      cur.push_back(col[++i]);
    } else if (col[i] == '|') {
      out.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(col[i]);
    }
  }
  return out;
}

std::vector<std::string> split_records(const std::string& joined) {
  std::vector<std::string> out;
  std::stringstream ss(joined);
  std::string rec;
  while (std::getline(ss, rec, '\n')) out.push_back(rec);
  if (joined.empty() || joined.back() == '\n') out.emplace_back();
  return out;
}

std::string temp_file(const std::string& name) { return ::testing::TempDir() + name; }

constexpr int kUnit = 77;

}  // namespace

TEST(FortranFormatOutput, MatchesGfortranRecords) {
  const auto rows = load_table("output_cases.tsv");
  ASSERT_GT(rows.size(), 40u);
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 4u);
    const std::string& id = row[0];
    const std::string& format = row[1];
    const auto raw_items = split_list(row[2]);
    std::vector<std::string> texts;
    texts.reserve(raw_items.size());
    std::vector<Item> items;
    for (const auto& it : raw_items) {
      const std::string value = it.substr(2);
      if (it[0] == 'i') {
        items.emplace_back(static_cast<int64_t>(std::stoll(value)));
      } else if (it[0] == 'r') {
        items.emplace_back(std::strtod(value.c_str(), nullptr));
      } else {
        texts.push_back(value);
        items.emplace_back(std::string_view(texts.back()));
      }
    }
    const auto expected = split_list(row[3]);
    if (format == "*") {
      ASSERT_EQ(expected.size(), 1u);
      EXPECT_EQ(fmt::list_directed_line(items), expected[0]) << id;
      continue;
    }
    std::string out;
    EXPECT_EQ(fmt::format_records(format, items, out), 0) << id << " " << format;
    EXPECT_EQ(split_records(out), expected) << id << " " << format;
  }
}

TEST(FortranFormatInput, MatchesGfortranReads) {
  const auto rows = load_table("input_cases.tsv");
  ASSERT_GT(rows.size(), 15u);
  const std::string path = temp_file("fortran_format_input.txt");
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 6u);
    const std::string& id = row[0];
    const std::string& format = row[1];
    const auto records = split_list(row[2]);
    const auto kinds = split_list(row[3]);
    const std::string& status = row[4];
    const auto values = split_list(row[5]);

    ASSERT_EQ(io::open(kUnit, path, io::Status::Replace), 0);
    for (const auto& rec : records) io::write_record(kUnit, rec);
    io::rewind(kUnit);

    // Every target starts as gfortran's did: texts blank, numbers -1.
    std::vector<std::string> texts(kinds.size());
    std::vector<int32_t> ints(kinds.size(), -1);
    std::vector<double> reals(kinds.size(), -1.0);
    std::vector<Target> targets;
    for (std::size_t k = 0; k < kinds.size(); ++k) {
      if (kinds[k][0] == 'a') {
        texts[k].assign(std::stoul(kinds[k].substr(1)), ' ');
        targets.push_back(fmt::text_target(texts[k].data(), texts[k].size()));
      } else if (kinds[k][0] == 'r') {
        targets.push_back(fmt::real_target(&reals[k]));
      } else {
        ints[k] = kinds[k][0] == 'l' ? 0 : -1;
        targets.push_back(fmt::int_target(&ints[k]));
      }
    }
    const int rc = fmt::read(kUnit, format, targets);
    io::close(kUnit);
    const std::string got_status = rc == 0 ? "0" : rc > 0 ? "+" : "-";
    EXPECT_EQ(got_status, status) << id << " " << format;
    if (status != "0") continue;

    ASSERT_EQ(values.size(), kinds.size()) << id;
    for (std::size_t k = 0; k < kinds.size(); ++k) {
      if (kinds[k][0] == 'a') {
        EXPECT_EQ(texts[k], values[k]) << id << " field " << k + 1;
      } else if (kinds[k][0] == 'r') {
        EXPECT_EQ(reals[k], std::strtod(values[k].c_str(), nullptr)) << id << " field " << k + 1;
      } else {
        EXPECT_EQ(ints[k], std::stoi(values[k])) << id << " field " << k + 1;
      }
    }
    // A single record reads the same without a unit.
    if (records.size() == 1) {
      std::vector<std::string> again(kinds.size());
      std::vector<Target> t2 = targets;
      for (std::size_t k = 0; k < kinds.size(); ++k) {
        if (kinds[k][0] == 'a') {
          again[k].assign(texts[k].size(), '?');
          t2[k] = fmt::text_target(again[k].data(), again[k].size());
        }
      }
      EXPECT_EQ(fmt::read(records[0], format, t2), 0) << id;
      for (std::size_t k = 0; k < kinds.size(); ++k) {
        if (kinds[k][0] == 'a') {
          EXPECT_EQ(again[k], texts[k]) << id << " field " << k + 1;
        }
      }
    }
  }
}

TEST(FortranFormat, BadFormatsGiveAStatus) {
  for (const char* bad : {"", "A", "(A", "(A))", "(A) X", "(Q5)", "(I)", "(F5)", "(F5.)", "(E10)", "(G9)",
                          "(3'x')", "(T)", "(TL0)", "(0A)", "(A0)", "(L0)", "(2:)", "(A,", "('abc)", "(F2000.3)",
                          "(I99999999999)", "(A,())", "(10000(10000(1X)))", "((((((((((((((((((((((((((((((((((A))))))))))))))))))))))))))))))))))"}) {
    std::string out;
    EXPECT_EQ(fmt::format_records(bad, std::initializer_list<Item>{int64_t{1}}, out), fmt::kBadFormat) << bad;
    int32_t v = 0;
    Target t[] = {fmt::int_target(&v)};
    EXPECT_EQ(fmt::read("1", bad, t), fmt::kBadFormat) << bad;
  }
  // A format without data descriptors cannot take items.
  std::string out;
  EXPECT_EQ(fmt::format_records("('x')", std::initializer_list<Item>{int64_t{1}}, out), fmt::kNoDescriptor);
  EXPECT_EQ(out, "x");
  // Gw.0 writes integers and texts, but no real; Ew.0 serves input only.
  EXPECT_EQ(fmt::format_records("(3G4.0)", std::initializer_list<Item>{int64_t{7}, std::string_view("ab"), 2.5}, out),
            fmt::kBadFormat);
  EXPECT_EQ(out, "   7  ab****");
  EXPECT_EQ(fmt::format_records("(E5.0)", std::initializer_list<Item>{2.5}, out), fmt::kBadFormat);
  EXPECT_EQ(out, "*****");
}

TEST(FortranFormat, ItemsOfAnotherTypeThanTheDescriptor) {
  // Integers under F and E are written as reals; reals under I as the nearest integer.
  EXPECT_EQ(fmt::format("(F6.2,E10.3)", {int64_t{3}, int64_t{-12345}}), "  3.00-0.123E+05");
  EXPECT_EQ(fmt::format("(4I4)", {2.5, -2.5, 0.49, 1e300}), "   3  -3   0****");
  EXPECT_EQ(fmt::format("(I3.2)", {std::nan("")}), "***");
  // Texts under numbers and numbers under A are faults.
  std::string out;
  EXPECT_EQ(fmt::format_records("(I4,A3,A)", std::initializer_list<Item>{std::string_view("x"), 1.5, int64_t{2}}, out),
            fmt::kItemMismatch);
  EXPECT_EQ(out, "*******");
}

TEST(FortranFormat, WriteInternalFillsOneRecord) {
  FixedText<12> t;
  EXPECT_EQ(fmt::write_internal("(G12.5)", {0.01234}, t), 0);
  EXPECT_EQ(t.view(), " 0.12340E-01");
  FixedText<8> s = "XXXXXXXX";
  EXPECT_EQ(fmt::write_internal("(I3)", {int64_t{42}}, s), 0);
  EXPECT_EQ(s.view(), " 42     ");
  EXPECT_EQ(fmt::write_internal("(I10)", {int64_t{42}}, s), fmt::kNoRoom);
  EXPECT_EQ(fmt::write_internal("(I2/I2)", {int64_t{1}, int64_t{2}}, s), fmt::kNoRoom);
  EXPECT_EQ(s.view(), " 1      ");
}

TEST(FortranFormat, WriteSendsEachRecordToTheUnit) {
  const std::string path = temp_file("fortran_format_write.txt");
  ASSERT_EQ(io::open(kUnit, path, io::Status::Replace), 0);
  EXPECT_EQ(fmt::write(kUnit, "(/(A))", {" *** ERROR *** X", " PARLIX TERMINATED!"}), 0);
  EXPECT_EQ(fmt::write_list_directed(kUnit, {"N =", int64_t{3}}), 0);
  io::close(kUnit);
  std::ifstream in(path);
  std::stringstream all;
  all << in.rdbuf();
  EXPECT_EQ(all.str(), "\n *** ERROR *** X\n PARLIX TERMINATED!\n N =           3\n");
}

// No number prints as a negative zero by any way the program writes numbers: records to a unit,
// texts, internal records, list-directed lines and the table cells of field_text. A negative value
// that rounds to 0 at the digits shown, or -0.0, prints as 0, also where the minus sign would have
// left no room for the leading zero; one that shows a digit other than 0 keeps its sign. The texts
// are gfortran's built with -fno-sign-zero.
TEST(FortranFormat, NoNumberPrintsAsANegativeZero) {
  const std::string path = temp_file("fortran_format_zero.txt");
  ASSERT_EQ(io::open(kUnit, path, io::Status::Replace), 0);
  EXPECT_EQ(fmt::write(kUnit, "(F20.8)", {-3e-9}), 0);
  io::close(kUnit);
  std::ifstream in(path);
  std::stringstream unit;
  unit << in.rdbuf();
  EXPECT_EQ(unit.str(), "          0.00000000\n");
  EXPECT_EQ(fmt::format("(F9.6,'|',F4.2,'|',F0.2,'|',F9.6)", {-4e-7, -0.004, -0.001, -5.000001e-7}),
            " 0.000000|0.00|.00|-0.000001");
  FixedText<11> cell;
  EXPECT_EQ(fmt::write_internal("(E11.4)", {-0.0}, cell), 0);
  EXPECT_EQ(cell.view(), " 0.0000E+00");
  const Item zero[] = {-0.0};
  EXPECT_EQ(fmt::list_directed_line(zero), "   0.0000000000000000     ");
  EXPECT_EQ(field_text::fixed_or_exponent_text(-1e-9, 15, 6), "       0.000000");
}

TEST(FortranFormat, InputRulesBeyondTheGoldenTable) {
  int32_t i = -1;
  double x = -1;
  // A real field into an integer takes the nearest integer; an integer field into a real is exact.
  Target t[] = {fmt::int_target(&i), fmt::real_target(&x)};
  EXPECT_EQ(fmt::read("  2.5    7", "(F5.1,I5)", t), 0);
  EXPECT_EQ(i, 3);
  EXPECT_EQ(x, 7.0);
  // A '/' within one record reads blanks after it.
  EXPECT_EQ(fmt::read("  12   34", "(I4/I5)", t), 0);
  EXPECT_EQ(i, 12);
  EXPECT_EQ(x, 0.0);
  // Wrong kinds of target, literals in input formats, and numbers out of range are faults.
  char text[4];
  Target wrong[] = {fmt::text_target(text, 4)};
  EXPECT_EQ(fmt::read("1234", "(I4)", wrong), fmt::kItemMismatch);
  EXPECT_NE(fmt::read("1234", "('ab',A)", wrong), 0);
  // Stricter than gfortran, which reads these as zero or infinity: a field without digits
  // before its exponent, an exponent without digits, and a real beyond the double range.
  Target one[] = {fmt::real_target(&x)};
  for (const char* field : {"-", " . ", "+.", "E5", "D+2", "1.5E", "2-", "1E999"}) {
    x = -1;
    EXPECT_EQ(fmt::read(field, "(F6.0)", one), fmt::kBadField) << field;
    EXPECT_EQ(x, -1.0) << field;
  }
  EXPECT_EQ(fmt::read("1E-999", "(F6.0)", one), 0);
  EXPECT_EQ(x, 0.0);
}

// How many fields one record gives before the format reverts or meets a '/', and where each field
// of a record was read (its record, first column and width): what a reader needs to tell a field
// cut, spilled or taken from the next line.
TEST(FortranFormat, FieldsOfOneRecordAndTheirColumns) {
  struct Case {
    const char* format;
    std::size_t items;
    std::size_t per_record;
  };
  const Case cases[] = {
      {"(A4,A4,A4,A4,A2,A2,A2,A8)", 9, 8}, {"(A4,3(A2,1X),A)", 9, 5},  {"(2(A3,A3))", 4, 4},
      {"(A2,(A3))", 5, 2},                 {"(A2/A3)", 2, 1},          {"(A2,T10,A3,A3)", 3, 3},
      {"(A1,A1,A1)", 2, 2},                {"(I4)", 1, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(fmt::items_per_record(c.format, c.items), c.per_record) << c.format;

  char a[10], b[4], d[4];
  Target t[] = {fmt::text_target(a, 10), fmt::text_target(b, 4), fmt::text_target(d, 4)};
  fmt::FieldColumns where[3];
  EXPECT_EQ(fmt::read("GF          .  X", "(A12,1X,A2/A4)", t, where), 0);
  EXPECT_EQ(std::string(a, 10), "          ");  // the rightmost 10 of the 12 columns
  EXPECT_EQ(where[0].record, 0u);
  EXPECT_EQ(where[0].start, 0u);
  EXPECT_EQ(where[0].width, 12u);
  EXPECT_EQ(where[1].start, 13u);
  EXPECT_EQ(where[1].width, 2u);
  EXPECT_EQ(where[2].record, 1u);
  EXPECT_EQ(std::string(d, 4), "    ");
}

TEST(FortranFormat, NewPedigreeLayoutReadsBack) {
  // Person lines written by the new-file writers read back through the matching input formats,
  // every text of at most 10 characters unchanged up to leading blanks.
  const char* names[] = {"1", "PED#0007", "ABCDEFGHIJ", "A B", "x,y"};
  for (const char* name : names) {
    const std::string line = fmt::format("(I8,',',A10,:,',',I8)", {int64_t{12345678}, std::string_view(name), int64_t{7}});
    FixedText<8> a, c;
    FixedText<10> b;
    Target t[] = {fmt::text_target(a), fmt::text_target(b), fmt::text_target(c)};
    ASSERT_EQ(fmt::read(line, "(A8,1X,A10,1X,A8)", t), 0) << line;
    EXPECT_EQ(a, "12345678");
    EXPECT_EQ(std::string(b.trim()).substr(b.trim().find_first_not_of(' ')), name);
    EXPECT_EQ(c, "       7");

    const std::string vars = fmt::format("(A10,9999(:,',',A16))", {std::string_view(name), std::string_view("VALUE 1"),
                                                                  std::string_view(name)});
    FixedText<10> p;
    FixedText<16> v1, v2;
    Target tv[] = {fmt::text_target(p), fmt::text_target(v1), fmt::text_target(v2)};
    ASSERT_EQ(fmt::read(vars, "(A10,9999(1X,A16))", tv), 0) << vars;
    for (std::string_view got : {p.trim(), v2.trim()}) EXPECT_EQ(got.substr(got.find_first_not_of(' ')), name);
    EXPECT_EQ(v1.trim().substr(v1.trim().find_first_not_of(' ')), "VALUE 1");
  }
  // An 11-character name keeps its leftmost 10 characters.
  FixedText<10> b;
  Target t[] = {fmt::text_target(b)};
  const std::string line = fmt::format("(I8,',',A10)", {int64_t{1}, std::string_view("ABCDEFGHIJK")});
  ASSERT_EQ(fmt::read(line, "(9X,A10)", t), 0);
  EXPECT_EQ(b, "ABCDEFGHIJ");
}

TEST(FortranFormat, ShortestRealTextsInEachForm) {
  using fmt::ShortestForm;
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    const char* general;
    const char* fixed;
    const char* compact;
  };
  const Case cases[] = {
      {0.0, "0", "0.0", "0"},
      // The fixed form is the format engine's, which writes no negative zero.
      {-0.0, "-0", "0.0", "-0"},
      {0.1, "0.1", "0.1", "0.1"},
      {-0.25, "-0.25", "-0.25", "-0.25"},
      {1.0 / 3.0, "0.3333333333333333", "0.3333333333333333", "0.3333333333333333"},
      {0.1 + 0.2, "0.30000000000000004", "0.30000000000000004", "0.30000000000000004"},
      {100.0, "1e+02", "100.0", "100"},
      {1e5, "1e+05", "100000.0", "1E+05"},
      {123456.0, "123456", "123456.0", "123456"},
      {12345.6, "12345.6", "12345.6", "12345.6"},
      {-7.25, "-7.25", "-7.25", "-7.25"},
      {1e20, "1e+20", "100000000000000000000.0", "1E+20"},
      {-1e20, "-1e+20", "-100000000000000000000.0", "-1E+20"},
      // Not a double: the fixed form shows the binary value's digits.
      {1e23, "1e+23", "99999999999999991611392.0", "1E+23"},
      {9007199254740992.0, "9007199254740992", "9007199254740992.0", "9007199254740992"},
      {1e-4, "0.0001", "0.0001", "1E-04"},
      {1e-5, "1e-05", "0.00001", "1E-05"},
      {2e-6, "2e-06", "0.000002", "2E-06"},
      {1.5e-7, "1.5e-07", "0.00000015", "1.5E-07"},
      {1e-17, "1e-17", "0.00000000000000001", "1E-17"},
      // Beyond 17 decimals the fixed form falls back to all 17 digits in exponent form.
      {1e-18, "1e-18", "1.0000000000000001E-18", "1E-18"},
      {0.05000000074505806, "0.05000000074505806", "0.05000000074505806", "0.05000000074505806"},
      {6.28318530717958, "6.28318530717958", "6.28318530717958", "6.28318530717958"},
      {-1e-300, "-1e-300", "-1.0000000000000000-300", "-1E-300"},
      {5e-324, "5e-324", "4.9406564584124654-324", "5E-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308", nullptr, "1.7976931348623157E+308"},
      {inf, "inf", "Infinity", "inf"},
      {-inf, "-inf", "-Infinity", "-inf"},
      {std::nan(""), "nan", "NaN", "nan"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fmt::shortest_real_text(c.value, ShortestForm::General), c.general) << c.value;
    if (c.fixed != nullptr) {
      EXPECT_EQ(fmt::shortest_real_text(c.value, ShortestForm::Fixed), c.fixed) << c.value;
    }
    EXPECT_EQ(fmt::shortest_real_text(c.value, ShortestForm::Compact), c.compact) << c.value;
  }
  // The largest double in fixed form: its 309 integer digits and ".0".
  const std::string max = fmt::shortest_real_text(1.7976931348623157e308, ShortestForm::Fixed);
  EXPECT_EQ(max.size(), 311u);
  EXPECT_EQ(max.substr(0, 17), "17976931348623157");
  EXPECT_EQ(max.substr(309), ".0");
}

TEST(FortranFormat, ShortestRealTextsAgreeWithTheCLibrary) {
  // Data-like values (a few digits scaled by powers of ten) and arbitrary bit patterns: the
  // general form is the first "%.pg" that strtod reads back; the compact form, where it fits the
  // 16 characters of a stored value, has the digits of the shortest round trip of std::to_chars.
  uint64_t state = 0x9E3779B97F4A7C15u;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  for (int k = 0; k < 20000; ++k) {
    double v;
    if (k % 2 == 0) {
      v = static_cast<double>(static_cast<int64_t>(next() % 2000001) - 1000000) *
          std::pow(10.0, static_cast<int>(next() % 41) - 25);
    } else {
      const uint64_t bits = next();
      std::memcpy(&v, &bits, sizeof v);
      if (!std::isfinite(v)) continue;
    }
    char c_text[40];
    for (int p = 1; p <= 17; ++p) {
      std::snprintf(c_text, sizeof c_text, "%.*g", p, v);
      if (std::strtod(c_text, nullptr) == v) break;
    }
    EXPECT_EQ(fmt::shortest_real_text(v, fmt::ShortestForm::General), c_text);

    char shortest[40];
    std::string expected(shortest, std::to_chars(shortest, shortest + sizeof shortest, v).ptr);
    for (char& ch : expected)
      if (ch == 'e') ch = 'E';
    if (expected.size() <= 16) {
      EXPECT_EQ(fmt::shortest_real_text(v, fmt::ShortestForm::Compact), expected);
    }

    const std::string fixed = fmt::shortest_real_text(v, fmt::ShortestForm::Fixed);
    if (fixed.find('E') == std::string::npos && fixed.find_first_of("+-", 1) == std::string::npos) {
      EXPECT_EQ(std::strtod(fixed.c_str(), nullptr), v) << fixed;
      EXPECT_NE(fixed.find('.'), std::string::npos);
    }
  }
}
