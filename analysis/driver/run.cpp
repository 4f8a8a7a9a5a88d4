#include "driver/run.h"

#include <string>
#include <vector>

#include "driver/dispatch.h"
#include "driver/option_table.h"
#include "driver/written_files.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/messages.h"
#include "host/core/option_rules.h"
#include "host/core/structures.h"
#include "host/core/units.h"
#include "host/input_data/control_file.h"
#include "host/input_data/locus_definition.h"
#include "host/input_data/map_file.h"
#include "host/input_data/name_resolution.h"
#include "host/input_data/simple_penetrance.h"
#include "host/input_data/snp_definition.h"
#include "host/input_data/snp_slot_compaction.h"
#include "host/input_data/trait_models.h"
#include "input/banner.h"
#include "input/missing_phenotype_filter.h"
#include "input/open_new_files.h"
#include "input/pedigree/pedigree_reader.h"
#include "input/penetrance.h"
#include "input/snp_binary_reader.h"
#include "input/snp_filters.h"
#include "input/unique_names.h"
#include "input/variable_file.h"
#include "probability/rng_draws.h"
#include "support/complexity_skip.h"
#include "support/gene_counting.h"

namespace parlix::driver {

namespace {
// This file fills in the configuration record.
constinit Constants& cfg = configuration_record;
}  // namespace

bool host_step(void (*step)(int32_t& error)) {
  int32_t error = 0;
  step(error);
  if (error != 0 && sd.run_status.stop_program == 0) {
    msg::write(msg::Route::Standard, {msg::terminated});
    sd.run_status.stop_program = 1;
  }
  return sd.run_status.stop_program == 0;
}

namespace {

// The new data files and the plot file that this run created; a run that stops with an error
// removes them.
std::vector<std::string> created_files;

bool going_on() { return sd.run_status.stop_program == 0; }

// Replaces the output file (unit 50) and the summary file (unit 51).
bool open_output_files() {
  const std::pair<int, const FileName*> files[] = {{output_unit, &cfg.output_file},
                                                   {summary_unit, &cfg.summary_file}};
  for (const auto& [unit, name] : files) {
    if (io::open(unit, name->trim(), io::Status::Replace, io::Access::Sequential, io::Form::Formatted,
                 io::Position::Rewind, io::Action::Write) != 0) {
      msg::write(msg::Route::ScreenOnly,
                 {" *** ERROR *** PARLIX CANNOT OPEN THE OUTPUT FILE " + name->str(), msg::terminated});
      sd.run_status.stop_program = 1;
      return false;
    }
  }
  cfg.output_file_open = 1;
  return true;
}

// The definition files and the names they resolve (steps 5 to 8).
bool read_definitions() {
  if (!cfg.locus_file.is_blank() && !host_step(input_data::read_locus_definition_file)) return false;
  if (!cfg.snp_def_file.is_blank() && !host_step(input_data::read_snp_definition_file)) return false;
  if (!host_step(input_data::resolve_definition_names)) return false;
  if (cfg.model_loci >= 2 && !host_step(data_readers::unique_locus_names)) return false;
  if (!cfg.map_file.is_blank() && !host_step(input_data::read_map_file)) return false;
  return host_step(input_data::build_map_points);
}

// The variable file, the variable names and the pedigree file (steps 11 to 14).
bool read_variables_and_pedigrees() {
  if (!cfg.variable_file.is_blank()) {
    if (cfg.variables > 0) {
      msg::write(msg::Route::Standard, {" *** ERROR *** VARIABLES ARE DEFINED BOTH IN THE DEFINITION FILE",
                                        " AND IN THE VARIABLE FILE " + cfg.variable_file.str(), msg::terminated});
      sd.run_status.stop_program = 1;
      return false;
    }
    if (!host_step(data_readers::read_variable_data)) return false;
  }
  if (!host_step(input_data::resolve_variable_names)) return false;
  if (!host_step([](int32_t& error) { data_readers::read_pedigree_data(0, error); })) return false;
  return host_step(input_data::complete_trait_models);
}

}  // namespace

bool read_study(const input_data::ControlFileReport& report) {
  if (!read_definitions()) return false;
  if (cfg.echo > 1) input_data::echo_control_settings(report);
  // Its messages already end with the termination line.
  int32_t new_files_error = 0;
  data_readers::open_new_files(new_files_error);
  created_files = open_new_file_names();
  if (new_files_error != 0) {
    sd.run_status.stop_program = 1;
    return false;
  }
  return read_variables_and_pedigrees();
}

namespace {

// Stops the run when the filters left no person, or no person typed at the SNPs, saying why:
// nobody in the pedigree file was typed at the SNPs, or the filters dropped everybody.
bool persons_left(int32_t typed_read, int32_t low_success, int32_t missing_traits) {
  if (cfg.people > 0 && (typed_read == 0 || cfg.total_typed_at_snps > 0)) return true;
  std::vector<fmt::Item> lines = {" *** ERROR *** NO PERSON IS LEFT TO ANALYZE."};
  std::vector<std::string> texts;
  if (typed_read == 0) {
    texts.emplace_back(" NO PERSON OF THE PEDIGREE FILE IS TYPED AT THE SNPS.");
  } else {
    texts.push_back(msg::cat(" OF THE ", msg::int_text(typed_read), " PERSONS TYPED AT THE SNPS,"));
    texts.push_back(msg::cat(" ", msg::int_text(low_success), " WERE DROPPED FOR LOW GENOTYPING SUCCESS RATES AND"));
    texts.push_back(msg::cat(" ", msg::int_text(missing_traits), " FOR MISSING VALUES AT ALL QUANTITATIVE TRAITS."));
  }
  for (const std::string& t : texts) lines.emplace_back(std::string_view(t));
  lines.emplace_back(msg::terminated);
  msg::write(msg::Route::Standard, lines);
  sd.run_status.stop_program = 1;
  return false;
}

// Binary SNP data and the person and SNP filters (step 15). The fill-ins draw from `stream`;
// `snps` receives what a later pass over a streamed data file needs.
bool read_snp_data(rng_draws::WichmannHill& stream, data_readers::SnpReplay& snps) {
  const int32_t typed_read = cfg.total_typed_at_snps;
  int32_t data_status = 0;
  int32_t phase_status = 0;
  snps = data_readers::read_snp_binary_data(stream, cfg.fill_missing, 0, data_status, phase_status);
  if (data_status != 0 || phase_status != 0) {
    // The reader has written its message.
    if (sd.run_status.stop_program == 0) msg::write(msg::Route::Standard, {msg::terminated});
    sd.run_status.stop_program = 1;
    return false;
  }
  if (cfg.heterozygote_xlinked_males == 1)
    msg::write(msg::Route::Standard, {" *** WARNING *** SOME MALES HAVE HETEROZYGOUS GENOTYPES AT X-LINKED SNPS.",
                                      " THESE GENOTYPES WERE SET TO MISSING."});
  int32_t persons_excluded = 0;
  int32_t snps_excluded = 0;
  data_readers::filter_on_success_rates(snps, persons_excluded, snps_excluded);
  if (!going_on()) return false;
  // Only an analysis of the traits leaves out the persons without trait values: an option that
  // writes the study back keeps their genotypes. Without a trait every typed person would count
  // as lacking trait values.
  int32_t without_traits = 0;
  if (cfg.quantitative_traits >= 1 && option_rules::holds(option_rules::current().analyses_traits, cfg)) {
    data_readers::filter_on_missing_phenotypes(without_traits);
    if (!going_on()) return false;
  }
  // The compaction rebuilds the whole packed array.
  if (!data_readers::hold_streamed_snp_genotypes_when_slots_lost(snps)) {
    sd.run_status.stop_program = 1;
    return false;
  }
  input_data::compact_snp_slots();
  return going_on() && persons_left(typed_read, persons_excluded, without_traits);
}

// Some model locus has allele frequencies still to be estimated.
bool frequencies_unknown() {
  if (!cfg.model_locus.allocated() || !sd.locus.allocated()) return false;
  for (int32_t k = 1; k <= cfg.model_loci; ++k) {
    const locus_type& l = sd.locus(cfg.model_locus(k));
    if (!l.frequency_unknown.allocated()) continue;
    for (int64_t p = 1; p <= l.frequency_unknown.size(); ++p)
      if (l.frequency_unknown(p)) return true;
  }
  return false;
}

}  // namespace

// Penetrances and allele frequencies (steps 16 and 17).
bool prepare_genetic_model() {
  if (!cfg.penetrance_file.is_blank()) {
    if (!host_step([](int32_t& error) { data_readers::read_penetrance_data(0, error); })) return false;
  } else if (!cfg.simple_penetrance_values.empty() && cfg.affected_number >= 1 &&
             cfg.affected_number <= cfg.loci) {
    if (!host_step(input_data::build_simple_penetrance)) return false;
    if (!host_step(data_readers::set_simple_penetrances)) return false;
  }
  // The option evaluates pedigree likelihoods or simulates genotypes at the model loci.
  if (option_rules::holds(option_rules::current().needs_allele_frequencies, cfg) && frequencies_unknown())
    analysis_support::fill_in_allele_frequencies();
  return going_on();
}

namespace {

// Reports after the option (step 19).
void closing_reports() {
  analysis_support::print_skipped_pedigrees();
  if (!going_on()) return;
  analysis_support::warn_if_no_information();
  if (!going_on()) return;
  if (sd.run_status.cite_lasso_papers == 1)
    msg::write(msg::Route::SummaryOnly,
               {" NOTE: THE LASSO ANALYSES ABOVE SELECT PREDICTORS BY PENALIZED REGRESSION,",
                " WITH AN L1 PENALTY ON SINGLE PREDICTORS AND A GROUP PENALTY ON PREDICTOR GROUPS."});
}

void analyse(const input_data::ControlFileReport& report) {
  // The run's one random stream, on the seeds the control file set: the host steps that draw and
  // the option's entry are handed it, and no one else reads the configured seeds.
  rng_draws::WichmannHill stream(cfg.seed1, cfg.seed2, cfg.seed3);
  data_readers::SnpReplay snps;
  if (!read_study(report)) return;
  if (cfg.snp_binary_files == 1 && !read_snp_data(stream, snps)) return;
  if (!prepare_genetic_model()) return;
  dispatch_option(stream, snps);
  if (!going_on()) return;
  closing_reports();
}

}  // namespace

void remove_created_files() {
  remove_files(created_files);
  created_files.clear();
}

int run(std::string_view control_file) {
  reset_constants();
  reset_shared_data();
  install_option_rules();
  created_files.clear();
  cfg.control_file = control_file;
  data_readers::logo(1);
  input_data::ControlFileReport report;
  if (input_data::read_control_file(report) == 0 && check_written_files() && open_output_files()) {
    data_readers::logo(0);
    for (const auto& w : report.warnings) {
      if (w.size() == 1)
        msg::write(msg::Route::OutputOnly, {w[0]});
      else
        msg::write(msg::Route::OutputOnly, {w[0], w[1]});
    }
    analyse(report);
  }
  io::close_all();
  const int status = sd.run_status.finished_program == 1 && sd.run_status.stop_program == 0 ? 0 : 1;
  if (status == 0) return 0;
  // A failed run leaves no result file behind; the output file keeps its messages.
  remove_created_files();
  // Without VERBOSE the terminal has not seen the messages: it is told where they are.
  if (cfg.output_file_open == 1 && cfg.verbose == 0)
    msg::write(msg::Route::ScreenOnly, {msg::cat(msg::terminated, " THE MESSAGES ARE IN THE OUTPUT FILE ",
                                                 cfg.output_file.trim())});
  return 1;
}

}  // namespace parlix::driver
