#include "options/qtl_scan/qtl_scan_option.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engines/mean_model.h"
#include "engines/scoring_model.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/fortran_format.h"
#include "host/core/messages.h"
#include "host/core/pedigree_view.h"
#include "host/core/snp_range.h"
#include "host/core/structures.h"
#include "input/allele_count_file.h"
#include "model/create_summation_sequence.h"
#include "model/estimate_polygenic_qtl.h"
#include "model/fit_spec.h"
#include "model/fit_units.h"
#include "model/mouse.h"
#include "model/optimize.h"
#include "model/unbounded_likelihood.h"
#include "options/qtl_scan/inbred_strain_scan.h"
#include "options/qtl_scan/qtl_best_fit.h"
#include "options/qtl_scan/qtl_new_files.h"
#include "options/qtl_scan/qtl_peeled_counts.h"
#include "options/qtl_scan/qtl_scan_reports.h"
#include "options/qtl_scan/qtl_scan_state.h"
#include "probability/rng_draws.h"
#include "support/permutation_association.h"
#include "support/two_start_fit.h"

namespace parlix::qtl_scan_option {
namespace {

// This file fills in the configuration record.
constinit Constants& cfg = configuration_record;


// A refusal or failure of the scan: the message with the termination line; the run stops.
void stop_with(std::vector<fmt::Item> items) {
  items.emplace_back(msg::terminated);
  msg::write(msg::Route::Standard, items);
  sd.run_status.stop_program = 1;
}

// The settings the scan cannot run with. The entry error of a run without model loci sets
// neither stop_program nor finished_program.
bool entry_accepted() {
  if (cfg.model_loci <= 0 && cfg.snp_binary_files != 1) {
    msg::write(msg::Route::Standard,
               {msg::cat(msg::error_head, "THIS OPTION REQUIRES AT LEAST ONE MODEL LOCUS."), msg::terminated});
    return false;
  }
  if (cfg.inbred_strain_association == 1) {
    if (!inbred_strain_entry_accepted(cfg)) {
      sd.run_status.stop_program = 1;
      return false;
    }
  } else if (cfg.snp_binary_files == 1) {
    stop_with({msg::cat(msg::error_head, "THE QTL ASSOCIATION SCAN TESTS THE MODEL LOCI OF THE LOCUS DEFINITION FILE;"),
               " WITH BINARY SNP FILES IT NEEDS THE INBRED-STRAIN VARIANT."});
    return false;
  }
  if (cfg.model != 1 && cfg.model != 2) {
    stop_with({msg::cat(msg::error_head, "FOR THE QTL ASSOCIATION SCAN"),
               " THE ONLY VALID MODEL DESIGNATIONS ARE 1 AND 2 (THE SCAN) AND 3 (THE STRAIN SCORE TEST)."});
    return false;
  }
  if (cfg.model == 2 && (!cfg.new_ped_file.is_blank() || !cfg.new_def_file.is_blank())) {
    stop_with({msg::cat(msg::error_head, "UNDER MODEL 2 THE QTL ASSOCIATION SCAN WRITES NO NEW PEDIGREE"),
               " OR DEFINITION FILE; ONLY MODEL 1 ADDS THE IMPUTED ALLELE COUNTS AS NEW VARIABLES."});
    return false;
  }
  // The permutation test fits its first trait by least squares.
  if (cfg.model == 2 && cfg.quantitative_traits >= 1) {
    if (const std::vector<std::string> refused = fit_units::least_squares_refusals(1); !refused.empty()) {
      stop_with({refused.begin(), refused.end()});
      return false;
    }
  }
  return true;
}

// The two null fits under model 1; the better one (the first on a tie) is the null model and its
// estimates the start of every locus fit. A null model short of its maximum would bias every
// likelihood ratio test: the scan stops.
bool fit_null_model(ScanState& s) {
  const optimize::FitResult null = analysis_support::fit_from_two_starts(s.spec, s.polygenic, std::nullopt);
  if (null.status != 0) {
    // A model that could not be set up has said why.
    if (null.status != optimize::fit_not_set_up)
      stop_with({msg::cat(msg::error_head, "PARAMETERS CANNOT BE ESTIMATED UNDER THE NULL MODEL.")});
    return false;
  }
  if (!null.converged) {
    stop_with({msg::cat(msg::error_head, "THE NULL MODEL DID NOT REACH A MAXIMUM OF ITS LIKELIHOOD,"),
               " SO NO LOCUS CAN BE TESTED AGAINST IT."});
    return false;
  }
  s.null_loglikelihood = null.loglikelihood;
  s.reference_loglikelihood = null.pedigree_loglikelihood;
  if (cfg.retain_first_likelihoods != 1) std::fill(s.reference_loglikelihood.begin(), s.reference_loglikelihood.end(), 0.0);
  s.spec.start = fit_spec::FitStart::given;
  s.spec.problem = 2;
  return true;
}

// The report texts and the work arrays of the tested locus (the focal SNP in the
// inbred-strain variant, whose levels are the strain blocks around it, every count absent at first).
void set_up_locus(ScanState& s) {
  int64_t position = 0;
  if (s.inbred) {
    const snp_locus_type& snp = sd.snp_locus(s.test_locus);
    s.locus_name_text = snp.name;
    s.chromosome_text = snp.chromosome.substr(1, 4);
    position = snp.position;
  } else {
    const locus_type& locus = sd.locus(s.test_locus);
    s.locus_name_text = locus.name;
    s.chromosome_text = locus.chromosome.substr(1, 4);
    position = locus.position;
  }
  s.position_text.blank();
  if (position >= 1) fmt::write_internal("(I10)", {position}, s.position_text);
  if (cfg.verbose != 0) {
    const std::string name = msg::cat(" (", s.locus_name_text.trim(), ")");
    const std::array<fmt::Item, 3> items{" WORKING ON LOCUS NUMBER ", int64_t{s.scan_index}, std::string_view(name)};
    msg::write(msg::Route::ScreenOnly, {fmt::list_directed_line(items)}, "(A)");
  }
  if (s.inbred) {
    s.block = s.strains->strain_blocks(s.scan_index, cfg.flanking_snps);
    s.levels = s.block.empty() ? 0 : *std::max_element(s.block.begin(), s.block.end());
  } else {
    sd.locus(s.test_locus).penetrance_source = 5;
    s.levels = sd.locus(s.test_locus).alleles;
  }
  sd.expected_alleles.allocate(s.levels, cfg.people);
  sd.expected_alleles.fill(s.inbred ? cfg.absent : 0.0);
  s.locus_par.allocate(std::max(s.levels, s.spec.mean_parameters));
  s.locus_par.fill(1.0);
}

// uninformative(p) = 0 when at least one trait of person p is observed with a mean that can be
// formed.
void find_uninformative(ScanState& s) {
  const scoring_engine::ModelTerms predictors{.parameters = static_cast<int32_t>(s.locus_par.size()),
                                              .mean_parameters = s.spec.mean_parameters};
  const scoring_engine::ScoringModel model =
      scoring_engine::make_scoring_model(cfg, predictors, s.polygenic.strain_records());
  FArray<double, 1> dmean(model.parameters);
  s.uninformative.allocate(cfg.people);
  s.uninformative.fill(1);
  for (int32_t p = 1; p <= cfg.people; ++p) {
    const person_type& who = sd.person(p);
    const PedigreeView view = make_pedigree_view(who.pedigree);
    for (int32_t k = 1; k <= cfg.quantitative_traits; ++k) {
      if (who.variable_value(sd.quantitative_trait(k).variable) >= cfg.absent) continue;
      double mu = 0.0;
      bool missing = false;
      scoring_engine::mean_routine(model, view, s.locus_par, mu, dmean, p, k, missing);
      if (!missing) {
        s.uninformative(p) = 0;
        break;
      }
    }
  }
}

// The model-1 test of the tested locus with its reports; false when the scan must end. A locus fit
// short of its maximum gets no test (test_locus_fit): its rows show its estimates without a
// p-value, and it stays out of the top list and the deviance report. A locus whose data give the
// fit's likelihood no maximum is skipped with a warning naming the cause: its rows say that it
// fits exactly, and it has no test, list entry or rank by Akaike's criterion; its new variables
// are blank.
bool test_locus(rng_draws::WichmannHill& stream, ScanState& s, NewVariables* news, bool last) {
  const int32_t traits = cfg.quantitative_traits;
  // The null model with the locus's expected allele counts in the mean, their effects constrained;
  // each locus fit reports its estimates at least.
  fit_spec::FitSpec spec = s.spec;
  spec.constraints += traits;
  spec.mean_parameters += traits * s.levels;
  spec.expected_alleles = scoring_engine::ExpectedAlleles::of(sd.expected_alleles);
  spec.tested_locus = s.test_locus;
  if (spec.report == fit_spec::FitReport::quiet) spec.report = fit_spec::FitReport::estimates;
  s.test_df = s.inbred ? strain_test_df(traits, sd.expected_alleles, s.uninformative) : (s.levels - 1) * traits;
  const optimize::FitResult fit = estimate_polygenic_qtl_option::estimate_polygenic_qtl(spec, last, s.polygenic);
  if (fit.status == optimize::fit_unbounded) {
    // No estimate is a maximum: the locus is passed over like one whose genotypes are inconsistent.
    unbounded_likelihood::write(msg::warning_head, msg::cat("THE FIT AT LOCUS ", s.locus_name_text.trim()),
                                "THE LOCUS IS SKIPPED.", fit.no_maximum);
    write_exact_fit_rows(s, fit.no_maximum);
    return true;
  }
  if (fit.status != 0) {
    if (fit.status != optimize::fit_not_set_up)
      stop_with({msg::cat(msg::error_head, "PARAMETERS CANNOT BE ESTIMATED AT LOCUS ", s.locus_name_text.trim(), ".")});
    return false;
  }
  const bool tested = test_locus_fit(s, fit, s.polygenic.terms.parameters - spec.constraints);
  if (s.inbred) s.low_sign.blank();
  else check_low_counts(s);
  write_table_rows(s);
  if (tested) {
    update_top_list(s, s.p_value, nullptr);
    if (!s.inbred && cfg.deviances != 0) report_locus_deviances(stream, s, fit);
  }
  if (news != nullptr && !news->store(s.scan_index, s.locus_name_text, s.levels)) {
    sd.run_status.stop_program = 1;
    return false;
  }
  return true;
}

// The permutation test of the tested locus; false when the scan must end.
bool permutation_test(rng_draws::WichmannHill& stream, ScanState& s) {
  const analysis_support::PermutationTest r =
      analysis_support::nonparametric_association(stream, s.test_locus, s.scan_index, cfg.samples);
  if (r.skip != 0) return false;
  // A locus the test passes over has no p-value and stays off the list.
  if (r.pvalue) {
    s.p_value = *r.pvalue;
    update_top_list(s, s.p_value, &r.summary);
  }
  return true;
}

void end_locus() { sd.expected_alleles.deallocate(); }

// The normal end: the closing reports, then the run state of the entry back.
void finish(rng_draws::WichmannHill& stream, const ScanState& s) {
  write_closing_reports(s);
  report_best_fit(stream, s);
  create_summation_sequence::clean_up_computation();
  sd.run_status.inconsistent_locus = 0;
  sd.run_status.inconsistent_pedigree = 0;
  if (!s.inbred) {
    cfg.model_loci = s.scan_loci;
    cfg.model_locus.allocate(s.scan_loci);
    for (int32_t m = 1; m <= s.scan_loci; ++m) cfg.model_locus(m) = s.saved_model_locus(m);
    for (int32_t i = 1; i <= cfg.loci; ++i) sd.locus(i).penetrance_source = s.saved_penetrance_source(i);
  }
  sd.run_status.finished_program = 1;
}

}  // namespace

void test_qtl_association(rng_draws::WichmannHill& stream) {
  ScanState s;
  if (!entry_accepted()) return;
  s.polygenic.strain = mouse::strain_records_for_model();
  s.inbred = cfg.inbred_strain_association == 1;
  s.spec = fit_spec::configured(cfg);
  s.spec.maximum_iterations = std::max(cfg.maximum_iterations, cfg.maximum_iterations_default);
  s.spec.include_x_qtl_component = !s.inbred;
  if (s.inbred) {
    // The SNPs scanned are those the SNP reader kept (no earlier step of the run counts them).
    cfg.total_snps = snps_read().count();
    s.scan_loci = cfg.total_snps;
    s.strains.emplace();
  } else {
    s.scan_loci = cfg.model_loci;
    s.saved_model_locus.allocate(s.scan_loci);
    for (int32_t m = 1; m <= s.scan_loci; ++m) s.saved_model_locus(m) = cfg.model_locus(m);
    s.saved_penetrance_source.allocate(cfg.loci);
    for (int32_t i = 1; i <= cfg.loci; ++i) s.saved_penetrance_source(i) = sd.locus(i).penetrance_source;
    s.allele_count_offset.allocate(Bounds(0, s.scan_loci));
    s.allele_count_offset.fill(0);
  }
  cfg.model_loci = 1;

  std::optional<NewVariables> news;
  if (cfg.model == 1 && !cfg.new_ped_file.is_blank()) {
    news.emplace();
    news->start(s.saved_model_locus, s.scan_loci);
  }
  write_table_header();
  if (cfg.model == 1 && !fit_null_model(s)) return;
  s.keep_top_list = s.inbred ? inbred_strain_keeps_top_list(cfg, s.scan_loci) : expects_top_list(s.scan_loci);
  std::vector<int32_t> positions;
  if (s.inbred) {
    positions = inbred_strain_positions(cfg, snps_read());
  } else {
    for (int32_t k = 1; k <= s.scan_loci; ++k) positions.push_back(k);
  }

  for (std::size_t k = 0; k < positions.size(); ++k) {
    s.scan_index = positions[k];
    s.sample_index = static_cast<int32_t>(k + 1);
    if (s.inbred) {
      s.test_locus = s.scan_index;
    } else {
      cfg.model_locus(1) = s.saved_model_locus(s.scan_index);
      s.test_locus = cfg.model_locus(1);
    }
    set_up_locus(s);
    find_uninformative(s);
    if (s.inbred) {
      strain_block_counts(s.block, s.scan_index, s.uninformative, sd.expected_alleles);
    } else if (!cfg.allele_count_file.is_blank()) {
      int32_t error = 0;
      data_readers::read_allele_count_data(s.scan_index, s.scan_loci, s.saved_model_locus, s.allele_count_offset,
                                           error);
      if (error != 0) {
        sd.run_status.stop_program = 1;
        return;
      }
    } else {
      const PeelOutcome outcome = peel_expected_counts(s.scan_index > 1, s.scan_index, s.locus_name_text,
                                                       s.uninformative, s.levels, s.locus_par);
      if (outcome == PeelOutcome::Stopped) return;
      if (outcome == PeelOutcome::Skipped) {
        end_locus();
        continue;
      }
    }
    const bool last = k + 1 == positions.size();
    const bool going_on = cfg.model == 1 ? test_locus(stream, s, news ? &*news : nullptr, last) : permutation_test(stream, s);
    if (!going_on) return;
    end_locus();
  }
  if (news) news->finish();
  finish(stream, s);
}

}  // namespace parlix::qtl_scan_option
