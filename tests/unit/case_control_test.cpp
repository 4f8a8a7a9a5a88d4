// The case-control option on hand-built studies: its checks and their messages, the codes of the
// three data modes, the window statistics (exact stratified p-values from
// tests/peers/case_control_strata_reference.py, the draws per replicate, the label extremes, ties)
// and the readable texts of the window report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "../support/entry_run.h"
#include "../support/run_files.h"
#include "../support/study_builder.h"
#include "../support/thread_counts.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "input/genotype_decoding.h"
#include "input/pedigree/pedigree_completion.h"
#include "input/pedigree/phenotype_summary.h"
#include "options/contingency/case_control_entries.h"
#include "options/contingency/contingency_option.h"
#include "options/contingency/window_permutation.h"
#include "options/contingency/window_report.h"
#include "probability/rng_draws.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using namespace parlix::testing_support;
namespace cc = parlix::contingency_option;
using analysis_support::DataMode;

namespace {

// The study as the pedigree reader stores it, every column summarised; finish() then decodes the
// texts into genotypes, makes the factor AFF (labels 1 and 2) the affection column, every locus a
// model locus and the factor GRP, when given, the group factor.
void prepare(const std::vector<Column>& loci, const std::vector<Person>& persons, bool groups = false,
             const std::vector<Pedigree>& pedigrees = {}, const std::vector<std::string>& labels = {"1", "2"}) {
  fresh_configuration();
  std::vector<Column> factors{{.name = "AFF", .alleles = labels}};
  if (groups) factors.push_back({.name = "GRP", .alleles = {"A", "B", "C"}});
  build_study({.loci = loci, .factors = factors, .persons = persons, .pedigrees = pedigrees});
  for (int32_t j = 1; j <= cfg.phenotypes; ++j) data_readers::summarise_phenotype_column(j);
  cfg.affected_number = cfg.loci + 1;
  if (groups) cfg.group_factor_number = cfg.loci + 2;
}

void finish() {
  data_readers::set_genotype();
  data_readers::set_groups();
  std::vector<int32_t> model;
  for (int32_t j = 1; j <= cfg.loci; ++j) model.push_back(j);
  set_model_loci(model);
  cfg.samples = 50;
}

void build(const std::vector<Column>& loci, const std::vector<Person>& persons, bool groups = false,
           const std::vector<Pedigree>& pedigrees = {}, const std::vector<std::string>& labels = {"1", "2"}) {
  prepare(loci, persons, groups, pedigrees, labels);
  finish();
}

// Unrelated persons with the given texts (loci, then AFF, then GRP) and sexes.
std::vector<Person> persons(const std::vector<std::vector<std::string>>& texts, const std::string& sexes = "") {
  std::vector<Person> out = unrelated(sexes.empty() ? std::string(texts.size(), 'F') : sexes);
  for (std::size_t i = 0; i < texts.size(); ++i) out[i].phenotypes = texts[i];
  return out;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) out.push_back(text.substr(at, end - at));
  if (at < text.size()) out.push_back(text.substr(at));
  return out;
}

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

const std::vector<std::vector<std::string>> four_persons = {{"1/1", "1"}, {"1/2", "1"}, {"2/2", "2"}, {"1/2", "2"}};

}  // namespace

// Each check writes its lines to the output file and returns without setting finished_program;
// the first five write nothing to the summary file, the label checks come after the mode line.
TEST(CaseControlChecks, EachCheckWritesItsMessageAndStops) {
  struct Case {
    std::string name;
    void (*setup)();
    std::vector<std::string> message;
    std::string summary;
  };
  const std::string genotypes = "\n              DATA TREATED AS GENOTYPES\n";
  const std::vector<Case> cases = {
      {"everyone affected", [] { cfg.all_affected = 1; },
       {" *** ERROR *** FOR CASES AND CONTROLS, EVERYONE MAY NOT BE DECLARED TO BE A CASE."}, ""},
      {"no affection column", [] { cfg.affected_number = 0; },
       {" *** ERROR *** FOR CASES AND CONTROLS, AFFECTION STATUS MUST BE DEFINED."}, ""},
      {"three labels",
       [] {
         build({marker("L1", 2)}, persons(four_persons), false, {}, {"1", "2", "3"});
         sd.locus(cfg.affected_number).name = "AFFECTION_STATUS";
       },
       {" *** ERROR *** THERE MUST BE EXACTLY TWO LABELS AT", " THE AFFECTED LOCUS OR FACTOR AFFECTION_STATUS",
        " ONE INDICATING THE CASES AND ONE THE CONTROLS."},
       ""},
      {"two persons in a pedigree",
       [] {
         std::vector<Person> p = persons(four_persons);
         p[1].pedigree = p[0].pedigree;
         build({marker("L1", 2)}, p);
       },
       {" *** ERROR *** UNLESS YOU DEFINE PERMUTATION GROUPS,", " THERE CAN BE ONLY ONE PERSON PER PEDIGREE."}, ""},
      {"no samples", [] { cfg.samples = 0; }, {" *** ERROR *** FOR CASES AND CONTROLS, SAMPLES MUST BE AT LEAST 1."},
       ""},
      {"nobody labelled",
       [] { build({marker("L1", 2)}, persons({{"1/1", "X"}, {"1/2", ""}, {"1/2", "1X"}, {"2/2", "2 2"}})); },
       {" *** ERROR *** NO INDIVIDUALS ASSIGNED TO GROUP 1."}, genotypes},
      {"only the first label",
       [] { build({marker("L1", 2)}, persons({{"1/1", "1"}, {"1/2", "1"}, {"", "1"}})); },
       {" *** ERROR *** NO INDIVIDUALS ASSIGNED TO GROUP 2."}, genotypes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunFiles files("case_control_checks");
    build({marker("L1", 2)}, persons(four_persons));
    c.setup();
    cfg.markers_included = 7;
    testing_support::run_entry(cc::cases_and_controls);
    std::vector<std::string> expected = {""};
    expected.insert(expected.end(), c.message.begin(), c.message.end());
    expected.push_back(" PARLIX TERMINATED!");
    EXPECT_EQ(lines(files.output()), expected);
    EXPECT_EQ(files.summary(), c.summary);
    EXPECT_EQ(sd.run_status.finished_program, 0);
    EXPECT_EQ(sd.run_status.stop_program, 0);
  }
}

// A width below 1 or above the number of model loci is taken as 1, giving one window per
// locus; a window in which nobody is complete gets its message and the next one is tested.
TEST(CaseControlWindows, WidthCorrectionAndAWindowWithoutCompleteEntries) {
  for (int32_t width : {0, -2, 4}) {
    SCOPED_TRACE(width);
    RunFiles files("case_control_width");
    build({marker("L1", 2), marker("L2", 2), marker("L3", 2)},
          persons({{"1/1", "", "1/2", "1"}, {"1/2", "", "2/2", "1"}, {"2/2", "", "1/1", "2"}, {"1/2", "", "1/2", "2"}}));
    cfg.markers_included = width;
    testing_support::run_entry(cc::cases_and_controls);
    EXPECT_EQ(sd.run_status.finished_program, 1);
    const std::string summary = files.summary();
    EXPECT_EQ(count_of(summary, " LOCUS NAME                : "), 2u);
    EXPECT_NE(summary.find(" LOCUS NAME                : L1      \n"), std::string::npos);
    EXPECT_NE(summary.find(" LOCUS NAME                : L3      \n"), std::string::npos);
    EXPECT_EQ(files.output(), "\n NO COMPLETE HAPLOTYPE OR PHENOTYPE FOR WINDOW NUMBER    2.\n"
                              "\n NOTE: 1 OF 3 WINDOWS COULD NOT BE TESTED: NOBODY OF ONE LABEL OR OF\n"
                              " BOTH IS TYPED AT EVERY LOCUS OF THEM. THE OUTPUT FILE NAMES THEM.\n");
  }
}

// A window in which every entry of one label misses a locus compares nothing: it gets its line
// naming that label, no block, and counts with the windows that could not be tested; it draws
// nothing, so the next window's p-values are those of a run without it.
TEST(CaseControlWindows, AWindowWithOneLabelIsNotTested) {
  for (const std::string untyped : {"1", "2"}) {
    SCOPED_TRACE(untyped);
    // Six persons of each label; those of the untyped label miss L2.
    std::vector<std::vector<std::string>> texts;
    for (int32_t k = 0; k < 12; ++k) {
      const std::string label = k < 6 ? "1" : "2";
      texts.push_back({k % 3 == 0 ? "1/1" : "1/2", label == untyped ? "" : "2/2", k % 2 == 0 ? "1/2" : "2/2", label});
    }
    std::string with_window;
    {
      RunFiles files("case_control_one_label");
      build({marker("L1", 2), marker("L2", 2), marker("L3", 2)}, persons(texts));
      testing_support::run_entry(cc::cases_and_controls);
      EXPECT_EQ(sd.run_status.finished_program, 1);
      EXPECT_EQ(files.output(), "\n NO COMPLETE HAPLOTYPE OR PHENOTYPE OF THE LABEL " + untyped +
                                    " FOR WINDOW NUMBER    2.\n"
                                    "\n NOTE: 1 OF 3 WINDOWS COULD NOT BE TESTED: NOBODY OF ONE LABEL OR OF\n"
                                    " BOTH IS TYPED AT EVERY LOCUS OF THEM. THE OUTPUT FILE NAMES THEM.\n");
      with_window = files.summary();
    }
    for (std::vector<std::string>& t : texts) t.erase(t.begin() + 1);
    RunFiles files("case_control_one_label_left_out");
    build({marker("L1", 2), marker("L3", 2)}, persons(texts));
    testing_support::run_entry(cc::cases_and_controls);
    EXPECT_EQ(with_window, files.summary());
    EXPECT_EQ(count_of(with_window, " LOCUS NAME                : "), 2u);
  }
}

// With permutation groups a window is tested only when some group holds complete entries of both
// labels: at L2 the controls are typed in group A only and the cases in group B only, so every
// shuffle within the groups gives the observed table. The window gets its line, no block, counts
// with the windows that could not be tested and draws nothing: L3's p-values are those of a run
// without L2. A group holding both labels at L2 (a control of group B typed there) makes it a
// window like any other.
TEST(CaseControlWindows, AWindowWithOneLabelInEveryGroupIsNotTested) {
  std::vector<std::vector<std::string>> texts;
  for (int32_t k = 0; k < 16; ++k) {
    const bool control = k < 8;
    const std::string group = k % 2 == 0 ? "A" : "B";
    const bool typed = control == (group == "A");
    const bool rare = k % 4 == 1;  // L3 tells the labels apart but for these
    texts.push_back({k % 3 == 0 ? "1/1" : "1/2", typed ? (k % 4 < 2 ? "1/2" : "2/2") : "",
                     control != rare ? "1/1" : "1/2", control ? "1" : "2", group});
  }
  std::string with_window;
  {
    RunFiles files("case_control_one_label_per_group");
    build({marker("L1", 2), marker("L2", 2), marker("L3", 2)}, persons(texts), true);
    testing_support::run_entry(cc::cases_and_controls);
    EXPECT_EQ(sd.run_status.finished_program, 1);
    EXPECT_EQ(files.output(),
              "\n NO PERMUTATION GROUP HOLDS COMPLETE ENTRIES OF BOTH LABELS FOR WINDOW NUMBER    2.\n"
              "\n NOTE: 1 OF 3 WINDOWS COULD NOT BE TESTED: NO PERMUTATION GROUP HOLDS\n"
              " PERSONS OF BOTH LABELS TYPED AT EVERY LOCUS OF THEM. THE OUTPUT FILE NAMES THEM.\n");
    with_window = files.summary();
    EXPECT_EQ(count_of(with_window, " LOCUS NAME                : "), 2u);
    EXPECT_EQ(with_window.find(" LOCUS NAME                : L2"), std::string::npos);
  }
  std::vector<std::vector<std::string>> without = texts;
  for (std::vector<std::string>& t : without) t.erase(t.begin() + 1);
  {
    RunFiles files("case_control_one_label_per_group_left_out");
    build({marker("L1", 2), marker("L3", 2)}, persons(without), true);
    testing_support::run_entry(cc::cases_and_controls);
    EXPECT_EQ(with_window, files.summary());
  }
  texts[7][1] = "1/2";  // a control of group B typed at L2, beside the cases of group B
  RunFiles files("case_control_mixed_group");
  build({marker("L1", 2), marker("L2", 2), marker("L3", 2)}, persons(texts), true);
  testing_support::run_entry(cc::cases_and_controls);
  EXPECT_EQ(files.output(), "");
  EXPECT_EQ(count_of(files.summary(), " LOCUS NAME                : "), 3u);
}

// The entries and codes of each mode: copies repeat a person, haplotype mode doubles the entries,
// a male at an X-linked locus has no second haplotype and no genotype, genotype (3, 1) of a locus
// with 4 alleles is (3 - 1) * 4 + 1, and phenotype mode codes the positions among the sorted texts
// with the blank text missing. The first label's entries come first.
TEST(CaseControlEntries, CodesOfTheThreeModes) {
  const std::vector<Column> loci = {marker("L4", 4), marker("LX", 2, "X")};
  // F1 (2 copies) a female control, F2 (3 copies) a male case, F3 a female case.
  const std::vector<Person> people = {{"F1", "A", "0", "0", "F", "", {"3/1", "1/2", "1"}},
                                      {"F2", "B", "0", "0", "M", "", {"2/2", "2/2", "2"}},
                                      {"F3", "C", "0", "0", "F", "", {"4/1", "", "2"}}};
  struct Case {
    DataMode mode;
    std::vector<std::vector<int32_t>> codes;  // per entry: the codes at L4 and LX
    std::vector<int32_t> persons;
  };
  const std::vector<Case> cases = {
      {DataMode::haplotype,
       {{1, 1}, {3, 2}, {1, 1}, {3, 2}, {2, 2}, {2, 0}, {2, 2}, {2, 0}, {2, 2}, {2, 0}, {1, 0}, {4, 0}},
       {1, 0, 1, 0, 2, 0, 2, 0, 2, 0, 3, 0}},
      {DataMode::genotype, {{9, 3}, {9, 3}, {6, 0}, {6, 0}, {6, 0}, {13, 0}}, {1, 1, 2, 2, 2, 3}},
      // The sorted texts: L4 2/2, 3/1, 4/1 (no blank); LX blank, 1/2, 2/2, the blank missing.
      {DataMode::phenotype, {{2, 2}, {2, 2}, {1, 0}, {1, 0}, {1, 0}, {3, 0}}, {1, 1, 2, 2, 2, 3}},
  };
  build(loci, people, false, {{"F1", 2}, {"F2", 3}, {"F3", 1}});
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    FArray<int32_t, 1> blank;
    if (c.mode == DataMode::phenotype) {
      ASSERT_EQ(analysis_support::phenotype_blank_positions(blank), 0);
    }
    cc::EntryTable table;
    cfg.pedigree = 0;
    cc::collect_entries(c.mode, blank, cc::entry_capacity(c.mode), table);
    ASSERT_EQ(table.entries, static_cast<int32_t>(c.codes.size()));
    EXPECT_EQ(table.first_label_entries, c.mode == DataMode::haplotype ? 4 : 2);
    for (int32_t d = 1; d <= table.entries; ++d) {
      EXPECT_EQ(table.data_vector(1, d), c.codes[d - 1][0]) << "entry " << d;
      EXPECT_EQ(table.data_vector(2, d), c.codes[d - 1][1]) << "entry " << d;
      if (c.persons[d - 1] != 0) {
        EXPECT_EQ(table.map_to_person(d), c.persons[d - 1]) << "entry " << d;
      }
      EXPECT_EQ(table.group(d), d <= table.first_label_entries ? -1 : 1);
    }
  }
  EXPECT_EQ(cfg.pedigree, 0) << "the walk leaves the pedigree cursor alone";
  // The swap: a genotype stored as (3, 1) codes like (1, 3).
  sd.genotype(1, 1, 1) = 3;
  sd.genotype(2, 1, 1) = 1;
  cc::EntryTable table;
  cc::collect_entries(DataMode::genotype, {}, cc::entry_capacity(DataMode::genotype), table);
  EXPECT_EQ(table.data_vector(1, 1), 9);
}

// Phenotype mode allows 128 distinct texts (blank counted) at a model locus; 129 stop the option
// after the mode line, with the message also on the terminal under verbose.
TEST(CaseControlEntries, PhenotypeModeLimit) {
  for (int32_t distinct : {128, 129}) {
    SCOPED_TRACE(distinct);
    RunFiles files("case_control_limit");
    Column locus{.name = "P", .alleles = {"1", "2"}};
    std::vector<std::vector<std::string>> texts;
    // One blank text, then distinct - 1 texts of ambiguous genotypes named by declared phenotypes.
    for (int32_t k = 1; k <= distinct; ++k)
      texts.push_back({k == 1 ? "" : "PH" + std::to_string(k), k % 2 == 0 ? "1" : "2"});
    prepare({locus}, persons(texts));
    for (int32_t k = 2; k <= distinct; ++k) declare_phenotype(1, "PH" + std::to_string(k), {{1, 1}, {1, 2}});
    finish();
    testing_support::run_entry(cc::cases_and_controls);
    const std::string mode_line = "\n             DATA TREATED AS PHENOTYPES\n";
    if (distinct == 128) {
      EXPECT_EQ(sd.run_status.finished_program, 1);
      EXPECT_EQ(files.summary().rfind(mode_line, 0), 0u);
    } else {
      EXPECT_EQ(sd.run_status.finished_program, 0);
      EXPECT_EQ(files.summary(), mode_line);
      EXPECT_EQ(files.output(),
                "\n *** ERROR *** MAXIMUM OF 128 UNIQUE PHENOTYES EXCEEDED AT LOCUS P\n PARLIX TERMINATED!\n");
    }
  }
}

// In genotype mode a locus of 17 alleles has codes up to 289: the genotypes 1/1 (code 1) and 2/16
// (code 257) are two categories, so cases of one and controls of the other differ.
TEST(CaseControlWindows, CodesAbove255StayDistinct) {
  RunFiles files("case_control_wide");
  std::vector<std::vector<std::string>> texts;
  for (int32_t i = 0; i < 16; ++i) texts.push_back({i < 8 ? "1/1" : "2/16", i < 8 ? "2" : "1"});
  build({marker("M17", 17)}, persons(texts));
  cfg.samples = 200;
  testing_support::run_entry(cc::cases_and_controls);
  const std::string summary = files.summary();
  EXPECT_NE(summary.find(" FISHER P-VALUE            : 0.0000000\n"), std::string::npos) << summary;
  EXPECT_NE(summary.find(" MOST ABERRANT TYPE        : 2/16\n"), std::string::npos) << summary;
}

namespace {

// One window of categories 1..K with signed groups.
struct Window {
  std::vector<int32_t> category;
  std::vector<int32_t> group;
  int32_t first_label;
  bool group_factor;
  int32_t categories() const { return *std::max_element(category.begin(), category.end()); }
};

cc::WindowResult run(const Window& w, int32_t samples, rng_draws::WichmannHill& stream) {
  cc::PermutationWorkspace workspace(static_cast<int32_t>(w.category.size()) + 3);
  return cc::window_permutation_test(
      {.category = w.category, .categories = w.categories(), .group = w.group, .first_label = w.first_label,
       .group_factor = w.group_factor},
      samples, stream, workspace);
}

}  // namespace

// Exact p-values of small stratified windows, by enumeration of every arrangement of the labels
// within the groups (tests/peers/case_control_strata_reference.py), against the permutation
// p-values of 100,000 replicates.
TEST(CaseControlStatistics, StratifiedPValuesMatchExactEnumeration) {
  const std::string path = std::string(PARLIX_TEST_DATA) + "/case_control/strata.ref";
  int32_t checked = 0;
  for_each_keyed_line(path, [&](const std::string& key, std::istringstream& fields) {
    Window w{.category = {}, .group = {}, .first_label = 0, .group_factor = true};
    int32_t n = 0;
    fields >> n;
    w.category.resize(static_cast<std::size_t>(n));
    w.group.resize(static_cast<std::size_t>(n));
    for (int32_t& c : w.category) fields >> c;
    for (int32_t& g : w.group) fields >> g;
    double p1 = 0.0;
    double p2 = 0.0;
    int32_t aberrant = 0;
    fields >> p1 >> p2 >> aberrant;
    for (int32_t g : w.group) w.first_label += g < 0;
    rng_draws::WichmannHill stream(101, 202, 303);
    constexpr int32_t samples = 100000;
    const cc::WindowResult r = run(w, samples, stream);
    auto tolerance = [](double p) { return 4.0 * std::sqrt(p * (1.0 - p) / samples) + 1.0 / samples; };
    EXPECT_NEAR(r.p1, p1, tolerance(p1)) << key;
    EXPECT_NEAR(r.p2, p2, tolerance(p2)) << key;
    EXPECT_EQ(r.most_aberrant, aberrant) << key;
    EXPECT_DOUBLE_EQ(r.e1, std::sqrt(r.p1 * (1.0 - r.p1) / samples));
    ++checked;
  });
  EXPECT_GE(checked, 3);
}

// The number of draws per replicate is the sum over the groups of n_g - 1 (a group of one draws
// nothing); with one label only every replicate counts, both p-values are 1 with error 0; with one
// sample the p-values are 0 or 1.
TEST(CaseControlStatistics, DrawsPerReplicateAndExtremes) {
  // Groups 1 and 2 of two entries, group 3 of four; the first-label entries come first.
  const Window grouped{.category = {1, 1, 2, 2, 1, 2, 3, 1}, .group = {-1, -3, -3, 1, 3, 3, 2, 2},
                       .first_label = 3, .group_factor = true};
  for (int32_t samples : {1, 7}) {
    rng_draws::WichmannHill stream(11, 22, 33);
    rng_draws::WichmannHill direct(11, 22, 33);
    const cc::WindowResult r = run(grouped, samples, stream);
    for (int32_t k = 0; k < samples * (1 + 1 + 3); ++k) direct.uniform();  // groups of 2, 2 and 4
    EXPECT_EQ(cc::window_permutation_draws(8, 3, samples), samples * (1 + 1 + 3));
    EXPECT_EQ(stream.seeds(), direct.seeds());
    if (samples == 1) {
      EXPECT_TRUE(r.p1 == 0.0 || r.p1 == 1.0);
      EXPECT_TRUE(r.p2 == 0.0 || r.p2 == 1.0);
      EXPECT_EQ(r.e1, 0.0);
      EXPECT_EQ(r.e2, 0.0);
    }
  }
  for (int32_t first : {0, 5}) {
    const Window one_label{.category = {1, 2, 2, 3, 1}, .group = {}, .first_label = first, .group_factor = false};
    Window w = one_label;
    for (int32_t i = 0; i < 5; ++i) w.group.push_back(i < first ? -1 : 1);
    rng_draws::WichmannHill stream(5, 6, 7);
    const cc::WindowResult r = run(w, 40, stream);
    EXPECT_EQ(r.p1, 1.0);
    EXPECT_EQ(r.p2, 1.0);
    EXPECT_EQ(r.e1, 0.0);
    EXPECT_EQ(r.e2, 0.0);
  }
}

// Without a group factor each replicate shuffles the whole window with n - 1 fresh draws and then
// sorts both label ranges. The test makes exactly that, draw by draw, for windows whose first label
// is empty, a single entry, most or all of the window, with up to four categories, with six and
// with more than a byte holds, for windows short and long enough to shuffle many draws at a time
// (the longest one past the 255 steps of a one-byte counter), and compares the Fisher p-value
// (every replicate's counts enter it) and the seeds the run leaves.
TEST(CaseControlStatistics, ReplicatesWithoutGroupsFollowTheWholeShuffle) {
  const std::vector<int32_t> seven = {2, 1, 3, 1, 2, 2, 1};
  std::vector<int32_t> forty;
  for (int32_t i = 0; i < 40; ++i) forty.push_back(1 + (i * 7 + i / 5) % 4);
  // More categories than one 64-bit word of tallies holds.
  std::vector<int32_t> sixty;
  for (int32_t i = 0; i < 60; ++i) sixty.push_back(1 + (i * 5 + i / 7) % 6);
  std::vector<int32_t> three_hundred;
  for (int32_t i = 0; i < 300; ++i) three_hundred.push_back(1 + (i * 11 + i / 9) % 3);
  std::vector<int32_t> nine_thousand;
  for (int32_t i = 0; i < 9000; ++i) nine_thousand.push_back(1 + (i * 13 + i / 11) % 4);
  std::vector<int32_t> many_categories;  // 300 categories, each twice
  for (int32_t i = 0; i < 600; ++i) many_categories.push_back(1 + (i * 7) % 300);
  struct Case {
    std::vector<int32_t> category;
    int32_t first_label;
    int32_t samples = 300;
  };
  const Case cases[] = {{{1}, 0},
                        {{1}, 1},
                        {seven, 0},
                        {seven, 1},
                        {seven, 3},
                        {seven, 6},
                        {seven, 7},
                        {forty, 25},
                        {sixty, 33},
                        {three_hundred, 97},
                        {three_hundred, 300},
                        {nine_thousand, 8500, 10},
                        {many_categories, 290, 20}};
  for (const Case& c : cases) {
    const int32_t samples = c.samples;
    const auto n = static_cast<int32_t>(c.category.size());
    const int32_t first = c.first_label;
    Window w{.category = c.category, .group = {}, .first_label = first, .group_factor = false};
    for (int32_t i = 0; i < n; ++i) w.group.push_back(i < first ? -1 : 1);
    rng_draws::WichmannHill stream(1234, 5678, 9012);
    const cc::WindowResult r = run(w, samples, stream);

    rng_draws::WichmannHill direct(1234, 5678, 9012);
    std::vector<int32_t> a = c.category;
    const int32_t categories = w.categories();
    auto fisher = [&] {
      double f = 0.0;
      for (int32_t k = 1; k <= categories; ++k) {
        const auto in_first = std::count(a.begin(), a.begin() + first, k);
        const auto in_all = std::count(a.begin(), a.end(), k);
        f += std::lgamma(in_first + 1.0) + std::lgamma(in_all - in_first + 1.0);
      }
      return f;
    };
    const double observed = fisher();
    int32_t hits = 0;
    for (int32_t replicate = 0; replicate < samples; ++replicate) {
      for (int32_t i = 1; i <= n - 1; ++i)
        std::swap(a[i - 1], a[i - 1 + static_cast<int32_t>((n - i + 1) * direct.uniform())]);
      std::sort(a.begin(), a.begin() + first);
      std::sort(a.begin() + first, a.end());
      hits += fisher() >= observed - 1e-10;
    }
    const std::string label = "n " + std::to_string(n) + ", first label " + std::to_string(first);
    EXPECT_EQ(r.p1, static_cast<double>(hits) / samples) << label;
    EXPECT_EQ(stream.seeds(), direct.seeds()) << label;
  }
}

// The windows run in blocks on the run's threads, each block on a copy of the stream jumped to its
// first draw. On 1, 2 and 7 threads the summary is the same, and the run leaves the seeds that the
// draws of every window in order leave: samples * (complete entries - groups among them) a window.
TEST(CaseControlWindows, EveryThreadCountGivesTheSameSummaryAndSeeds) {
  // Loci L1 .. L3, AFF, GRP; each locus misses a person or two, and so a group member.
  const std::vector<std::vector<std::string>> texts = {
      {"1/1", "1/2", "", "1", "A"},   {"1/2", "", "2/2", "1", "B"},   {"2/2", "1/1", "1/2", "2", "A"},
      {"1/2", "1/2", "1/1", "2", "B"}, {"1/1", "2/2", "1/2", "1", "C"}, {"", "1/2", "2/2", "2", "C"},
      {"2/2", "1/1", "1/1", "1", "A"}, {"1/2", "2/2", "", "2", "B"}};
  struct Case {
    bool groups;
    int32_t width;
    int32_t draws_per_sample;  // summed over the windows
  };
  // With groups, L1: 7 complete in 3 groups, L2: 7 in 3, L3: 6 in 3; without, one group each.
  // Width 2: L1-L2 6 complete (groups A, B, C), L2-L3 5 (A, B, C).
  const Case cases[] = {{true, 1, 4 + 4 + 3}, {false, 1, 6 + 6 + 5}, {true, 2, 3 + 2}, {false, 2, 5 + 4}};
  const std::vector<Column> loci = {marker("L1", 2), marker("L2", 2), marker("L3", 2)};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.groups ? "groups" : "no groups") + ", width " + std::to_string(c.width));
    const std::string one_thread = summary_on_every_thread_count(
        [&] {
          std::vector<std::vector<std::string>> own = texts;
          if (!c.groups)
            for (std::vector<std::string>& t : own) t.pop_back();
          build(loci, persons(own), c.groups);
          cfg.markers_included = c.width;
        },
        cc::cases_and_controls, 50 * c.draws_per_sample);
    EXPECT_EQ(count_of(one_thread, " FISHER P-VALUE"), static_cast<std::size_t>(4 - c.width));
  }
}

// Two categories with the same observed |z|: the later one is the most aberrant type.
TEST(CaseControlStatistics, TiedCategoriesGiveTheLaterOne) {
  // Categories 1 and 2, two entries each, one of each in the first label: z is 0 for both.
  const Window w{.category = {1, 2, 1, 2}, .group = {-1, -1, 1, 1}, .first_label = 2, .group_factor = false};
  rng_draws::WichmannHill stream(1, 2, 3);
  EXPECT_EQ(run(w, 10, stream).most_aberrant, 2);
}

// The bound text is twice the standard error in "(F10.7)", left-adjusted with its blanks moved to
// the end; the type text joins the parts of the window loci and keeps 10 characters per locus.
TEST(CaseControlReport, BoundAndTypeTexts) {
  EXPECT_EQ(cc::bound_text(std::sqrt(0.5 * 0.5 / 100)), "0.1000000 ");
  EXPECT_EQ(cc::bound_text(0.0036), "0.0072000 ");
  EXPECT_EQ(cc::bound_text(6.0), "12.0000000");

  build({marker("L1", 2), {.name = "L2", .alleles = {"ALPHABET", "OMEGAXYZ"}}, marker("L3", 2)},
        persons({{"1|2", "", "2|1", "1"}}));
  cc::EntryTable table;
  table.data_vector.allocate(3, 2);
  table.map_to_person.allocate(2);
  struct Case {
    DataMode mode;
    int32_t w;
    int32_t width;
    std::vector<int32_t> codes;
    std::string text;
  };
  const std::vector<Case> cases = {
      {DataMode::genotype, 1, 1, {3, 0, 0}, "1/2"},
      {DataMode::genotype, 2, 1, {0, 4, 0}, "OMEGAXYZ/O"},  // 17 characters cut to 10
      {DataMode::haplotype, 1, 3, {1, 2, 1}, "1,OMEGAXYZ,1"},
      {DataMode::haplotype, 1, 3, {2, 1, 2}, "2,ALPHABET,2"},
      {DataMode::genotype, 1, 3, {4, 4, 3}, "2/2,OMEGAXYZ/OMEGAXYZ,1/2"},
      {DataMode::phenotype, 1, 1, {1, 0, 0}, "1|2"},
      {DataMode::phenotype, 3, 1, {0, 0, 1}, "2|1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    for (int32_t j = 1; j <= 3; ++j) table.data_vector(j, 1) = c.codes[j - 1];
    table.map_to_person(1) = 1;
    EXPECT_EQ(cc::type_text(c.mode, table, c.w, c.width, 1), c.text);
  }
  cfg.allele_separator(1) = "-";
  table.data_vector(1, 1) = 3;
  EXPECT_EQ(cc::type_text(DataMode::genotype, table, 1, 1, 1), "1-2");
}
