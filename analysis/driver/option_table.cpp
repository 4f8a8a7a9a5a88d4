#include "driver/option_table.h"

#include <algorithm>
#include <vector>

#include "driver/dispatch.h"
#include "driver/run.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/core/units.h"
#include "host/input_data/definition_writer.h"
#include "host/input_data/imputed_data_sets.h"
#include "host/input_data/snp_files_in_new_order.h"
#include "host/input_data/superlocus_records.h"
#include "model/genotype_elimination.h"
#include "options/ancestry/ancestry_option.h"
#include "options/contingency/contingency_option.h"
#include "options/data_conversion/convert_data_option.h"
#include "options/equilibrium/hwe_ld_option.h"
#include "options/family_scan/family_scan_option.h"
#include "options/fill_in/fill_in_option.h"
#include "options/inbred_line/strain_effect_test.h"
#include "options/kinship/relatedness_option.h"
#include "options/maternal_fetal/maternal_fetal_option.h"
#include "options/marker_scan/marker_scan_option.h"
#include "options/npl/npl_option.h"
#include "options/qtl_scan/qtl_scan_option.h"
#include "options/superloci/marker_merge_option.h"
#include "options/trait_simulation/simulate_traits_option.h"
#include "options/transmission_test/transmission_test_option.h"
#include "options/trimming/trim_families_option.h"
#include "options/user_fit/user_fit_option.h"
#include "options/user_likelihood/user_likelihood_option.h"

namespace parlix::driver {
namespace {

// This file fills in the configuration record.
constinit Constants& cfg = configuration_record;

// ---- Conditions of the rules ----

bool always(const Constants&) { return true; }
bool binary(const Constants& c) { return c.snp_binary_files != 0; }
bool locus_file_given_or_binary(const Constants& c) { return !c.locus_file.is_blank() || binary(c); }
bool map_file_wanted(const Constants& c) { return c.make_csv != 0 && (!c.map_file.is_blank() || binary(c)); }
bool pedigree_file_given(const Constants& c) { return !c.pedigree_file.is_blank(); }
bool penetrance_file_given(const Constants& c) { return !c.penetrance_file.is_blank(); }
bool phase_file_given(const Constants& c) { return !c.snp_phase_file.is_blank(); }
bool binary_files_wanted(const Constants& c) { return c.make_bsd != 0; }
bool marginal_analysis(const Constants& c) { return c.do_marginal_analysis != 0; }
template <int32_t M>
bool model_is(const Constants& c) {
  return c.model == M;
}
template <int32_t M>
bool model_is_not(const Constants& c) {
  return c.model != M;
}
bool model_at_most_2(const Constants& c) { return c.model <= 2; }
bool model_above_1(const Constants& c) { return c.model > 1; }
bool model_1_2_or_5(const Constants& c) { return c.model == 1 || c.model == 2 || c.model == 5; }
bool model_4_with_binary(const Constants& c) { return c.model == 4 && binary(c); }
bool model_4_with_phase_file(const Constants& c) { return c.model == 4 && phase_file_given(c); }
// Local kinships from the marker genotypes of the pedigrees, which need allele frequencies.
bool pedigree_local_kinships(const Constants& c) { return !binary(c) && (c.model == 2 || c.model == 3); }
// The QTL scan that peels its counts: not the strain test (model 3), not the inbred-strain variant,
// no allele-count file.
bool qtl_frequencies_needed(const Constants& c) {
  return c.model != 3 && c.inbred_strain_association != 1 && c.allele_count_file.is_blank();
}

// The models of the options that list theirs for the control-file check. The trait simulation
// draws with the covariance effects of its parameter file, which are read under MODEL = 2 alone
// (under MODEL = 1 every simulated value would be its mean).
constexpr int32_t simulation_models[] = {2};

// ---- Entries that choose by the model ----

// Option 20: models 1 and 2 scan the loci; model 3 tests the STRAIN effects of the traits' means.
void qtl_scan_or_strain_effect_test(rng_draws::WichmannHill& stream, const data_readers::SnpReplay&) {
  if (cfg.model == 3)
    inbred_line_test_option::test_strain_effects(stream);
  else
    qtl_scan_option::test_qtl_association(stream);
}

// ---- Host steps around the entries ----

void close_if_open(int unit) {
  if (io::is_open(unit)) io::close(unit);
}

// The user likelihood, the maternal-fetal likelihood and the ancestry likelihood need the genotype
// sets of every pedigree.
bool infer_genotype_sets() {
  return host_step([](int32_t& error) { genotype_elimination::infer(0, error); });
}

// The likelihood model of the ancestry option peels the pedigrees at the model loci.
bool infer_genotype_sets_for_admixture_likelihood() { return cfg.model != 1 || infer_genotype_sets(); }

bool build_superlocus_records() {
  return cfg.superlocus_requests.empty() || host_step(input_data::build_superlocus_records);
}

// The trimming options leave the new pedigree and penetrance files to the host, which closes
// them and counts the run done when the option did not stop.
void close_trimmed_files() {
  close_if_open(new_ped_unit);
  close_if_open(new_pen_unit);
  if (sd.run_status.stop_program == 0) sd.run_status.finished_program = 1;
}

// With binary SNP data, options 21 and 28 are followed by the new definition file and the new SNP
// files that go with their new pedigree file: the persons typed at the SNPs take the slots of the
// new SNP data file in the order the option wrote them.
void close_trimmed_files_with_snp_data() {
  if (cfg.snp_binary_files != 0 && sd.run_status.stop_program == 0) {
    static_cast<void>(input_data::write_definition_with_typed_marks());
    close_if_open(new_def_unit);
    if (host_step(input_data::write_snp_data_with_new_order)) {
      close_if_open(new_snp_def_unit);
      close_if_open(new_snp_data_unit);
      close_if_open(new_snp_phase_unit);
    }
  }
  close_trimmed_files();
}

void write_imputed_files() {
  if (sd.run_status.finished_program != 1) return;
  host_step(input_data::write_imputed_data_sets);
  close_if_open(new_def_unit);
  close_if_open(new_ped_unit);
}

// Option 16 is the pedigree reader's work: it has written the canonical pedigree file (unit 63)
// and closed it. The new definition file declares what that file holds (the loci, the factors
// with the categories found in the data, and the variables, those of a variable file included),
// so that the two read back together.
void canonical_pedigree_written(rng_draws::WichmannHill&, const data_readers::SnpReplay&) {
  input_data::write_new_definition_file();
  close_if_open(new_def_unit);
  sd.run_status.finished_program = 1;
}

// The allele-sharing and pedigree kinship options leave out the pedigrees with more adjusted
// meioses than the descent graphs take: the skip report lists them by that criterion.
void skips_by_adjusted_meioses() { cfg.likelihood_algorithm = 1; }

// ---- The rows ----

const OptionRow rows[] = {
    {.rules = {.option = 3, .new_files = {.pedigree = {.required = model_is<2>, .allowed = model_is<1>}}}},
    {.rules = {.option = 5,
               .new_files = {.pedigree = {.allowed = model_1_2_or_5}},
               .twin_phenotypes_may_differ = model_above_1}},
    {.rules = {.option = 6, .new_files = {.definition = {.allowed = model_is_not<3>}}}},
    {.rules = {.option = 7}, .entry = contingency_option::cases_and_controls},
    {.rules = {.option = 8, .needs_allele_frequencies = always, .analyses_traits = model_is<2>},
     .entry = npl_option::assess_marker_sharing,
     .after = skips_by_adjusted_meioses},
    {.rules = {.option = 9, .needs_allele_frequencies = always}, .entry = hwe_ld_option::genetic_equilibrium},
    {.rules = {.option = 10,
               .new_files = {.definition = {.required = model_is<4>},
                             .pedigree = {.required = model_is<4>},
                             .snp_definition_and_data = {.required = model_is<4>},
                             .snp_phase = {.required = model_4_with_phase_file}},
               .new_snp_files_named_after_snp_inputs = model_is<4>,
               .needs_allele_frequencies = pedigree_local_kinships,
               .streams_snp_genotypes = relatedness_option::global_snp_kinships_only},
     .entry = relatedness_option::kinship_coefficients,
     .after = skips_by_adjusted_meioses},
    {.rules = {.option = 11}, .entry = transmission_test_option::tdt},
    {.rules = {.option = 14, .new_files = {.penetrance = {.required = model_is<2>}}}},
    {.rules = {.option = 15,
               .new_files = {.definition = {.required = model_is<4>, .allowed = model_at_most_2},
                             .pedigree = {.required = model_is<4>, .allowed = model_at_most_2},
                             .snp_definition_and_data = {.required = model_4_with_binary},
                             .snp_phase = {.required = model_4_with_phase_file}},
               .new_snp_files_named_after_snp_inputs = model_4_with_binary,
               .new_pedigree_and_definition_together = true,
               .needs_allele_frequencies = model_is<1>,
               .admixed_founders = model_is<1>,
               .unlinked_model_loci = model_is<1>},
     .entry = ancestry_option::estimate_ethnic_admixture,
     .before = infer_genotype_sets_for_admixture_likelihood},
    {.rules = {.option = 16,
               .new_files = {.definition = {.required = always}, .pedigree = {.required = always}},
               .writes_new_file_formats = true,
               .writes_canonical_pedigree = true},
     .entry = canonical_pedigree_written},
    {.rules = {.option = 17, .new_files = {.pedigree = {.required = always}}, .writes_new_file_formats = true}},
    {.rules = {.option = 18, .new_files = {.definition = {.required = always}, .pedigree = {.required = always}}},
     .entry = marker_merge_option::define_superloci,
     .before = build_superlocus_records},
    {.rules = {.option = 20,
               .default_covariance_classes = true,
               .new_files = {.definition = {.allowed = model_is_not<3>}, .pedigree = {.allowed = model_is_not<3>}},
               .new_pedigree_and_definition_together = true,
               .needs_allele_frequencies = qtl_frequencies_needed,
               .analyses_traits = always,
               .runs_permutation_test = model_is<2>},
     .entry = qtl_scan_or_strain_effect_test},
    {.rules = {.option = 21,
               .new_files = {.definition = {.required = binary},
                             .pedigree = {.required = always},
                             .penetrance = {.required = penetrance_file_given},
                             .snp_definition_and_data = {.required = binary},
                             .snp_phase = {.required = phase_file_given}},
               .keeps_pedigree_file_order = true},
     .entry = trim_families_option::reduce_pedigrees,
     .after = close_trimmed_files_with_snp_data},
    {.rules = {.option = 23,
               .new_files = {.definition = {.required = always},
                             .pedigree = {.required = always},
                             .snp_definition_and_data = {.required = always},
                             .snp_phase = {.required = model_is<1>}},
               .uses_zoom_snp = model_is_not<1>},
     .entry = fill_in_option::genotype_haplotype_imputation,
     .after = write_imputed_files},
    {.rules = {.option = 24,
               .requires_snp_def_file = true,
               .plot_file_required = marginal_analysis,
               .analyses_traits = always,
               .streams_snp_genotypes = marker_scan_option::marginal_tests_only,
               .drops_persons_without_snp_genotypes = true},
     .entry = marker_scan_option::snp_association_testing},
    {.rules = {.option = 25,
               .new_files = {.definition = {.required = locus_file_given_or_binary},
                             .map = {.required = map_file_wanted},
                             .pedigree = {.required = pedigree_file_given},
                             .snp_definition_and_data = {.required = binary_files_wanted},
                             .snp_phase = {.required = binary_files_wanted}},
               .new_files_named_after_inputs = true,
               .writes_new_file_formats = true,
               .writes_canonical_pedigree = true,
               .keeps_pedigree_file_order = true,
               .keeps_cotwin_phenotypes = true},
     .entry = data_conversion::convert_data_files},
    {.rules = {.option = 26, .needs_allele_frequencies = always},
     .entry = maternal_fetal::maternal_fetal_incompatibility,
     .before = infer_genotype_sets},
    {.rules = {.option = 27, .new_files = {.pedigree = {.required = model_is<4>}}, .uses_zoom_snp = model_is<1>}},
    {.rules = {.option = 28,
               .requires_simulation_file = true,
               .models = simulation_models,
               .new_files = {.definition = {.required = binary},
                             .pedigree = {.required = always},
                             .snp_definition_and_data = {.required = binary},
                             .snp_phase = {.required = phase_file_given}},
               .new_snp_files_named_after_snp_inputs = binary,
               .needs_allele_frequencies = always,
               .keeps_pedigree_file_order = true,
               .keeps_cotwin_phenotypes = true,
               .uses_major_locus = true},
     .entry = simulate_traits_option::simulate_traits,
     .after = close_trimmed_files_with_snp_data},
    {.rules = {.option = 29,
               .default_covariance_classes = true,
               .plot_file_required = always,
               .analyses_traits = always,
               .loci_as_snps_without_binary_files = true,
               .allele_effects_named_by_snp = true},
     .entry = family_scan_option::snp_ped_gwas},
    {.rules = {.option = 30, .needs_allele_frequencies = always, .user_model = true},
     .entry = user_likelihood_option::user_model_likelihood,
     .before = infer_genotype_sets},
    {.rules = {.option = 31, .default_covariance_classes = true, .analyses_traits = always, .user_model = true},
     .entry = user_fit_option::user_model_fit},
    {.rules = {.option = 32, .new_files = {.pedigree = {.required = always}}},
     .entry = trim_families_option::reduce_pedigrees,
     .after = close_trimmed_files},
};

}  // namespace

std::span<const OptionRow> option_table() { return rows; }

const OptionRow* find_option_row(int32_t option) {
  const auto* row =
      std::find_if(std::begin(rows), std::end(rows), [option](const OptionRow& r) { return r.rules.option == option; });
  return row == std::end(rows) ? nullptr : row;
}

void install_option_rules() {
  static const std::vector<OptionRules> rules = [] {
    std::vector<OptionRules> out;
    for (const OptionRow& row : rows) {
      out.push_back(row.rules);
      out.back().offered = row.entry != nullptr;
    }
    return out;
  }();
  option_rules::install(rules);
}

}  // namespace parlix::driver
