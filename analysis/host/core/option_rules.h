// What the host does differently from one analysis option to the next: which new files it names
// and opens, what the option needs read, and the few branches of the readers that depend on the
// option. The driver's option table holds one row per option (its entry, the host steps around
// it and these rules) and installs the rules at the start of every run; the control-file check,
// the new-file set-up and the readers ask here, so the table stays the one list of options.
#pragma once

#include <cstdint>
#include <span>

namespace parlix {

struct Constants;

// A rule that depends on the rest of the configuration (model, files given, flags). A null
// condition never holds.
using OptionCondition = bool (*)(const Constants&);

// Whether the run must have, or may keep, a name for one new file.
struct NewFileRule {
  OptionCondition required = nullptr;  // the run fails without a name
  OptionCondition allowed = nullptr;   // a name given is kept though the run could do without it
};

// The new files of an option; the SNP definition and SNP data files go together.
struct NewFileRules {
  NewFileRule definition{};
  NewFileRule map{};
  NewFileRule pedigree{};
  NewFileRule penetrance{};
  NewFileRule snp_definition_and_data{};
  NewFileRule snp_phase{};
};

struct OptionRules {
  int32_t option = 0;
  // The driver has an entry for the option; a control file naming an option without one is
  // refused. Set by the driver from its table.
  bool offered = false;

  // ---- Control file ----
  bool requires_snp_def_file = false;
  bool requires_simulation_file = false;
  // The models the option runs; the control-file check refuses another MODEL. Empty when the
  // option checks its model itself.
  std::span<const int32_t> models{};
  // Without COVARIANCE_CLASS the classes are ADDITIVE and ENVIRONMENTAL.
  bool default_covariance_classes = false;

  // ---- Plot file and new files ----
  OptionCondition plot_file_required = nullptr;
  NewFileRules new_files{};
  // Blank names of the new definition, map and pedigree files default to the input's name.
  bool new_files_named_after_inputs = false;
  // Blank names of the new SNP files default to names built from the SNP input files.
  OptionCondition new_snp_files_named_after_snp_inputs = nullptr;
  // Both or neither of the new pedigree and definition files.
  bool new_pedigree_and_definition_together = false;

  // ---- What the option needs read ----
  // Model loci with unknown allele frequencies get them filled in before the option.
  OptionCondition needs_allele_frequencies = nullptr;
  // The option analyses the quantitative traits, so the persons typed at the SNPs without a value
  // at any trait leave the SNP analyses (the missing-phenotype filter). An option that writes the
  // study back keeps them.
  OptionCondition analyses_traits = nullptr;
  // Without binary SNP files the loci of the definition file stand in for SNPs.
  bool loci_as_snps_without_binary_files = false;
  // The option reads the binary SNP genotypes itself, block by block; the host's read keeps only
  // the counts.
  OptionCondition streams_snp_genotypes = nullptr;

  // ---- Branches of the readers ----
  // The pedigree reader writes the format lines of the new files.
  bool writes_new_file_formats = false;
  // The pedigree reader writes the canonical pedigree file (unit 63) and closes it.
  bool writes_canonical_pedigree = false;
  // The persons of each pedigree keep the order of the pedigree file.
  bool keeps_pedigree_file_order = false;
  // Persons without SNP genotypes leave the run: dropped by the pedigree reader on the
  // typed-at-SNPs column, and when they lose their slot to a filter.
  bool drops_persons_without_snp_genotypes = false;
  // MZ twins may carry different phenotypes at the model loci.
  OptionCondition twin_phenotypes_may_differ = nullptr;
  // An MZ co-twin keeps a blank phenotype at a model locus as read instead of taking its twin's,
  // so that the persons are written back as read (twins with two different phenotypes are still
  // refused).
  bool keeps_cotwin_phenotypes = false;
  // The option analyses the zoom SNP (a warning when a filter drops it).
  OptionCondition uses_zoom_snp = nullptr;
  // The option analyses the major locus (a warning when a filter drops it).
  bool uses_major_locus = false;
  // The option runs the permutation association test (SAMPLES of at least 1 needed).
  OptionCondition runs_permutation_test = nullptr;

  // ---- Branches of the genetic model and the peeling lists ----
  // Founders with a blank population factor take allele frequencies mixed over the populations.
  OptionCondition admixed_founders = nullptr;
  // The model loci recombine freely whatever free_recombination says.
  OptionCondition unlinked_model_loci = nullptr;

  // ---- Models of the analysis ----
  // The variance-component model takes the user's mean, covariance and log-likelihood hooks
  // before the built-in ones.
  bool user_model = false;
  // The estimate summary names the expected-allele effect of the tested locus by the tested SNP's
  // name (one allele-count effect per trait) instead of by the locus's alleles.
  bool allele_effects_named_by_snp = false;
};

namespace option_rules {

// Installs the rules of every option; the table must outlive its use.
void install(std::span<const OptionRules> table);

// The installed rules of `option`, or nullptr when the table has no row for it.
const OptionRules* find(int32_t option);

// The rules of cfg.option; an option without a row has none of the rules.
const OptionRules& current();

// Whether the model loci recombine freely: free_recombination is set, or the rules of cfg.option
// make them unlinked.
bool free_recombination();

// Whether the condition holds for c; a null condition never does.
inline bool holds(OptionCondition condition, const Constants& c) { return condition != nullptr && condition(c); }

}  // namespace option_rules
}  // namespace parlix
