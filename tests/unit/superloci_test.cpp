// The superlocus option on hand-built studies: the records of the new definition file from
// hand-built superloci and collected texts (naming, allele names and frequency products in both
// modes, the genotypes a phenotype text stands for, the summary list), the option's errors and
// windows, and the SUPERLOCUS lines resolved by the host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/entry_run.h"
#include "../support/run_files.h"
#include "../support/study_builder.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/core/units.h"
#include "host/input_data/superlocus_records.h"
#include "options/superloci/marker_merge_option.h"
#include "options/superloci/superlocus_writer.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::testing_support;
namespace mmo = parlix::marker_merge_option;

namespace {

// The new definition and pedigree files (units 61 and 63) on temporary files.
class NewFiles {
 public:
  explicit NewFiles(const std::string& stem)
      : def_(::testing::TempDir() + stem + "_" + std::to_string(::getpid()) + ".def"),
        ped_(::testing::TempDir() + stem + "_" + std::to_string(::getpid()) + ".ped") {
    io::open(new_def_unit, def_, io::Status::Replace);
    io::open(new_ped_unit, ped_, io::Status::Replace);
  }
  ~NewFiles() {
    io::close(new_def_unit, true);
    io::close(new_ped_unit, true);
    std::remove(def_.c_str());
    std::remove(ped_.c_str());
  }
  std::string definition() const { return read(new_def_unit, def_); }
  std::string pedigree() const { return read(new_ped_unit, ped_); }

 private:
  static std::string read(int unit, const std::string& path) {
    if (io::is_open(unit)) io::flush(unit);
    return slurp(path);
  }
  std::string def_;
  std::string ped_;
};

// Loci with the given numbers of alleles, chromosome types and frequencies (one population).
std::vector<Column> loci(const std::vector<std::vector<double>>& frequencies, const std::string& types = "") {
  std::vector<Column> out;
  for (std::size_t i = 0; i < frequencies.size(); ++i) {
    Column c;
    c.name = "LOCUS" + std::to_string(i + 1);
    c.chromosome_type = types.empty() ? "A" : std::string(1, types[i]);
    for (std::size_t a = 1; a <= frequencies[i].size(); ++a) c.alleles.push_back(std::to_string(a));
    c.frequencies = frequencies[i];
    out.push_back(c);
  }
  return out;
}

void add_superlocus(const std::vector<int32_t>& components, const std::string& name = "") {
  const int32_t q = ++cfg.superloci;
  sd.superlocus.resize_keep(q);
  superlocus_record_type& s = sd.superlocus(q);
  s.name = name;
  s.short_name = name;
  s.components = static_cast<int32_t>(components.size());
  s.component_locus.allocate(s.components);
  for (int32_t r = 1; r <= s.components; ++r) s.component_locus(r) = components[static_cast<std::size_t>(r - 1)];
}

// Collected texts per superlocus, in the order met.
mmo::CollectedTexts collected(const std::vector<std::vector<std::string>>& texts) {
  mmo::CollectedTexts c;
  std::size_t rows = 1;
  for (const auto& t : texts) rows = std::max(rows, t.size());
  c.text.allocate(static_cast<int64_t>(rows), static_cast<int64_t>(texts.size()));
  c.count.allocate(static_cast<int64_t>(texts.size()));
  for (std::size_t q = 0; q < texts.size(); ++q)
    for (const std::string& t : texts[q]) c.text(++c.count(static_cast<int64_t>(q + 1)), static_cast<int64_t>(q + 1)) = t;
  return c;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) out.push_back(text.substr(at, end - at));
  return out;
}

void fresh_study(const std::vector<Column>& columns) {
  fresh_configuration();
  build_study({.loci = columns});
  cfg.superloci = 0;
  sd.superlocus.allocate(0);
}

}  // namespace

// Two components of 2 and 3 alleles in comma-separated mode: the name from the first component
// (locus 7), allele names with the first component fastest, frequency products as texts, a
// diploid text with both components heterozygous standing for four genotypes.
TEST(SuperlocusWriter, CommaSeparatedRecordsOfTwoComponents) {
  std::vector<std::vector<double>> f(7, {0.5, 0.5});
  f.push_back({0.2, 0.3, 0.5});
  fresh_study(loci(f));
  cfg.equilibrium_frequencies = 1;
  add_superlocus({7, 8});
  RunFiles out("superloci_csv");
  NewFiles files("superloci_csv");
  mmo::CollectedTexts texts = collected({{"1212", "1212", "12??"}});
  mmo::write_superloci_to_new_def_file(texts);
  EXPECT_EQ(sd.superlocus(1).name, "SL007");
  EXPECT_EQ(sd.superlocus(1).short_name, "SL007");
  EXPECT_EQ(out.summary(), "\nSUPERLOCUS:  COMPONENT LOCI\n \n SL007    :  LOCUS7           LOCUS8          \n");
  const std::vector<std::string> def = lines(files.definition());
  const std::vector<std::string> expected = {
      "SL007           ,        ,   6,   2",
      "1+1     , 0.1000000      ", "2+1     , 0.1000000      ", "1+2     , 0.1500000      ",
      "2+2     , 0.1500000      ", "1+3     , 0.2500000      ", "2+3     , 0.2500000      ",
      "1212      ,     4", "1+1|2+2", "2+1|1+2", "1+2|2+1", "2+2|1+1",
      "12??      ,    18"};
  ASSERT_GE(def.size(), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(def[k], expected[k]) << "line " << k + 1;
  // 12?? : component 2 unknown (three alleles), first allele slowest.
  EXPECT_EQ(def[13], "1+1|2+1");
  EXPECT_EQ(def[14], "2+1|1+1");
  EXPECT_EQ(def[15], "1+1|2+2");
  EXPECT_EQ(def.size(), 13u + 18u);
}

// Column mode: frequencies as reals, the short name, a given name kept; a text missing at a
// two-allele first component and homozygous at the second; a superlocus without texts.
TEST(SuperlocusWriter, ColumnRecordsAndUnknownComponents) {
  fresh_study(loci({{0.5, 0.5}, {0.25, 0.75}}));
  cfg.list_directed_read(1) = 0;
  cfg.equilibrium_frequencies = 1;
  add_superlocus({1, 2}, "GIVEN_NAME_LONG");
  add_superlocus({2, 1});
  RunFiles out("superloci_column");
  NewFiles files("superloci_column");
  mmo::CollectedTexts texts = collected({{"??11"}, {}});
  mmo::write_superloci_to_new_def_file(texts);
  EXPECT_EQ(sd.superlocus(1).name, "GIVEN_NAME_LONG");
  EXPECT_EQ(files.definition(),
            "GIVEN_NA             4    1\n"
            "1+1       0.1250000\n2+1       0.1250000\n1+2       0.3750000\n2+2       0.3750000\n"
            "??11            4\n1+1|1+1\n1+1|2+1\n2+1|1+1\n2+1|2+1\n"
            "SL002                4    0\n"
            "1+1       0.1250000\n2+1       0.3750000\n1+2       0.1250000\n2+2       0.3750000\n");
}

// Frequency texts by magnitude: 5e-6 in E10.3, exactly 0 in F10.7; without
// EQUILIBRIUM_FREQUENCIES the allele names alone.
TEST(SuperlocusWriter, FrequencyTextsByMagnitude) {
  fresh_study(loci({{0.001, 0.999}, {0.005, 0.0, 0.995}}));
  cfg.equilibrium_frequencies = 1;
  add_superlocus({1, 2});
  {
    RunFiles out("superloci_magnitude");
    NewFiles files("superloci_magnitude");
    mmo::CollectedTexts texts = collected({{}});
    mmo::write_superloci_to_new_def_file(texts);
    const std::vector<std::string> def = lines(files.definition());
    EXPECT_EQ(def[1], "1+1     , 0.500E-05      ");
    EXPECT_EQ(def[3], "1+2     , 0.0000000      ");
  }
  cfg.equilibrium_frequencies = 0;
  RunFiles out("superloci_names");
  NewFiles files("superloci_names");
  mmo::CollectedTexts texts = collected({{}});
  mmo::write_superloci_to_new_def_file(texts);
  EXPECT_EQ(lines(files.definition())[1], "1+1     ");
}

// A hemizygous text with "?" at a three-allele component stands for three genotypes; five
// components give digit-only names and a summary entry on two lines; locus 1234 names SL001234.
TEST(SuperlocusWriter, HemizygousTextsCompactNamesAndWideNumbers) {
  std::vector<std::vector<double>> f(1234, {0.5, 0.5});
  f[1] = {0.2, 0.3, 0.5};
  fresh_study(loci(f, "X" + std::string(1233, 'X')));
  add_superlocus({1, 2});
  add_superlocus({3, 4, 5, 6, 7});
  add_superlocus({1234, 1});
  RunFiles out("superloci_hemizygous");
  NewFiles files("superloci_hemizygous");
  mmo::CollectedTexts texts = collected({{"1?"}, {"11?21", "1122??1212"}, {}});
  mmo::write_superloci_to_new_def_file(texts);
  const std::string def = files.definition();
  EXPECT_NE(def.find("1?        ,     3\n1+1|1+1\n1+2|1+2\n1+3|1+3\n"), std::string::npos) << def;
  EXPECT_NE(def.find("\n11111   \n21111   \n12111   \n"), std::string::npos) << "compact allele names";
  EXPECT_NE(def.find("11?21     ,     2\n11121|11121\n11221|11221\n"), std::string::npos) << def;
  EXPECT_NE(def.find("1122??1212,    16\n12111|12122\n12111|12222\n12211|12122\n12211|12222\n12121|12112\n"),
            std::string::npos)
      << def;
  EXPECT_EQ(sd.superlocus(3).name, "SL001234");
  EXPECT_NE(out.summary().find(" SL003    :  LOCUS3           LOCUS4           LOCUS5           LOCUS6          \n"
                               "             LOCUS7          \n"),
            std::string::npos)
      << out.summary();
}

namespace {

// A study of the given loci (every one a model locus) and persons, for option 18 writing its
// files list-directed.
void option_study(const std::vector<Column>& columns, const std::vector<Person>& persons,
                  const std::vector<Column>& factors = {}) {
  fresh_configuration();
  build_study({.loci = columns, .factors = factors, .persons = persons, .stage = Stage::Stored});
  cfg.option = 18;
  cfg.list_directed_read(3) = 1;
  cfg.read_pedigree_records = 0;
  cfg.model_loci = cfg.loci;
  cfg.model_locus.allocate(cfg.loci);
  for (int32_t i = 1; i <= cfg.loci; ++i) cfg.model_locus(i) = i;
  cfg.superloci = 0;
}

std::vector<Column> typed_loci(const std::string& types, int32_t alleles = 2) {
  std::vector<Column> out;
  for (std::size_t i = 0; i < types.size(); ++i) {
    Column c{.name = "L" + std::to_string(i + 1), .chromosome_type = std::string(1, types[i])};
    for (int32_t a = 1; a <= alleles; ++a) c.alleles.push_back(std::to_string(a));
    out.push_back(c);
  }
  return out;
}

}  // namespace

// The window errors: the message, nothing else written, the files open and no flag set.
TEST(SuperlocusOption, WindowErrors) {
  struct Case {
    int32_t width;
    std::string types;
    std::string message;
  };
  const Case cases[] = {
      {1, "AA", " *** ERROR *** FOR A SLIDING WINDOW OF SUPERLOCI,\n THE KEYWORD NUMBER_OF_MARKERS_INCLUDED MUST BE > 1.\n"},
      {6, "AAAAAA", " *** ERROR *** THE NUMBER OF LOCI TO BE COMBINED CANNOT EXCEED   5.\n"},
      {3, "AA", " *** ERROR *** NO VALID SUPERLOCI ARE POSSIBLE.\n"},
      {2, "AXAX", " *** ERROR *** NO VALID SUPERLOCI ARE POSSIBLE.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    option_study(typed_loci(c.types), {{"P", "A"}});
    cfg.markers_included = c.width;
    RunFiles out("superloci_window_errors");
    NewFiles files("superloci_window_errors");
    testing_support::run_entry(mmo::define_superloci);
    EXPECT_NE(out.output().find("\n" + c.message), std::string::npos) << out.output();
    EXPECT_EQ(sd.run_status.finished_program, 0);
    EXPECT_EQ(sd.run_status.stop_program, 0);
    EXPECT_TRUE(io::is_open(new_def_unit));
    EXPECT_EQ(files.definition(), "");
    EXPECT_EQ(files.pedigree(), "");
  }
  // On the terminal the count takes three columns.
  option_study(typed_loci("AAAAAA"), {{"P", "A"}});
  cfg.markers_included = 6;
  cfg.verbose = 1;
  RunFiles out("superloci_terminal");
  NewFiles files("superloci_terminal");
  ::testing::internal::CaptureStdout();
  testing_support::run_entry(mmo::define_superloci);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "\n *** ERROR *** THE NUMBER OF LOCI TO BE COMBINED CANNOT EXCEED  5.\n");
}

// Windows of two over loci of types A, Z, X, X: (1,2) and (3,4) kept, (2,3) dropped silently; the
// superloci given at entry are used as they are, whatever markers_included says.
TEST(SuperlocusOption, WindowsKeepOneKindOfLocus) {
  option_study(typed_loci("AZXX"), {{"P", "A", "0", "0", "F", "", {"1/2", "2/2", "1/1", "1/2"}}});
  cfg.markers_included = 2;
  RunFiles out("superloci_windows");
  NewFiles files("superloci_windows");
  testing_support::run_entry(mmo::define_superloci);
  ASSERT_EQ(sd.run_status.finished_program, 1) << out.output();
  // Two superloci written, named after their first loci 1 and 3.
  const std::string summary = out.summary();
  EXPECT_NE(summary.find(" SL001    :"), std::string::npos) << summary;
  EXPECT_NE(summary.find(" SL003    :"), std::string::npos) << summary;
  EXPECT_EQ(summary.find(" SL002"), std::string::npos) << summary;
  EXPECT_EQ(sd.superlocus(1).component_locus(1), 1);
  EXPECT_EQ(sd.superlocus(2).component_locus(1), 3);
  EXPECT_EQ(sd.superlocus(2).component_locus(2), 4);
  EXPECT_FALSE(io::is_open(new_def_unit));

  option_study(typed_loci("AAA"), {{"P", "A", "0", "0", "F", "", {"1/2", "2/2", "1/1"}}});
  cfg.markers_included = 9;
  add_superlocus({3, 1}, "MINE");
  RunFiles again("superloci_given");
  NewFiles given("superloci_given");
  testing_support::run_entry(mmo::define_superloci);
  ASSERT_EQ(sd.run_status.finished_program, 1) << again.output();
  EXPECT_EQ(cfg.superloci, 1);
  EXPECT_NE(given.pedigree().find("1112"), std::string::npos) << "L3 then L1";
}

// Phenotype texts per component: diploid digits, "??" for a blank, hemizygous single digits for an
// X-linked male, "?" for his blank; a text of "?" only is a blank column and is not collected; the
// factor columns move right by the number of superloci.
TEST(SuperlocusOption, PhenotypeTextsAndColumns) {
  option_study(typed_loci("AAXX"),
               {{"P", "DAD", "0", "0", "M", "", {"", "1/2", "2/2", "", "YES"}},
                {"P", "MOM", "0", "0", "F", "", {"2/1", "", "1/2", "1/1", "NO"}},
                {"P", "KID", "DAD", "MOM", "M", "", {"", "", "", "", ""}}},
               {{.name = "SMOKE", .alleles = {"NO", "YES"}}});
  cfg.markers_included = 2;
  RunFiles out("superloci_texts");
  NewFiles files("superloci_texts");
  testing_support::run_entry(mmo::define_superloci);
  ASSERT_EQ(sd.run_status.finished_program, 1) << out.output();
  const std::vector<std::string> ped = lines(files.pedigree());
  ASSERT_EQ(ped.size(), 3u);
  const auto cell = [](const std::string& line, int k) {
    std::size_t at = 0;
    for (int i = 0; i < k; ++i) at = line.find(',', at) + 1;
    std::string c = line.substr(at, line.find(',', at) - at);
    c.erase(0, c.find_first_not_of(' '));
    c.erase(c.find_last_not_of(' ') + 1);
    return c;
  };
  // Columns: pedigree, person, father, mother, sex, twin, L1..L4, SL1, SL2, SMOKE.
  EXPECT_EQ(cell(ped[0], 10), "??12");
  EXPECT_EQ(cell(ped[0], 11), "2?");
  EXPECT_EQ(cell(ped[0], 12), "YES");
  EXPECT_EQ(cell(ped[1], 10), "12??");
  EXPECT_EQ(cell(ped[1], 11), "1211");
  EXPECT_EQ(cell(ped[2], 10), "");
  EXPECT_EQ(cell(ped[2], 11), "");
  EXPECT_NE(files.definition().find("??12      ,     8\n"), std::string::npos) << files.definition();
}

// Forbidden phenotypes stop the option at the person, naming the locus, person and pedigree; a
// declared phenotype for the two orders of one heterozygote is accepted. A component of 10 alleles
// stops the option at the first person, even one without a phenotype there.
TEST(SuperlocusOption, ForbiddenPhenotypesAndTooManyAlleles) {
  struct Case {
    const char* what;
    std::string text;
    bool forbidden;
  };
  const Case cases[] = {{"ordered genotype", "1|2", true},
                        {"one ordered heterozygote", "HET12", true},
                        {"three genotypes", "ANY", true},
                        {"both orders of a heterozygote", "BOTH", false},
                        {"one homozygote", "HOM", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    option_study(typed_loci("AA"), {{"P", "A", "0", "0", "F", "", {"1/1", "1/1"}},
                                    {"P", "B", "0", "0", "F", "", {c.text, "1/1"}}});
    declare_phenotype(1, "HET12", {{1, 2}});
    declare_phenotype(1, "ANY", {{1, 1}, {1, 2}, {2, 1}});
    declare_phenotype(1, "BOTH", {{1, 2}, {2, 1}});
    declare_phenotype(1, "HOM", {{2, 2}});
    cfg.markers_included = 2;
    RunFiles out("superloci_forbidden");
    NewFiles files("superloci_forbidden");
    testing_support::run_entry(mmo::define_superloci);
    EXPECT_EQ(sd.run_status.finished_program, c.forbidden ? 0 : 1);
    const std::string message = "\n *** ERROR *** FORBIDDEN PHENOTYPE AT LOCUS-TO-COMBINE L1\n FOR PERSON NAMED B\n"
                                " OF PEDIGREE NAMED P       \n";
    EXPECT_EQ(out.output().find(message) != std::string::npos, c.forbidden) << out.output();
    if (c.forbidden) {
      EXPECT_EQ(lines(files.pedigree()).size(), 1u) << "the first person's record stays";
    }
  }
  std::vector<Column> ten = typed_loci("AA");
  ten[1] = typed_loci("A", 10)[0];
  ten[1].name = "L2";
  option_study(ten, {{"P", "A", "0", "0", "F", "", {"1/1", ""}}});
  cfg.markers_included = 2;
  RunFiles out("superloci_ten");
  NewFiles files("superloci_ten");
  testing_support::run_entry(mmo::define_superloci);
  EXPECT_EQ(sd.run_status.finished_program, 0);
  EXPECT_NE(out.output().find("\n *** ERROR *** TOO MANY ALLELES AT LOCUS-TO-COMBINE L2\n"), std::string::npos);
  EXPECT_EQ(files.pedigree(), "");
}

// SUPERLOCUS lines: names resolved to loci in order; unknown names, more than five loci and a mix
// of X-linked and autosomal loci refused, each named.
TEST(SuperlocusRecords, ResolvedOrRefused) {
  option_study(typed_loci("AAAAAAX"), {});
  cfg.superlocus_requests = {{"PAIR", {"L2", "L1"}}, {"TRIPLE", {"L1", "L2", "L3"}}};
  RunFiles out("superloci_records");
  int32_t error = 0;
  input_data::build_superlocus_records(error);
  ASSERT_EQ(error, 0) << out.output();
  ASSERT_EQ(cfg.superloci, 2);
  EXPECT_EQ(sd.superlocus(1).name, "PAIR");
  EXPECT_EQ(sd.superlocus(1).component_locus(1), 2);
  EXPECT_EQ(sd.superlocus(2).components, 3);

  struct Case {
    SuperlocusRequest request;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"BAD", {"L1", "NOPE"}}, " *** ERROR *** THE LOCUS NAMED NOPE\n IS NOT DEFINED IN THE DEFINITION FILE.\n"},
      {{"WIDE", {"L1", "L2", "L3", "L4", "L5", "L6"}},
       " *** ERROR *** SUPERLOCUS WIDE COMBINES 6 LOCI;\n A SUPERLOCUS CAN COMBINE AT MOST 5 LOCI.\n"},
      {{"MIXED", {"L1", "L7"}}, " *** ERROR *** SUPERLOCUS MIXED COMBINES X-LINKED AND AUTOSOMAL LOCI.\n"},
  };
  for (const Case& c : cases) {
    option_study(typed_loci("AAAAAAX"), {});
    cfg.superlocus_requests = {c.request};
    RunFiles refused("superloci_refused");
    input_data::build_superlocus_records(error);
    EXPECT_EQ(error, 1);
    EXPECT_EQ(cfg.superloci, 0);
    EXPECT_NE(refused.output().find(c.message), std::string::npos) << refused.output();
  }
}
