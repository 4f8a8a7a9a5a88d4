/*
 * Runs the trait simulation from setup to the new pedigree file. The setup checks the major locus,
 * sizes the model's arrays, fills them from the parameter file and loads the coefficient data, in
 * that order, since the reader writes into arrays that must already exist. Each pedigree then has
 * its genotypes dropped, its trait values drawn and its records written before the next begins,
 * all on one random stream. Shared state lies in the configuration record and in sd: the genotypes
 * are overwritten in place, and the model loci are replaced for the length of the run. A failure
 * sets stop_program and returns early.
 */
#include "options/trait_simulation/simulate_traits_option.h"

#include <algorithm>
#include <optional>
#include <span>
#include <vector>

#include "engines/scoring_model.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "input/coefficient_file.h"
#include "model/fit_spec.h"
#include "model/model_setup.h"
#include "model/mouse.h"
#include "model/random_sample.h"
#include "options/trait_simulation/draw_faults.h"
#include "options/trait_simulation/simulated_records.h"
#include "options/trait_simulation/trait_draws.h"
#include "options/trait_simulation/trait_sim_setup_option.h"

namespace parlix::simulate_traits_option {
namespace {

// This file fills in the configuration record.
constinit Constants& cfg = configuration_record;

// Adds the termination line itself, so callers pass only their own lines. It sets a flag and
// returns, so the caller must still leave its own work.
void stop(std::vector<fmt::Item> lines) {
  lines.emplace_back(msg::terminated);
  msg::write(msg::Route::Standard, std::span<const fmt::Item>(lines));
  sd.run_status.stop_program = 1;
}

// The genotype effects need the major locus among the loci of the definition file, which the gene
// drop works on.
bool major_locus_usable() {
  // A study without any major locus passes too: its genotype effects stay zero and the gene drop
  // does nothing. What is refused is a major locus given only as a SNP, with major_snp at 1 or
  // more and no major_locus.
  if (cfg.major_locus > 0 || cfg.major_snp < 1) return true;
  stop({msg::cat(msg::error_head, "THE MAJOR LOCUS ", cfg.major_locus_name.trim(),
                 " OF A TRAIT SIMULATION MUST BE A LOCUS OF THE DEFINITION FILE.")});
  return false;
}

// par covering the model's parameters (0, the dosage parameter of an X-ADDITIVE class 0.5, its
// value half way between its bounds), every class matrix zero and the genotype effects zero.
bool allocate_model(SimulationModel& model, std::optional<scoring_engine::StrainRecords>& strain) {
  const fit_spec::FitSpec spec = fit_spec::configured(cfg);
  const genetic_model_routines::ModelLayout layout = genetic_model_routines::model_layout(cfg, spec);
  if (!layout.fault.empty()) {
    stop({msg::cat(msg::error_head, "THE TRAIT SIMULATION MODEL CANNOT BE SET UP:"), layout.fault});
    return false;
  }
  model.covariance.xx_additive_parameter = layout.xx_additive_parameter;
  // At least one element is allocated, even for a model without parameters. Effects the parameter
  // file does not mention keep the 0 or 0.5 set here.
  model.covariance.par.allocate(std::max(layout.parameters, 1));
  model.covariance.par.fill(0.0);
  if (layout.xx_additive_parameter > 0) model.covariance.par(layout.xx_additive_parameter) = 0.5;
  model.covariance.simulation_covariance.allocate(std::max(cfg.covariance_classes, 0));
  for (int32_t j = 1; j <= cfg.covariance_classes; ++j) {
    const bool strains = cfg.covariance_component(j) == "INBRED-STRAIN";
    // An INBRED-STRAIN class has a row for each trait and strain, the strains running fastest.
    // With 2 traits and 3 populations the matrix is 6 by 6, and trait 2 in strain 1 is row (2 - 1)
    // * 3 + 1 = 4, the same formula the parameter reader uses. Other classes have one row per
    // trait.
    const int32_t n = cfg.quantitative_traits * (strains ? std::max(cfg.populations, 1) : 1);
    FArray<double, 2>& matrix = model.covariance.simulation_covariance(j).matrix;
    matrix.allocate(std::max(n, 1), std::max(n, 1));
    matrix.fill(0.0);
  }
  strain = mouse::strain_records_for_model();
  // The model holds a pointer into the caller's optional, which must therefore stay in place and
  // unchanged as long as the model is in use.
  model.covariance.strain = strain ? &*strain : nullptr;
  const scoring_engine::ModelTerms terms{.parameters = layout.parameters,
                                         .mean_parameters = layout.mean_parameters,
                                         .expected_alleles = spec.expected_alleles,
                                         .xx_additive_parameter = layout.xx_additive_parameter,
                                         .xx_qtl_parameter = layout.xx_qtl_parameter};
  model.mean_model = scoring_engine::make_mean_model(cfg, terms, strain ? &*strain : nullptr);
  model.major_locus = cfg.major_locus;
  // Without a major locus the count is 0, and the effect array still gets one allele each way, so
  // that it is allocated and can be filled with zeros.
  const int32_t alleles = cfg.major_locus > 0 ? sd.locus(cfg.major_locus).alleles : 0;
  model.genotype_effect.allocate(std::max(cfg.quantitative_traits, 1), std::max(alleles, 1), std::max(alleles, 1));
  model.genotype_effect.fill(0.0);
  return true;
}

// Fills the model's arrays in place, so allocate_model must have run and the allele count must be
// the one it sized genotype_effect with.
bool read_parameters(SimulationModel& model) {
  const int32_t alleles = cfg.major_locus > 0 ? sd.locus(cfg.major_locus).alleles : 0;
  if (trait_sim_setup_option::read_simulation_parameters(cfg, alleles, model.genotype_effect, model.covariance.par,
                                                         model.covariance.simulation_covariance) == 0)
    return true;
  // The reader has already written what was wrong, so only the termination line is added.
  stop({});
  return false;
}

// Coefficients that are already loaded are kept and not read again. A failed read sets the stop
// flag without a message from here.
bool coefficients_ready() {
  if (sd.coefficient.allocated()) return true;
  int32_t error = 0;
  data_readers::read_coefficient_data(1, 1, error);
  if (error != 0) sd.run_status.stop_program = 1;
  return error == 0;
}

// The gene drop works on the model loci: the major locus alone while the option runs.
class MajorLocusDrop {
 public:
  // Saves the configured model loci and puts the single locus in their place before the ordered
  // alleles are defined. A locus below 1 turns the constructor, drop and destructor into no-ops.
  explicit MajorLocusDrop(int32_t locus) : locus_(locus) {
    if (locus_ < 1) return;
    saved_loci_ = cfg.model_loci;
    saved_locus_ = cfg.model_locus;
    cfg.model_loci = 1;
    cfg.model_locus.allocate(1);
    cfg.model_locus(1) = locus_;
    random_sample::define_ordered_alleles();
  }
  // Undoes the constructor on every way out of the run, early returns included: the ordered
  // alleles are released first, then the configured model loci come back.
  ~MajorLocusDrop() {
    if (locus_ < 1) return;
    random_sample::deallocate_ordered_allele();
    cfg.model_loci = saved_loci_;
    cfg.model_locus = saved_locus_;
  }
  // A copy would release the ordered alleles and restore the loci a second time.
  MajorLocusDrop(const MajorLocusDrop&) = delete;
  MajorLocusDrop& operator=(const MajorLocusDrop&) = delete;

  // New genotypes for every person of the pedigree, typed or not.
  void drop(const PedigreeView& pedigree, rng_draws::WichmannHill& stream) const {
    // Each person starts the drop with alleles 1/1 in place of the old genotype, so nobody enters
    // it with an allele below 1, which this option reads as a missing genotype.
    if (locus_ < 1) return;
    for (int32_t i = pedigree.first_person; i <= pedigree.last_twin; ++i) {
      sd.genotype(1, i, locus_) = 1;
      sd.genotype(2, i, locus_) = 1;
    }
    random_sample::simulate_genotypes(pedigree, stream);
  }

 private:
  int32_t locus_;
  int32_t saved_loci_ = 0;
  FArray<int32_t, 1> saved_locus_;
};

}  // namespace

void simulate_traits(rng_draws::WichmannHill& stream, const data_readers::SnpReplay&) {
  SimulationModel model;
  std::optional<scoring_engine::StrainRecords> strain;
  // The order matters: each step relies on the one before it, and the first failure skips the
  // rest, leaving no format lines of the new file written, since records is constructed only
  // afterwards.
  if (!major_locus_usable() || !allocate_model(model, strain) || !read_parameters(model) || !coefficients_ready())
    return;
  const MajorLocusDrop genotypes(model.major_locus);
  SimulatedRecords records;
  FArray<double, 2> values;
  for (const PedigreeView& pedigree : all_pedigrees()) {
    // The drop comes before the draw because the means use the new genotypes. Both advance the
    // same stream, so changing their order, or that of the pedigrees, changes the simulated
    // values.
    genotypes.drop(pedigree, stream);
    const DrawOutcome drawn = draw_pedigree_traits(cfg, model, pedigree, stream, values);
    if (drawn.fault != DrawOutcome::Fault::None) {
      const std::vector<std::string> lines = draw_fault_lines(cfg, model, pedigree, drawn);
      // Pedigrees before this one have already been written, while nothing of this one has. The
      // numbering is not closed.
      return stop({lines.begin(), lines.end()});
    }
    if (!records.write_pedigree(pedigree, values, model.major_locus)) return;
  }
  records.close();
}

}  // namespace parlix::simulate_traits_option
