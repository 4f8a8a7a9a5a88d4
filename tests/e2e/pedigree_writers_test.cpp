// The writers of new pedigree files by parts and by nuclear families on the fixture of
// tests/data/pedigree_writers (three pedigrees: MZ twin children and a childless founder; a person
// who is a child in one family and a parent in another, in 2 copies; a sibship of 28 children).
// The fixture is read by the run's own steps up to the option (control file, definition file,
// pedigree file, new files), each writer writes the new pedigree file, which must equal its golden
// file, and every golden file is read back by `parlix` option 16, whose listing must show the
// parts with their sizes.
//
// Regenerate the goldens after a deliberate change with
//   PARLIX_UPDATE_GOLDEN=1 build/debug/tests/parlix_e2e_tests --source pedigree_writers_test
// and review the difference before checking it in.
#include "support/pedigree_writers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../support/binary_run.h"
#include "../support/option_rules_installed.h"
#include "driver/run.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/core/units.h"
#include "host/input_data/control_file.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

namespace fs = std::filesystem;
using namespace parlix;
using namespace parlix::testing_support;
using analysis_support::PartCriterion;

namespace {

const std::string fixtures = std::string(PARLIX_TEST_DATA) + "/pedigree_writers/";

enum class Layout { ListWithRecords, ListWithoutRecords, Columns };

struct GoldenCase {
  std::string golden;
  std::function<void()> writer;
  Layout layout = Layout::ListWithRecords;
  int32_t option = 32;  // 32 orders each pedigree parents first, 21 keeps the file order
};

void parts(PartCriterion c) { analysis_support::print_pedigree_parts(c); }

const GoldenCase cases[] = {
    {"child.ped", [] { parts(PartCriterion::Child); }},
    {"founder.ped", [] { parts(PartCriterion::Founder); }},
    {"parent.ped", [] { parts(PartCriterion::Parent); }},
    {"q_trait.ped", [] { parts(PartCriterion::QuantitativeTrait); }},
    {"families.ped", analysis_support::print_nuclear_families},
    {"families_file_order.ped", analysis_support::print_nuclear_families, Layout::ListWithRecords, 21},
    {"child_without_records.ped", [] { parts(PartCriterion::Child); }, Layout::ListWithoutRecords},
    {"families_without_records.ped", analysis_support::print_nuclear_families, Layout::ListWithoutRecords},
    {"q_trait_columns.ped", [] { parts(PartCriterion::QuantitativeTrait); }, Layout::Columns},
    {"families_columns.ped", analysis_support::print_nuclear_families, Layout::Columns},
};

// The column layout of the written files: the format lines name the formats the lines are written in.
constexpr const char* record_format = "(I3,1X,A8,1X,I3)";
constexpr const char* person_format = "(A8,5(1X,A8),2(1X,A10),1X,A16)";

struct PedigreeWriters : ScratchFolderTest {
  // Reads the fixture through the run's steps up to the option, with the new pedigree file open.
  void SetUp() override { copy_files(fixtures, dir, {"fixture.def", "fixture.ped"}); }
  void read_fixture(int32_t option) {
    std::ofstream(dir / "read.ctl") << "OPTION = " << option << "\nLOCUS_FILE = " << (dir / "fixture.def").string()
                                    << "\nPEDIGREE_FILE = " << (dir / "fixture.ped").string()
                                    << "\nREAD_PEDIGREE_COPIES = YES\nTRAIT = BMI\nVERBOSE = NO\nNEW_PED_FILE = "
                                    << (dir / "written.ped").string() << "\n";
    reset_constants();
    reset_shared_data();
    cfg.control_file = (dir / "read.ctl").string();
    input_data::ControlFileReport report;
    ASSERT_EQ(input_data::read_control_file(report), 0);
    run_ = std::make_unique<RunFiles>("pedigree_writers");
    ASSERT_TRUE(driver::read_study(report)) << run_->output();
    ASSERT_TRUE(io::is_open(new_ped_unit));
  }
  std::string write(const GoldenCase& c) {
    read_fixture(c.option);
    if (c.layout == Layout::ListWithoutRecords) {
      cfg.read_pedigree_records = 0;
      cfg.read_pedigree_copies = 0;
    } else if (c.layout == Layout::Columns) {
      cfg.list_directed_read(3) = 0;
      cfg.ped_format_1_input = cfg.ped_format_1_output = record_format;
      cfg.ped_format_2_input = cfg.ped_format_2_output = person_format;
    }
    c.writer();
    io::close(new_ped_unit);
    run_.reset();
    return slurp(dir / "written.ped");
  }
  void TearDown() override {
    run_.reset();
    reset_constants();
    reset_shared_data();
    ScratchFolderTest::TearDown();
  }
  std::unique_ptr<RunFiles> run_;
};

// The parts of a written file in order, as (name, persons), from its pedigree records or, without
// records, from the name that begins each person line.
std::vector<std::pair<std::string, int>> parts_of(const std::string& file, Layout layout) {
  auto trimmed = [](std::string s) {
    s.erase(0, s.find_first_not_of(' '));
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
  };
  auto fields = [&](const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string f; std::getline(in, f, ',');) out.push_back(trimmed(f));
    return out;
  };
  std::vector<std::pair<std::string, int>> out;
  std::istringstream lines(file);
  for (std::string line; std::getline(lines, line);) {
    if (layout == Layout::Columns) {
      // Format lines, then records of 16 columns and longer person lines.
      if (line[0] != '(' && line.size() <= 16)
        out.emplace_back(trimmed(line.substr(4, 8)), std::stoi(line.substr(0, 3)));
      continue;
    }
    const std::vector<std::string> f = fields(line);
    if (layout == Layout::ListWithRecords) {
      if (f.size() <= 3) out.emplace_back(f[1], std::stoi(f[0]));
    } else {
      if (out.empty() || out.back().first != f[0]) out.emplace_back(f[0], 0);
      ++out.back().second;
    }
  }
  return out;
}

}  // namespace

TEST_F(PedigreeWriters, GoldenFilesReadBackAsTheirParts) {
  for (const GoldenCase& c : cases) {
    SCOPED_TRACE(c.golden);
    const std::string written = write(c);
    expect_golden(written, fixtures + c.golden);

    // Option 16 reads the written file back: every part is a pedigree with its persons.
    std::ofstream(dir / "written.ped") << written;
    std::ofstream(dir / "back.ctl") << "OPTION = 16\nECHO = 2\nVERBOSE = NO\nLOCUS_FILE = fixture.def\n"
                                    << "PEDIGREE_FILE = written.ped\nOUTPUT_FILE = back.out\nNEW_PED_FILE = back.ped\n"
                                    << "NEW_DEF_FILE = back.def\n"
                                    << (c.layout == Layout::ListWithRecords ? "READ_PEDIGREE_COPIES = YES\n" : "");
    const BinaryOutcome back = run_parlix(dir, "back.ctl");
    const std::string listing = slurp(dir / "back.out");
    ASSERT_EQ(back.status, 0) << back.terminal << listing;
    const auto expected = parts_of(written, c.layout);
    ASSERT_FALSE(expected.empty());
    for (std::size_t k = 0; k < expected.size(); ++k) {
      const std::string heading =
          " PEDIGREE NUMBER " + std::to_string(k + 1) + " HAS " + std::to_string(expected[k].second) +
          (expected[k].second == 1 ? " MEMBER" : " MEMBERS") + " AND NAME " + expected[k].first + ".";
      EXPECT_NE(listing.find(heading), std::string::npos) << heading;
    }
    EXPECT_EQ(listing.find(" PEDIGREE NUMBER " + std::to_string(expected.size() + 1) + " "), std::string::npos);
  }
}
