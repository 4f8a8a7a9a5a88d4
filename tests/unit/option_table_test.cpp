// The option table against the places that used to list the options each on their own: the
// control-file check, dispatch, the new-file rules and the option branches of the readers. The
// reference expressions below are those rules as the host applied them option by option before
// the table held them; every option number, model and setting that changes a rule is walked.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "../support/option_rules_installed.h"
#include "../support/run_files.h"
#include "driver/dispatch.h"
#include "driver/option_table.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/core/option_rules.h"
#include "host/input_data/control_file.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;

namespace {

// ---- The rules as the host applied them before the table ----

struct Reference {
  const Constants& c;
  int32_t o() const { return c.option; }
  int32_t m() const { return c.model; }
  bool binary() const { return c.snp_binary_files != 0; }

  bool definition_required() const {
    return (o() == 10 && m() == 4) || (o() == 15 && m() == 4) || o() == 16 || o() == 18 || o() == 23 ||
           ((o() == 21 || o() == 28) && binary()) || (o() == 25 && (!c.locus_file.is_blank() || binary()));
  }
  bool map_required() const { return o() == 25 && c.make_csv != 0 && (!c.map_file.is_blank() || binary()); }
  bool pedigree_required() const {
    return (o() == 3 && m() == 2) || (o() == 10 && m() == 4) || (o() == 15 && m() == 4) || o() == 16 || o() == 17 ||
           o() == 18 || o() == 21 || o() == 23 || o() == 28 || o() == 32 ||
           (o() == 25 && !c.pedigree_file.is_blank()) || (o() == 27 && m() == 4);
  }
  bool penetrance_required() const { return (o() == 14 && m() == 2) || (o() == 21 && !c.penetrance_file.is_blank()); }
  bool snp_files_required() const {
    return (o() == 10 && m() == 4) || (o() == 15 && m() == 4 && binary()) || ((o() == 21 || o() == 28) && binary()) ||
           o() == 23 || (o() == 25 && c.make_bsd != 0);
  }
  bool phase_required() const {
    return ((o() == 10 || o() == 15) && m() == 4 && !c.snp_phase_file.is_blank()) ||
           ((o() == 21 || o() == 28) && !c.snp_phase_file.is_blank()) || (o() == 23 && m() == 1) ||
           (o() == 25 && c.make_bsd != 0);
  }
  // Option 20 keeps the names under its scan models: its entry refuses new files under model 2;
  // model 3 (the score test of the strain effects) writes none.
  bool definition_allowed() const {
    return (o() == 6 && m() != 3) || (o() == 15 && m() <= 2) || (o() == 20 && m() != 3);
  }
  bool pedigree_allowed() const {
    return (o() == 3 && m() == 1) || (o() == 5 && (m() == 1 || m() == 2 || m() == 5)) || (o() == 15 && m() <= 2) ||
           (o() == 20 && m() != 3);
  }
  bool plot_required() const { return (o() == 24 && c.do_marginal_analysis != 0) || o() == 29; }
  bool snp_names_from_snp_inputs() const {
    return (o() == 28 && binary()) || (o() == 10 && m() == 4) || (o() == 15 && binary() && m() == 4);
  }
  bool needs_frequencies() const {
    return o() == 8 || o() == 9 || o() == 26 || o() == 28 || o() == 30 || (o() == 10 && !binary() && (m() == 2 || m() == 3)) || (o() == 15 && m() == 1) ||
           (o() == 20 && m() != 3 && c.inbred_strain_association != 1 && c.allele_count_file.is_blank());
  }
  bool zoom() const { return (o() == 27 && m() == 1) || (o() == 23 && m() != 1); }
  bool twins_may_differ() const { return o() == 5 && m() > 1; }
  // The options that analyse the quantitative traits; those that write the study back (25, 28)
  // keep the persons without trait values.
  bool analyses_traits() const {
    return (o() == 8 && m() == 2) || o() == 20 || o() == 24 || o() == 29 || o() == 31;
  }
};

bool holds(OptionCondition condition) { return option_rules::holds(condition, cfg); }

const std::set<int32_t> offered = {7, 8, 9, 10, 11, 15, 16, 18, 20, 21, 23, 24, 25, 26, 28, 29, 30, 31, 32};

}  // namespace

TEST(OptionTable, RowsAreUniqueAndInstalledForTheHost) {
  std::set<int32_t> numbers;
  std::set<int32_t> with_entry;
  int32_t previous = 0;
  for (const driver::OptionRow& row : driver::option_table()) {
    const int32_t n = row.rules.option;
    EXPECT_GT(n, previous) << "rows stand in option order, once each";
    previous = n;
    numbers.insert(n);
    if (row.entry != nullptr) with_entry.insert(n);
    // Steps belong to an option the program runs.
    if (row.entry == nullptr) {
      EXPECT_TRUE(row.before == nullptr && row.after == nullptr) << n;
    }
    EXPECT_FALSE(row.rules.offered) << "the table leaves offered to the installation";
    const OptionRules* installed = option_rules::find(n);
    ASSERT_NE(installed, nullptr) << n;
    EXPECT_EQ(installed->offered, row.entry != nullptr) << n;
    EXPECT_EQ(driver::find_option_row(n), &row);
  }
  EXPECT_EQ(with_entry, offered);
  for (int32_t n = -1; n <= 40; ++n)
    if (!numbers.contains(n)) {
      EXPECT_EQ(option_rules::find(n), nullptr) << n;
    }
}

// Every option number through the control-file check: accepted exactly when its row has an
// entry, SNP_DEF_FILE and SIMULATION_FILE required and the default covariance classes set as its
// row says.
TEST(OptionTable, TheControlFileCheckReadsTheRows) {
  const std::string path = ::testing::TempDir() + "option_table_" + std::to_string(::getpid()) + ".ctl";
  for (int32_t n = 0; n <= 40; ++n) {
    SCOPED_TRACE("option " + std::to_string(n));
    std::ofstream(path, std::ios::binary) << "OPTION = " << n << "\nPEDIGREE_FILE = p.ped\n";
    reset_constants();
    cfg.control_file = path;
    input_data::ControlFileReport report;
    ::testing::internal::CaptureStdout();
    const int status = input_data::read_control_file(report);
    const std::string terminal = ::testing::internal::GetCapturedStdout();
    const OptionRules* rules = option_rules::find(n);
    const bool accepted = rules != nullptr && rules->offered;
    const bool refused = terminal.find(" *** ERROR *** ANALYSIS OPTION " + std::to_string(n) +
                                       " IS NOT AVAILABLE.\n") != std::string::npos;
    EXPECT_EQ(refused, !accepted) << terminal;
    EXPECT_EQ(input_data::option_is_dispatched(n), accepted);
    const bool snp_def_required =
        terminal.find(" THE KEYWORD SNP_DEF_FILE MUST BE SPECIFIED FOR THIS ANALYSIS OPTION.") != std::string::npos;
    EXPECT_EQ(snp_def_required, rules != nullptr && rules->requires_snp_def_file);
    EXPECT_EQ(snp_def_required, n == 24);
    const bool simulation_file_required =
        terminal.find(" THE KEYWORD SIMULATION_FILE MUST BE SPECIFIED FOR THIS ANALYSIS OPTION.") != std::string::npos;
    EXPECT_EQ(simulation_file_required, n == 28);
    EXPECT_EQ(status == 0, accepted && !snp_def_required && !simulation_file_required) << terminal;
    EXPECT_EQ(cfg.covariance_classes == 2, n == 20 || n == 29 || n == 31);
  }
  std::remove(path.c_str());
  reset_constants();
}

// An option without a row, and a row without an entry, are refused at dispatch with the message
// of the control-file check and the termination line.
TEST(OptionTable, DispatchRefusesAnOptionWithoutEntry) {
  for (const int32_t n : {13, 27}) {
    reset_constants();
    cfg.verbose = 0;
    testing_support::RunFiles files("option_table_dispatch");
    cfg.option = n;
    rng_draws::WichmannHill stream(cfg.seed1, cfg.seed2, cfg.seed3);
    driver::dispatch_option(stream, {});
    EXPECT_EQ(sd.run_status.stop_program, 1);
    EXPECT_EQ(files.output(),
              "\n *** ERROR *** ANALYSIS OPTION " + std::to_string(n) + " IS NOT AVAILABLE.\n PARLIX TERMINATED!\n");
  }
  reset_constants();
}

// The new-file rules and the option branches of the readers, for every option number under every
// model and every setting they depend on, equal the rules as the host applied them option by
// option.
TEST(OptionTable, RulesAgreeWithTheHostsFormerRules) {
  reset_constants();
  for (int32_t option = 0; option <= 40; ++option) {
    for (int32_t model = 0; model <= 5; ++model) {
      for (int32_t settings = 0; settings < (1 << 10); ++settings) {
        cfg.option = option;
        cfg.model = model;
        const auto on = [settings](int bit) { return (settings >> bit & 1) != 0; };
        cfg.snp_binary_files = on(0) ? 1 : 0;
        cfg.make_csv = on(1) ? 1 : 0;
        cfg.make_bsd = on(2) ? 1 : 0;
        cfg.do_marginal_analysis = on(3) ? 1 : 0;
        cfg.inbred_strain_association = on(4) ? 1 : 0;
        cfg.locus_file = on(5) ? "a.def" : "";
        cfg.map_file = on(6) ? "a.map" : "";
        cfg.pedigree_file = on(7) ? "a.ped" : "";
        cfg.penetrance_file = on(8) ? "a.pen" : "";
        cfg.snp_phase_file = on(9) ? "a.phase" : "";
        cfg.allele_count_file = on(9) ? "a.cnt" : "";
        const Reference ref{cfg};
        const OptionRules& r = option_rules::current();
        const NewFileRules& f = r.new_files;
        const std::string at = "option " + std::to_string(option) + " model " + std::to_string(model) + " settings " +
                               std::to_string(settings);
        EXPECT_EQ(holds(f.definition.required), ref.definition_required()) << at;
        EXPECT_EQ(holds(f.definition.allowed), ref.definition_allowed()) << at;
        EXPECT_EQ(holds(f.map.required), ref.map_required()) << at;
        EXPECT_FALSE(holds(f.map.allowed)) << at;
        EXPECT_EQ(holds(f.pedigree.required), ref.pedigree_required()) << at;
        EXPECT_EQ(holds(f.pedigree.allowed), ref.pedigree_allowed()) << at;
        EXPECT_EQ(holds(f.penetrance.required), ref.penetrance_required()) << at;
        EXPECT_FALSE(holds(f.penetrance.allowed)) << at;
        EXPECT_EQ(holds(f.snp_definition_and_data.required), ref.snp_files_required()) << at;
        EXPECT_FALSE(holds(f.snp_definition_and_data.allowed)) << at;
        EXPECT_EQ(holds(f.snp_phase.required), ref.phase_required()) << at;
        EXPECT_FALSE(holds(f.snp_phase.allowed)) << at;
        EXPECT_EQ(holds(r.plot_file_required), ref.plot_required()) << at;
        EXPECT_EQ(holds(r.new_snp_files_named_after_snp_inputs), ref.snp_names_from_snp_inputs()) << at;
        EXPECT_EQ(holds(r.needs_allele_frequencies), ref.needs_frequencies()) << at;
        EXPECT_EQ(holds(r.uses_zoom_snp), ref.zoom()) << at;
        EXPECT_EQ(holds(r.twin_phenotypes_may_differ), ref.twins_may_differ()) << at;
        EXPECT_EQ(holds(r.analyses_traits), ref.analyses_traits()) << at;
      }
    }
    // The rules that depend on the option alone.
    cfg.option = option;
    const OptionRules& r = option_rules::current();
    const std::string at = "option " + std::to_string(option);
    EXPECT_EQ(r.new_files_named_after_inputs, option == 25) << at;
    EXPECT_EQ(r.new_pedigree_and_definition_together, option == 15 || option == 20) << at;
    EXPECT_EQ(r.default_covariance_classes, option == 20 || option == 29 || option == 31) << at;
    EXPECT_EQ(r.loci_as_snps_without_binary_files, option == 29) << at;
    EXPECT_EQ(r.writes_new_file_formats, option == 16 || option == 17 || option == 25) << at;
    EXPECT_EQ(r.writes_canonical_pedigree, option == 16 || option == 25) << at;
    EXPECT_EQ(r.keeps_pedigree_file_order, option == 25 || option == 21 || option == 28) << at;
    EXPECT_EQ(r.keeps_cotwin_phenotypes, option == 25 || option == 28) << at;
    EXPECT_EQ(r.drops_persons_without_snp_genotypes, option == 24) << at;
    EXPECT_EQ(r.uses_major_locus, option == 28) << at;
  }
  reset_constants();
}
