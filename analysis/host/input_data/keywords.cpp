#include "host/input_data/keywords.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "host/core/configuration_record.h"
#include "host/core/fortran_format.h"
#include "host/input_data/control_parse.h"

namespace parlix::input_data {
namespace {

// This file fills in the configuration record.
constinit Constants& cfg = configuration_record;

// Slots of scalar and array variables of the record.
#define INT_VAR(member) [](Constants& c, int) -> int32_t& { return c.member; }
#define INT_ELEMENT(member) [](Constants& c, int i) -> int32_t& { return c.member(i); }
#define REAL_VAR(member) [](Constants& c, int) -> double& { return c.member; }
#define REAL_ELEMENT(member) [](Constants& c, int i) -> double& { return c.member(i); }
#define TEXT_VAR(member) [](Constants& c, int) { return TextRef{c.member.data(), c.member.size()}; }

std::string quoted(std::string_view text) {
  std::string t(text.substr(0, text.find_last_not_of(' ') + 1));
  if (text.find_first_not_of(' ') == std::string_view::npos) return "(blank)";
  return "\"" + t + "\"";
}

std::string text_of(const FixedText<1>& t) { return quoted(t.view()); }

template <std::size_t N>
std::string quoted_fixed(const FixedText<N>& t) {
  return quoted(t.view());
}

std::string real_text(double v) { return fmt::shortest_real_text(v, fmt::ShortestForm::General); }

template <typename List, typename Show>
std::string list_text(const List& list, Show show) {
  std::string s;
  for (const auto& x : list) {
    if (!s.empty()) s += ", ";
    s += show(x);
  }
  return s.empty() ? "(none)" : s;
}

std::string names_text(const std::vector<FixedText<16>>& names) {
  return list_text(names, [](const FixedText<16>& n) { return n.str(); });
}

// ---- Renderers of the special keywords ----
std::string show_list_directed_read(const Constants& c) {
  return "(" + list_text(c.list_directed_read, [](int32_t v) { return std::to_string(v); }) + ")";
}
std::string show_tuning_constant(const Constants& c) {
  return "(" + list_text(c.tuning_constant, real_text) + ")";
}
std::string show_affected_designator(const Constants& c) {
  return "(" + list_text(c.affected_designator, [](const FixedText<10>& t) { return quoted_fixed(t); }) + ")";
}
std::string show_allele_separator(const Constants& c) {
  return "(" + text_of(c.allele_separator(1)) + ", " + text_of(c.allele_separator(2)) + ")";
}
std::string show_ordered_allele_separator(const Constants& c) { return text_of(c.ordered_allele_separator); }
std::string show_interaction_analysis(const Constants& c) { return quoted_fixed(c.interaction_analysis); }
std::string show_base_set(const Constants& c) {
  return quoted_fixed(c.base_set_type) + ", " + std::to_string(c.base_set_size);
}
std::string show_first_included_snp(const Constants& c) {
  return c.first_included_snp_name.is_blank() ? std::to_string(c.first_included_snp) : c.first_included_snp_name.str();
}
std::string show_last_included_snp(const Constants& c) {
  if (!c.last_included_snp_name.is_blank()) return c.last_included_snp_name.str();
  return c.last_included_snp == 0 ? "the last SNP" : std::to_string(c.last_included_snp);
}
std::string show_simple_penetrance(const Constants& c) { return list_text(c.simple_penetrance_values, real_text); }
std::string show_traits(const Constants& c) {
  return list_text(c.trait_requests, [](const TraitRequest& t) {
    return t.variable.str() + " (" + names_text(t.predictors) + ")";
  });
}
std::string show_transforms(const Constants& c) {
  return list_text(c.transform_requests, [](const TransformRequest& t) {
    return t.keyword.str() + " " + t.variable.str();
  });
}
std::string show_covariance_classes(const Constants& c) {
  std::vector<std::string> kinds;
  for (int64_t k = 1; k <= c.covariance_component.size(); ++k) kinds.push_back(c.covariance_component(k).str());
  return list_text(kinds, [](const std::string& s) { return s; });
}
std::string show_model_loci(const Constants& c) {
  return c.model_loci_all == 1 ? "ALL" : names_text(c.model_loci_names);
}
std::string show_retained_predictors(const Constants& c) { return names_text(c.retained_predictor_names); }
std::string show_base_predictors(const Constants& c) {
  std::vector<FixedText<16>> names(c.base_predictor.begin(), c.base_predictor.end());
  return names_text(names);
}
std::string show_superloci(const Constants& c) {
  return list_text(c.superlocus_requests, [](const SuperlocusRequest& s) { return s.name.str(); });
}

const std::vector<KeywordEntry>& table() {
  using K = ValueKind;
  static const std::vector<KeywordEntry> entries = {
      // ---- Input and output files ----
      {.keyword = "LOCUS_FILE", .kind = K::FileName, .text_slot = TEXT_VAR(locus_file),
       .meaning = "Locus definition file (loci, factors, variables); needed unless the option uses none of them."},
      {.keyword = "MAP_FILE", .kind = K::FileName, .text_slot = TEXT_VAR(map_file), .meaning = "Map file."},
      {.keyword = "PEDIGREE_FILE", .kind = K::FileName, .text_slot = TEXT_VAR(pedigree_file),
       .meaning = "Pedigree file. Required."},
      {.keyword = "PENETRANCE_FILE", .kind = K::FileName, .text_slot = TEXT_VAR(penetrance_file),
       .meaning = "Penetrance file of person-specific penetrances; blank = none."},
      {.keyword = "VARIABLE_FILE", .kind = K::FileName, .text_slot = TEXT_VAR(variable_file),
       .meaning = "Variable file describing the quantitative variables; not together with variables in the "
                  "definition file."},
      {.keyword = "SIMULATION_FILE", .kind = K::FileName, .text_slot = TEXT_VAR(simulation_file),
       .meaning = "Trait-simulation parameter file of option 28 ([trait-simulation-file.md](trait-simulation-file.md))."},
      {.keyword = "SNP_DEF_FILE", .kind = K::FileName, .text_slot = TEXT_VAR(snp_def_file),
       .meaning = "SNP definition file; naming it switches SNP_BINARY_FILES on and requires SNP_DATA_FILE."},
      {.keyword = "SNP_DATA_FILE", .kind = K::FileName, .text_slot = TEXT_VAR(snp_data_file),
       .meaning = "Binary SNP data file."},
      {.keyword = "SNP_PHASE_FILE", .kind = K::FileName, .text_slot = TEXT_VAR(snp_phase_file),
       .meaning = "Binary SNP phase file; required when phased and unphased genotypes are mixed."},
      {.keyword = "COEFFICIENT_FILE", .kind = K::FileName, .text_slot = TEXT_VAR(coefficient_file),
       .meaning = "Kinship-coefficient file, read for a QTL covariance class."},
      {.keyword = "ALLELE_COUNT_FILE", .kind = K::FileName, .text_slot = TEXT_VAR(allele_count_file),
       .meaning = "Allele-count file of the QTL association scan; blank = infer genotypes instead."},
      {.keyword = "OUTPUT_FILE", .kind = K::FileName, .text_slot = TEXT_VAR(output_file),
       .meaning = "Output file (messages, listings, reports). Replaced at the start of the run."},
      {.keyword = "SUMMARY_FILE", .kind = K::FileName, .text_slot = TEXT_VAR(summary_file),
       .meaning = "Summary file of result tables; when not given, the output file's name with its extension "
                  "replaced by \".sum\"."},
      {.keyword = "PLOT_FILE", .kind = K::FileName, .text_slot = TEXT_VAR(plot_file),
       .meaning = "Comma-separated plot file."},
      {.keyword = "NEW_DEF_FILE", .kind = K::FileName, .text_slot = TEXT_VAR(new_def_file),
       .meaning = "New definition file written by the option; a default name is built when it is needed."},
      {.keyword = "NEW_MAP_FILE", .kind = K::FileName, .text_slot = TEXT_VAR(new_map_file),
       .meaning = "New map file written by the option; a default name is built when it is needed."},
      {.keyword = "NEW_PED_FILE", .kind = K::FileName, .text_slot = TEXT_VAR(new_ped_file),
       .meaning = "New pedigree file written by the option; a default name is built when it is needed."},
      {.keyword = "NEW_PEN_FILE", .kind = K::FileName, .text_slot = TEXT_VAR(new_pen_file),
       .meaning = "New penetrance file written by the option; a default name is built when it is needed."},
      {.keyword = "NEW_SNP_DEF_FILE", .kind = K::FileName, .text_slot = TEXT_VAR(new_snp_def_file),
       .meaning = "New SNP definition file; a default name is built when it is needed."},
      {.keyword = "NEW_SNP_DATA_FILE", .kind = K::FileName, .text_slot = TEXT_VAR(new_snp_data_file),
       .meaning = "New binary SNP data file; a default name is built when it is needed."},
      {.keyword = "NEW_SNP_PHASE_FILE", .kind = K::FileName, .text_slot = TEXT_VAR(new_snp_phase_file),
       .meaning = "New binary SNP phase file; a default name is built when it is needed."},
      {.keyword = "DL", .kind = K::Code, .text_slot = TEXT_VAR(dl),
       .meaning = "Expert: the word that names the definition file in messages."},

      // ---- File handling and reading modes ----
      {.keyword = "STANDARD_DATA_CHECKING", .kind = K::Flag, .int_slot = INT_VAR(standard_data_checking),
       .meaning = "Read every input file through a cleaned scratch copy (tabs to blanks, CR-LF to LF)."},
      {.keyword = "MAKE_BSD", .kind = K::Flag, .int_slot = INT_VAR(make_bsd),
       .meaning = "Produce a new binary SNP data set (new SNP files get default names): option 25 writes the SNP "
                  "data read, or the text genotypes of the loci that are SNPs."},
      {.keyword = "MAKE_CSV", .kind = K::Flag, .int_slot = INT_VAR(make_csv),
       .meaning = "With option 25, also write a new map file when a map file or binary SNP files are used."},
      {.keyword = "LIST_DIRECTED_READ", .kind = K::Special, .elements = 5, .handler = read_list_directed_read,
       .renderer = show_list_directed_read, .type_text = "flag list (5)",
       .meaning = "Free-format reading of the input files: element 1 definition file, 2 map file, 3 pedigree file, "
                  "4 penetrance file, 5 variable file. Without an index one flag sets all five and turns off the "
                  "pedigree layout detection; LIST_DIRECTED_READ(i) sets element i."},
      {.keyword = "PEDIGREE_LINKAGE_FORMAT", .kind = K::Flag, .int_slot = INT_VAR(pedigree_linkage_format),
       .meaning = "The pedigree file is in LINKAGE-style layout."},
      {.keyword = "READ_PEDIGREE_RECORDS", .kind = K::Flag, .int_slot = INT_VAR(read_pedigree_records),
       .companion = INT_VAR(changed_pedigree_records),
       .meaning = "Each pedigree begins with a pedigree record; giving the keyword turns off its detection."},
      {.keyword = "READ_PEDIGREE_COPIES", .kind = K::Flag, .int_slot = INT_VAR(read_pedigree_copies),
       .meaning = "Pedigree records carry a copy count (implies READ_PEDIGREE_RECORDS)."},
      {.keyword = "MAX_LINE_LEN_PED", .kind = K::Integer, .int_slot = INT_VAR(max_line_len_ped), .min = 256,
       .meaning = "Length of the line buffer of the pedigree reader: a longer line of the pedigree file is an error."},
      {.keyword = "COMMON_LOCUS_ORDER", .kind = K::Flag, .int_slot = INT_VAR(common_locus_order),
       .meaning = "The loci of the penetrance file follow the definition-file order."},
      {.keyword = "MAP_DISTANCE_UNITS", .kind = K::Enumeration, .text_slot = TEXT_VAR(map_distance_units),
       .meaning = "Unit of map distances: BASES, BP, CENTIMORGANS, CM, K-CM, K-M, KB, KILOBASES, "
                  "KOSAMBI-CENTIMORGANS, KOSAMBI-MORGANS, M, MB, MEGABASES, MORGANS, RECOMBINATION-FRACTIONS, RF."},

      // ---- Column formats (expert) ----
      {.keyword = "PED_FORMAT_1_INPUT", .kind = K::Format, .text_slot = TEXT_VAR(ped_format_1_input),
       .meaning = "Expert: pedigree-record format line written at the head of new column-formatted pedigree files."},
      {.keyword = "PED_FORMAT_2_INPUT", .kind = K::Format, .text_slot = TEXT_VAR(ped_format_2_input),
       .meaning = "Expert: person-line format line written at the head of new column-formatted pedigree files."},
      {.keyword = "PED_FORMAT_1_OUTPUT", .kind = K::Format, .text_slot = TEXT_VAR(ped_format_1_output),
       .meaning = "Expert: format of pedigree records in new pedigree files."},
      {.keyword = "PED_FORMAT_2_OUTPUT", .kind = K::Format, .text_slot = TEXT_VAR(ped_format_2_output),
       .meaning = "Expert: format of person lines in new pedigree files."},
      {.keyword = "PEN_FORMAT_INPUT", .kind = K::Format, .text_slot = TEXT_VAR(pen_format_input),
       .meaning = "Column format of penetrance-file lines, used when LIST_DIRECTED_READ(4) is false."},
      {.keyword = "PEN_FORMAT_OUTPUT", .kind = K::Format, .text_slot = TEXT_VAR(pen_format_output),
       .meaning = "Expert: format of the lines of a new penetrance file."},
      {.keyword = "VAR_FORMAT", .kind = K::Format, .text_slot = TEXT_VAR(var_format),
       .meaning = "Column format of variable-file lines, used when LIST_DIRECTED_READ(5) is false."},
      {.keyword = "DEF_FORMAT_1_OUTPUT", .kind = K::Format, .text_slot = TEXT_VAR(def_format_1_output),
       .meaning = "Expert: format of a locus line of a new definition file."},
      {.keyword = "DEF_FORMAT_1_OUTPUT_CSV", .kind = K::Format, .text_slot = TEXT_VAR(def_format_1_output_csv),
       .meaning = "Expert: format of a locus line of a new comma-separated definition file."},
      {.keyword = "DEF_FORMAT_2_OUTPUT", .kind = K::Format, .text_slot = TEXT_VAR(def_format_2_output),
       .meaning = "Expert: format of an allele-frequency line of a new definition file."},
      {.keyword = "DEF_FORMAT_2_OUTPUT_CSV", .kind = K::Format, .text_slot = TEXT_VAR(def_format_2_output_csv),
       .meaning = "Expert: format of an allele-frequency line of a new comma-separated definition file."},
      {.keyword = "DEF_FORMAT_3_OUTPUT", .kind = K::Format, .text_slot = TEXT_VAR(def_format_3_output),
       .meaning = "Expert: format of a phenotype line of a new definition file."},
      {.keyword = "DEF_FORMAT_3_OUTPUT_CSV", .kind = K::Format, .text_slot = TEXT_VAR(def_format_3_output_csv),
       .meaning = "Expert: format of a phenotype line of a new comma-separated definition file."},
      {.keyword = "DEF_FORMAT_4", .kind = K::Format, .text_slot = TEXT_VAR(def_format_4),
       .meaning = "Expert: format of a genotype line of a new definition file."},
      {.keyword = "DEF_FORMAT_4_CSV", .kind = K::Format, .text_slot = TEXT_VAR(def_format_4_csv),
       .meaning = "Expert: format of a genotype line of a new comma-separated definition file."},

      // ---- Codes, designators and factor columns ----
      {.keyword = "MALE", .kind = K::Code, .text_slot = TEXT_VAR(male), .companion = INT_VAR(changed_male_name),
       .meaning = "Sex code of males. Unless given, \"1\" and \"M\" are also accepted."},
      {.keyword = "FEMALE", .kind = K::Code, .text_slot = TEXT_VAR(female),
       .companion = INT_VAR(changed_female_name),
       .meaning = "Sex code of females. Unless given, \"2\" and \"F\" are also accepted."},
      {.keyword = "MISSING_VALUE", .kind = K::Code, .text_slot = TEXT_VAR(missing_value),
       .meaning = "Text of an empty field in the pedigree and penetrance files."},
      {.keyword = "MISSING_QUANTITATIVE_VALUE", .kind = K::Code, .text_slot = TEXT_VAR(missing_quantitative_value),
       .meaning = "Text of a missing quantitative value in the input files."},
      {.keyword = "ABSENT", .kind = K::Real, .real_slot = REAL_VAR(absent),
       .meaning = "Expert: a quantitative value at or above it is missing (and rejected in the data files)."},
      {.keyword = "ALLELE_SEPARATOR", .kind = K::Special, .handler = read_allele_separator,
       .renderer = show_allele_separator, .type_text = "one or two characters",
       .meaning = "Characters accepted between the alleles of an unordered genotype; one character sets both."},
      {.keyword = "ORDERED_ALLELE_SEPARATOR", .kind = K::Special, .handler = read_allele_separator,
       .renderer = show_ordered_allele_separator, .type_text = "one character",
       .meaning = "Separator between the alleles of an ordered (phased) genotype."},
      {.keyword = "AFFECTED_LOCUS_OR_FACTOR", .kind = K::Name, .text_slot = TEXT_VAR(affected_locus_or_factor),
       .meaning = "Locus or factor that carries affection status."},
      {.keyword = "AFFECTED_NUMBER", .kind = K::Integer, .int_slot = INT_VAR(affected_number), .min = 0,
       .meaning = "Phenotype column of affection status, instead of AFFECTED_LOCUS_OR_FACTOR."},
      {.keyword = "AFFECTED_DESIGNATOR", .kind = K::Special, .elements = 2, .handler = read_affected_designator,
       .renderer = show_affected_designator, .type_text = "text 10 list (2)",
       .meaning = "The one or two values that mark a person affected; one value sets both."},
      {.keyword = "ALL_AFFECTED", .kind = K::Flag, .int_slot = INT_VAR(all_affected),
       .meaning = "Everyone counts as affected."},
      {.keyword = "PROBAND", .kind = K::Code, .text_slot = TEXT_VAR(proband),
       .meaning = "Value of the proband factor that marks a proband."},
      {.keyword = "PROBAND_FACTOR", .kind = K::Name, .text_slot = TEXT_VAR(proband_factor),
       .meaning = "Factor that marks probands."},
      {.keyword = "PROBAND_FACTOR_NUMBER", .kind = K::Integer, .int_slot = INT_VAR(proband_factor_number), .min = 0,
       .meaning = "Phenotype column of the proband factor, instead of PROBAND_FACTOR."},
      {.keyword = "ALL_PROBANDS", .kind = K::Flag, .int_slot = INT_VAR(all_probands),
       .meaning = "Every person is a proband."},
      {.keyword = "SNPS_TYPED_DESIGNATOR", .kind = K::Code, .text_slot = TEXT_VAR(snps_typed_designator),
       .meaning = "Value of the SNPS_TYPED_FACTOR that marks a person typed at the SNPs."},
      {.keyword = "SNPS_TYPED_FACTOR", .kind = K::Name, .text_slot = TEXT_VAR(snps_typed_factor),
       .meaning = "Factor that marks persons typed at the SNPs."},
      {.keyword = "SNPS_TYPED_NUMBER", .kind = K::Integer, .int_slot = INT_VAR(snps_typed_number), .min = 0,
       .meaning = "Phenotype column of the SNPs-typed factor, instead of SNPS_TYPED_FACTOR."},
      {.keyword = "ALL_TYPED_AT_SNPS", .kind = K::Flag, .int_slot = INT_VAR(all_typed_at_snps),
       .meaning = "Every person counts as typed at the SNPs. When not given: true exactly when "
                  "SNPS_TYPED_DESIGNATOR is EVERYONE and no SNPs-typed factor is named."},
      {.keyword = "GROUP_FACTOR", .kind = K::Name, .text_slot = TEXT_VAR(group_factor),
       .meaning = "Factor that defines groups (permutation groups, household class)."},
      {.keyword = "GROUP_FACTOR_NUMBER", .kind = K::Integer, .int_slot = INT_VAR(group_factor_number), .min = 0,
       .meaning = "Phenotype column of the group factor, instead of GROUP_FACTOR."},
      {.keyword = "POPULATION_FACTOR", .kind = K::Name, .text_slot = TEXT_VAR(population_factor),
       .meaning = "Factor that gives each person's population."},
      {.keyword = "POPULATION_FACTOR_NUMBER", .kind = K::Integer, .int_slot = INT_VAR(population_factor_number),
       .min = 0, .meaning = "Phenotype column of the population factor, instead of POPULATION_FACTOR."},

      // ---- Counts and the binary SNP data set ----
      {.keyword = "PROBAND_PEDIGREES", .kind = K::Integer, .int_slot = INT_VAR(proband_pedigrees), .min = 0,
       .max = 0, .meaning = "Number of linked proband pedigrees at the end of the file; only 0 is supported."},
      {.keyword = "SNP_BINARY_FILES", .kind = K::Flag, .int_slot = INT_VAR(snp_binary_files),
       .meaning = "SNP genotypes come from the binary SNP files. When not given: true when SNP_DEF_FILE is named."},
      {.keyword = "FIRST_INCLUDED_SNP", .kind = K::Special, .handler = read_included_snp,
       .renderer = show_first_included_snp, .type_text = "integer (at least 1) or SNP name",
       .meaning = "First binary SNP analysed (index or name)."},
      {.keyword = "LAST_INCLUDED_SNP", .kind = K::Special, .handler = read_included_snp,
       .renderer = show_last_included_snp, .type_text = "integer (at least 1) or SNP name",
       .meaning = "Last binary SNP analysed (index or name)."},
      {.keyword = "MIN_SUCCESS_RATE_PER_SNP", .kind = K::Real, .real_slot = REAL_VAR(min_success_rate_per_snp), .real_min = 0.0, .real_max = 1.0,
       .meaning = "SNPs with a lower genotyping success rate are not analysed."},
      {.keyword = "MIN_SUCCESS_RATE_PER_PERSON", .kind = K::Real,
       .real_slot = REAL_VAR(min_success_rate_per_person), .real_min = 0.0, .real_max = 1.0,
       .meaning = "Persons with a lower genotyping success rate are not analysed; 0 disables the filter."},
      {.keyword = "ZOOM_SNP", .kind = K::Integer, .int_slot = INT_VAR(zoom_snp), .min = 0,
       .meaning = "Index of the SNP to zoom in on (the window of FLANKING_SNPS around it); 0 = whole scan."},
      {.keyword = "ZOOM_SNP_NAME", .kind = K::Name, .text_slot = TEXT_VAR(zoom_snp_name),
       .meaning = "Name of the SNP to zoom in on."},
      {.keyword = "MAJOR_LOCUS_NAME", .kind = K::Name, .text_slot = TEXT_VAR(major_locus_name),
       .meaning = "Locus or SNP that is the major locus; the trait simulation (option 28) drops the genotypes of "
                  "a locus of the definition file from the founders and refuses a SNP."},
      {.keyword = "FLANKING_SNPS", .kind = K::Integer, .int_slot = INT_VAR(flanking_snps), .min = 0,
       .max = 1000000000, .meaning = "SNPs on each side of a focal SNP."},
      {.keyword = "SNP_SAMPLING_INCREMENT", .kind = K::Integer, .int_slot = INT_VAR(snp_sampling_increment),
       .min = 1, .meaning = "Step between focal SNPs of the inbred-strain scan and the local SNP kinships."},
      {.keyword = "FILL_IN_MISSING_SNPS", .kind = K::Flag, .int_slot = INT_VAR(fill_missing),
       .meaning = "Fill in missing binary SNP genotypes at random when the SNP data are read."},

      // ---- Option and output control ----
      {.keyword = "OPTION", .kind = K::Integer, .int_slot = INT_VAR(option),
       .meaning = "Analysis option. Required (0 = not given)."},
      {.keyword = "MODEL", .kind = K::Integer, .int_slot = INT_VAR(model),
       .meaning = "Sub-model of the option. Option 20: 1 and 2 scan the loci, 3 is the score test of the STRAIN "
                  "effects ([qtl-association-scan.md](qtl-association-scan.md)). Option 26: the table 1 to 4 of "
                  "maternal-fetal incompatibility."},
      {.keyword = "ECHO", .kind = K::Integer, .int_slot = INT_VAR(echo), .min = 0,
       .meaning = "Echo level of the output file; above 1 lists the input and the control-file settings."},
      {.keyword = "VERBOSE", .kind = K::Flag, .int_slot = INT_VAR(verbose),
       .meaning = "Also write every error and warning to the terminal."},
      {.keyword = "DEBUG_MODE", .kind = K::Flag, .int_slot = INT_VAR(debug_mode),
       .meaning = "Extra diagnostic output of the pedigree-based GWAS."},
      {.keyword = "STATS_BY_SEX", .kind = K::Flag, .int_slot = INT_VAR(stats_by_sex),
       .meaning = "Descriptive statistics of the quantitative variables also by sex (with ECHO above 1)."},
      {.keyword = "DEVIANCES", .kind = K::Flag, .int_slot = INT_VAR(deviances),
       .meaning = "Keep and print per-pedigree deviances."},
      {.keyword = "DEVIANCE_VARIABLE", .kind = K::Name, .text_slot = TEXT_VAR(deviance_variable),
       .meaning = "Variable whose per-pedigree mean ranks the pedigrees in the deviance report."},
      {.keyword = "DEVIANCE_NUMBER", .kind = K::Integer, .int_slot = INT_VAR(deviance_number), .min = 0,
       .meaning = "Index of the deviance-ranking variable, instead of DEVIANCE_VARIABLE."},
      {.keyword = "FISHER_OPTION", .kind = K::Flag, .int_slot = INT_VAR(fisher_option),
       .meaning = "Kinship routines run inside a variance-component analysis."},
      {.keyword = "LIKELIHOOD_ALGORITHM", .kind = K::Integer, .int_slot = INT_VAR(likelihood_algorithm), .min = 1,
       .max = 4,
       .meaning = "How too-complex pedigrees are found: 1 adjusted meioses, 2 peeling cost, 3 both, "
                  "4 pedigree status."},
      {.keyword = "GENOTYPING_ERRORS_POSSIBLE", .kind = K::Flag, .int_slot = INT_VAR(genotyping_errors_possible),
       .meaning = "When false, MZ twins must have equal phenotypes at the model loci."},
      {.keyword = "DEFINED_MISSING_PATTERN", .kind = K::Flag, .int_slot = INT_VAR(defined_missing_pattern),
       .meaning = "Allocates a per-person missing-data flag (all false) for the host; no option of this build reads "
                  "it (the trait simulation, option 28, keeps a value missing only where its mean cannot be formed)."},

      // ---- Variance-component model and estimation ----
      {.keyword = "MULTIVARIATE_NORMAL", .kind = K::Flag, .int_slot = INT_VAR(multivariate_normal),
       .meaning = "Multivariate normal model; false = multivariate t."},
      {.keyword = "STANDARD_ERROR_OPTION", .kind = K::Integer, .int_slot = INT_VAR(standard_error_option), .min = 0,
       .meaning = "0 = no standard errors; 1 or more = standard errors in the fit reports."},
      {.keyword = "INBRED_STRAIN_ASSOCIATION", .kind = K::Flag, .int_slot = INT_VAR(inbred_strain_association),
       .meaning = "Inbred-strain variant of the QTL association."},
      {.keyword = "SNP_BASED_KINSHIPS", .kind = K::Flag, .int_slot = INT_VAR(snp_based_kinships),
       .meaning = "Kinships come from SNP data."},
      {.keyword = "RETAIN_FIRST_LIKELIHOODS", .kind = K::Flag, .int_slot = INT_VAR(retain_first_likelihoods),
       .meaning = "Keep the per-pedigree log-likelihoods of the first fit."},
      {.keyword = "PROBLEM_TITLE", .kind = K::Title, .text_slot = TEXT_VAR(problem_title),
       .meaning = "Title of the estimation problem."},
      {.keyword = "MAXIMUM_ITERATIONS", .kind = K::Integer, .int_slot = INT_VAR(maximum_iterations), .min = 0,
       .meaning = "Iteration limit of the optimiser and of the imputation EM."},
      {.keyword = "MAXIMUM_ITERATIONS_DEFAULT", .kind = K::Integer, .int_slot = INT_VAR(maximum_iterations_default),
       .min = 0, .meaning = "Lower bound of the iteration limit in the pedigree GWAS and QTL fits."},
      {.keyword = "POINTS", .kind = K::Integer, .int_slot = INT_VAR(points), .min = 0,
       .meaning = "Grid points of the inbred-strain score test."},
      {.keyword = "MFG_PAR", .kind = K::Real, .elements = 7, .real_slot = REAL_ELEMENT(mfg_par),
       .meaning = "Log relative risks of maternal-fetal genotype incompatibility: the starting values of option 26 "
                  "([maternal-fetal-incompatibility.md](maternal-fetal-incompatibility.md)); elements its fit does not "
                  "estimate keep them."},
      {.keyword = "COVARIANCE_CLASS", .kind = K::Special, .handler = read_covariance_class,
       .renderer = show_covariance_classes, .type_text = "kind [, factors (at least 0)]",
       .meaning = "One covariance class per line: ADDITIVE, DOMINANCE, QTL, X-ADDITIVE, X-QTL, INBRED-STRAIN, "
                  "HOUSEHOLD or ENVIRONMENTAL, with its number of factors (default: the number of traits). "
                  "The classes are ordered coefficient-based kinds first, then HOUSEHOLD, then ENVIRONMENTAL. "
                  "Options 20, 29 and 31 default to ADDITIVE and ENVIRONMENTAL.",
       .repeatable = true},

      // ---- SNP association, lasso and interaction settings ----
      {.keyword = "SNP_DOMINANCE_MODEL", .kind = K::Integer, .int_slot = INT_VAR(snp_dominance_model), .min = 0, .max = 3,
       .meaning = "0 codominant, 1 first allele dominant, 2 first allele recessive, 3 best of the three."},
      {.keyword = "UNIFORM_WEIGHT", .kind = K::Flag, .int_slot = INT_VAR(uniform_weight),
       .meaning = "Equal SNP weights instead of frequency-dependent ones."},
      {.keyword = "DO_MARGINAL_ANALYSIS", .kind = K::Flag, .int_slot = INT_VAR(do_marginal_analysis),
       .meaning = "Run the marginal single-SNP tests."},
      {.keyword = "DO_LASSO_ANALYSIS", .kind = K::Flag, .int_slot = INT_VAR(do_lasso_analysis),
       .meaning = "Run the lasso selection."},
      {.keyword = "PAIRWISE_ANALYSIS", .kind = K::Special, .handler = read_pairwise_analysis,
       .renderer = show_interaction_analysis, .type_text = "word (text 8)",
       .meaning = "Sets the interaction request: BASE-ALL or BASEBASE (pairwise), NO or NONE (off)."},
      {.keyword = "LASSO_INTERACTION", .kind = K::Special, .handler = read_lasso_interaction,
       .renderer = show_interaction_analysis, .type_text = "flag or word",
       .meaning = "Sets the interaction request: true = LASSO, false = NONE. The later of PAIRWISE_ANALYSIS and "
                  "LASSO_INTERACTION wins."},
      {.keyword = "INTERACTION_LEVELS", .kind = K::Integer, .int_slot = INT_VAR(interaction_levels), .min = 0,
       .meaning = "Highest interaction order; 0 or 1 switches interactions off."},
      {.keyword = "BASE_SET", .kind = K::Special, .handler = read_base_set, .renderer = show_base_set,
       .type_text = "type and/or size (at least 0)",
       .meaning = "Base set of the pairwise interactions: a type (MARGINAL or LASSO) and a size, in either order."},
      {.keyword = "BASE_PREDICTOR", .kind = K::Special, .handler = read_base_predictor,
       .renderer = show_base_predictors, .type_text = "names, appending",
       .meaning = "User base predictors of the pairwise interaction analysis (upper-cased).", .repeatable = true},
      {.keyword = "BASE_PREDICTORS", .kind = K::Special, .handler = read_base_predictor,
       .renderer = show_base_predictors, .type_text = "names, appending", .meaning = "Same as BASE_PREDICTOR.",
       .repeatable = true},
      {.keyword = "LASSO_PROPORTION", .kind = K::Real, .real_slot = REAL_VAR(lasso_proportion), .real_min = 0.0, .real_max = 1.0,
       .meaning = "Share of the lasso penalty on single predictors (the rest on groups)."},
      {.keyword = "TUNING_CONSTANT", .kind = K::Special, .elements = 2, .handler = read_tuning_constant,
       .renderer = show_tuning_constant, .type_text = "real list (2), at least 0",
       .meaning = "Lasso tuning constants: one value without index sets element 2 (the lasso lambda); "
                  "TUNING_CONSTANT(i) sets element i."},
      {.keyword = "DESIRED_PREDICTORS", .kind = K::Integer, .elements = 5, .int_slot = INT_ELEMENT(desired_predictors), .min = 0,
       .meaning = "1 top rows listed and retested (0: none retested), 2 lasso predictors sought, 3 predictors in the interaction "
                  "analysis, 4 rows listed without retests, 5 informative SNPs of ancestry model 3."},
      {.keyword = "RETAINED_PREDICTOR", .kind = K::Special, .handler = read_retained_predictor,
       .renderer = show_retained_predictors, .type_text = "names, appending",
       .meaning = "Predictors always kept in the lasso model (SNP names, SNP group names or other predictors).",
       .repeatable = true},
      {.keyword = "ESTIMATION_THRESHOLD", .kind = K::Real, .real_slot = REAL_VAR(score_to_lrt_threshold), .real_min = 0.0, .real_max = 1.0,
       .meaning = "Estimates and likelihood-ratio tests only for predictors with a marginal p-value below it."},
      {.keyword = "MIN_MINOR_ALLELE_COUNT", .kind = K::Integer, .int_slot = INT_VAR(min_minor_allele_count), .min = 0,
       .meaning = "SNPs with a smaller minor-allele count are skipped by the pedigree GWAS."},
      {.keyword = "IBS_KERNEL", .kind = K::Integer, .int_slot = INT_VAR(ibs_kernel), .min = 1, .max = 4,
       .meaning = "Kernel of the SNP-set score test, 1 to 4."},

      // ---- Settings of the other analyses ----
      {.keyword = "NUMBER_OF_MARKERS_INCLUDED", .kind = K::Integer, .int_slot = INT_VAR(markers_included), .min = 1,
       .meaning = "Consecutive model loci per window (superloci, case-control and equilibrium tests)."},
      {.keyword = "EQUILIBRIUM_FREQUENCIES", .kind = K::Flag, .int_slot = INT_VAR(equilibrium_frequencies),
       .meaning = "Superlocus allele frequencies as products of the component frequencies."},
      {.keyword = "IMPUTATION_METHOD", .kind = K::Enumeration, .text_slot = TEXT_VAR(imputation_method),
       .meaning = "BEST_HAPLOTYPE_PAIR imputes the best haplotype pair; anything else the most probable genotype."},
      {.keyword = "CONVERGENCE_CRITERION", .kind = K::Real, .real_slot = REAL_VAR(convergence_criterion), .real_min = 0.0,
       .meaning = "Convergence tolerance of the haplotype-frequency EM."},
      {.keyword = "CANDIDATE_ORDERS", .kind = K::Integer, .int_slot = INT_VAR(candidate_orders), .min = 0,
       .meaning = "Best locus orders kept by the marker-order search (a library routine no option runs)."},
      {.keyword = "PSEUDO_ALLELES", .kind = K::Real, .real_slot = REAL_VAR(pseudo_alleles), .real_min = 0.0,
       .meaning = "Weight of the prior pseudo-counts in gene-counting allele frequencies."},
      {.keyword = "SAMPLES", .kind = K::Integer, .int_slot = INT_VAR(samples), .min = 0,
       .meaning = "Monte-Carlo samples for empirical p-values; at least 1 for the permutation test of option 20 "
                  "model 2."},
      {.keyword = "REPETITIONS", .kind = K::Integer, .int_slot = INT_VAR(repetitions), .min = 0,
       .meaning = "Replicates per pedigree of the allele-sharing p-values; 0 = full enumeration."},
      {.keyword = "KONG_AND_COX", .kind = K::Code, .text_slot = TEXT_VAR(kong_and_cox),
       .meaning = "Any non-blank text also computes the Kong and Cox allele-sharing statistics."},
      {.keyword = "GENDER_NEUTRAL", .kind = K::Flag, .int_slot = INT_VAR(gender_neutral),
       .meaning = "The transmission/disequilibrium test counts both parents in one round."},
      {.keyword = "MAXIMUM_KINSHIP_PAIRS", .kind = K::Integer, .int_slot = INT_VAR(maximum_kinship_pairs), .min = 0,
       .meaning = "Person pairs listed by the kinship options."},
      {.keyword = "PRINCIPAL_COMPONENTS", .kind = K::Integer, .int_slot = INT_VAR(principal_components), .min = 0,
       .meaning = "Principal components of ancestry model 4 (must be positive there)."},

      // ---- Thresholds and defaults ----
      {.keyword = "COMPLEXITY_THRESHOLD", .kind = K::Real, .real_slot = REAL_VAR(complexity_threshold), .real_min = 0.0,
       .meaning = "Pedigrees whose peeling cost exceeds it are skipped."},
      {.keyword = "MAXIMUM_ADJUSTED_MEIOSES", .kind = K::Integer, .int_slot = INT_VAR(maximum_adjusted_meioses), .min = 0,
       .meaning = "Pedigrees with more adjusted meioses (at most 31) are skipped by the descent-graph methods."},
      {.keyword = "PEDIGREE_CUT_POINT", .kind = K::Real, .real_slot = REAL_VAR(pedigree_cut_point),
       .companion = INT_VAR(changed_pedigree_cut_point), .real_min = 0.0, .real_max = 1.0,
       .meaning = "P-value cut-off for listing outlier pedigrees (kinship threshold of the SNP kinship model)."},
      {.keyword = "PERSON_CUT_POINT", .kind = K::Real, .real_slot = REAL_VAR(person_cut_point), .real_min = 0.0, .real_max = 1.0,
       .meaning = "P-value cut-off for listing outlier persons."},
      {.keyword = "INDICATOR_THRESHOLD", .kind = K::Real, .real_slot = REAL_VAR(indicator_threshold),
       .meaning = "Cut point of the ABOVE_THRESHOLD and BELOW_THRESHOLD transforms."},
      {.keyword = "DEFAULT_PENETRANCE", .kind = K::Real, .real_slot = REAL_VAR(default_penetrance), .real_min = 0.0, .real_max = 1.0,
       .meaning = "Penetrance of genotypes not listed in the penetrance file."},
      {.keyword = "SEED1", .kind = K::Integer, .int_slot = INT_VAR(seed1), .min = 1, .max = 30268,
       .meaning = "First seed of the random generator."},
      {.keyword = "SEED2", .kind = K::Integer, .int_slot = INT_VAR(seed2), .min = 1, .max = 30306,
       .meaning = "Second seed of the random generator."},
      {.keyword = "SEED3", .kind = K::Integer, .int_slot = INT_VAR(seed3), .min = 1, .max = 30322,
       .meaning = "Third seed of the random generator."},

      // ---- Traits, model loci, maps and penetrances ----
      {.keyword = "QUANTITATIVE_TRAIT", .kind = K::Special, .handler = read_quantitative_trait,
       .renderer = show_traits, .type_text = "variable [, predictors]",
       .meaning = "One trait per line: its variable and the predictors of its mean (GRAND or GRAND_MEAN, SEX, "
                  "STRAIN, variable or factor names; default GRAND).",
       .repeatable = true},
      {.keyword = "TRAIT", .kind = K::Special, .handler = read_quantitative_trait, .renderer = show_traits,
       .type_text = "variable [, predictors]", .meaning = "Same as QUANTITATIVE_TRAIT.", .repeatable = true},
      {.keyword = "TRANSFORM", .kind = K::Special, .handler = read_transform, .renderer = show_transforms,
       .type_text = "keyword, variable [, exponent]",
       .meaning = "One transformation per line, applied in file order: ABOVE_THRESHOLD, BELOW_THRESHOLD, "
                  "DEGENDER, INDICATOR, LOG, POWER (with its exponent), RANK or STANDARDIZE.",
       .repeatable = true},
      {.keyword = "MODEL_LOCI", .kind = K::Special, .handler = read_model_loci, .renderer = show_model_loci,
       .type_text = "locus names or ALL, appending",
       .meaning = "Model loci in analysis order (the analyses along a map take them in map order); default "
                  "every genetic locus except the affection locus.",
       .repeatable = true},
      {.keyword = "POINTS_PER_INTERVAL", .kind = K::Integer, .int_slot = INT_VAR(points_per_interval),
       .min = 0, .max = 1000, .meaning = "Extra map points inside each interval between model loci adjacent on the map."},
      {.keyword = "MB_PER_CM", .kind = K::Real, .real_slot = REAL_VAR(mb_per_cm), .real_min = 0.0,
       .meaning = "Megabases per centimorgan for physical map positions."},
      {.keyword = "SIMPLE_PENETRANCE", .kind = K::Special, .handler = read_simple_penetrance,
       .renderer = show_simple_penetrance, .type_text = "real list, 0 to 1",
       .meaning = "Penetrances of the affection locus for affected persons: n*n values row by row, or n(n+1)/2 "
                  "values in the order (1,1), (1,2), (2,2), (1,3), ..."},
      {.keyword = "SUPERLOCUS", .kind = K::Special, .handler = read_superlocus, .renderer = show_superloci,
       .type_text = "name : loci",
       .meaning = "A superlocus of option 18 and the loci it combines (at most 5, all X-linked or all "
                  "autosomal), one per line.",
       .repeatable = true},
  };
  return entries;
}

#undef INT_VAR
#undef INT_ELEMENT
#undef REAL_VAR
#undef REAL_ELEMENT
#undef TEXT_VAR

std::string markdown_cell(std::string text) {
  std::string out;
  for (char ch : text) {
    if (ch == '|') out += '\\';
    out += ch;
  }
  return out;
}

}  // namespace

std::span<const KeywordEntry> keyword_table() { return table(); }

const KeywordEntry* find_keyword(std::string_view keyword) {
  for (const KeywordEntry& e : table())
    if (e.keyword == keyword) return &e;
  return nullptr;
}

// Type of a keyword's value as the documentation shows it.
static std::string type_text(const KeywordEntry& e) {
  Constants& c = cfg;  // only the lengths of texts are read
  std::string t;
  switch (e.kind) {
    case ValueKind::FileName: return "file name";
    case ValueKind::Format: return "format";
    case ValueKind::Title: return "text " + std::to_string(e.text_slot(c, 1).length);
    case ValueKind::Code: return "text " + std::to_string(e.text_slot(c, 1).length);
    case ValueKind::Name: return "name";
    case ValueKind::Enumeration: return "word";
    case ValueKind::Integer: t = "integer"; break;
    case ValueKind::Real: t = "real"; break;
    case ValueKind::Flag: t = "flag"; break;
    case ValueKind::Special: return std::string(e.type_text);
  }
  if (e.elements > 1) t += " list (" + std::to_string(e.elements) + ")";
  if (const std::string range = allowed_range(e); !range.empty()) t += ", " + range;
  return t;
}

std::string allowed_range(const KeywordEntry& e) {
  const auto range = [](std::string low, std::string high, bool has_low, bool has_high) -> std::string {
    if (has_low && has_high) return low == high ? "only " + low : low + " to " + high;
    if (has_low) return "at least " + low;
    if (has_high) return "at most " + high;
    return "";
  };
  if (e.kind == ValueKind::Integer)
    return range(std::to_string(e.min), std::to_string(e.max), e.min != INT32_MIN, e.max != INT32_MAX);
  if (e.kind == ValueKind::Real)
    return range(real_text(e.real_min), real_text(e.real_max), std::isfinite(e.real_min), std::isfinite(e.real_max));
  return "";
}

std::string render_setting(const KeywordEntry& e, const Constants& record) {
  Constants& c = const_cast<Constants&>(record);  // slots give writable references; nothing is written
  auto one = [&](int i) -> std::string {
    switch (e.kind) {
      case ValueKind::Integer:
      case ValueKind::Flag: return std::to_string(e.int_slot(c, i));
      case ValueKind::Real: return real_text(e.real_slot(c, i));
      default: {
        TextRef t = e.text_slot(c, i);
        return quoted(std::string_view(t.data, t.length));
      }
    }
  };
  if (e.kind == ValueKind::Special) return e.renderer(record);
  if (e.elements == 1) return one(1);
  std::string s = "(";
  for (int i = 1; i <= e.elements; ++i) s += (i > 1 ? ", " : "") + one(i);
  return s + ")";
}

std::string keyword_reference_markdown() {
  Constants fresh{};  // the initial values
  std::string md =
      "# Control-file keywords\n"
      "\n"
      "<!-- Generated from the keyword table of analysis/host/input_data/keywords.cpp; do not edit by hand.\n"
      "     Refresh: PARLIX_UPDATE_DOCS=1 build/debug/tests/parlix_unit_tests --source control_file_doc_test -->\n"
      "\n"
      "`parlix CONTROL_FILE` runs the analysis that the control file describes; `parlix --version` prints\n"
      "the version. The exit status is 0 when the analysis option finished, 1 when the run stopped on an\n"
      "error, and 2 when the command line does not name exactly one control file.\n"
      "\n"
      "A control file holds one assignment per logical line, `KEYWORD = value` or `KEYWORD(i) = value`:\n"
      "\n"
      "- A line whose last significant character is `&` continues on the next line. The `&` is dropped and\n"
      "  the pieces are joined with nothing between them, so start the continuation with a blank or end the\n"
      "  line with a comma before the `&`. A blank line after a continued line ends it.\n"
      "- `!` starts a comment outside quotes; `#` is an ordinary character. Blank lines are skipped.\n"
      "- Keywords are case-insensitive.\n"
      "- Values are separated by blanks or commas; `'...'` or `\"...\"` quote a value; `r*value` repeats a\n"
      "  value; two adjacent commas leave an element as it was.\n"
      "- File names, formats and titles are the whole text after `=` (one pair of enclosing quotes removed);\n"
      "  case and inner blanks are kept. A file name may hold up to 1024 characters.\n"
      "- Codes and names keep their case; words (enumerations) are upper-cased. A longer text than the\n"
      "  setting holds is shortened with a warning.\n"
      "- Integers are an optional sign and digits; reals take the forms `1.5`, `.5`, `5.`, `1E-3`, `1D-3`.\n"
      "- Flags: `T`, `TRUE`, `.TRUE.`, `Y`, `YES`, `ON`, `1` are true; `F`, `FALSE`, `.FALSE.`, `N`, `NO`,\n"
      "  `OFF`, `0` are false (any case).\n"
      "- Lists: `KEYWORD = v1, v2, ...` fills elements 1, 2, ...; `KEYWORD(i) = v` sets element i.\n"
      "- A keyword given twice: the last value is used, with a warning. Repeatable keywords (marked below)\n"
      "  add an entry on every line.\n"
      "- A numeric keyword takes only the values of its range (the Type column below); a value outside it\n"
      "  is refused with a message naming the keyword, its line and the range.\n"
      "- Every fault of the file (a line without `=`, an unknown keyword or index, a value that cannot be\n"
      "  read or lies outside its range, more values than the keyword holds, a missing OPTION or\n"
      "  PEDIGREE_FILE, an unavailable option) is reported, naming the control file; then the run stops\n"
      "  with exit status 1 before any output file is written.\n"
      "- Every file the run writes (output, summary, plot and new files, also those named by default) is\n"
      "  compared with every file it reads and with every other file it writes, as files: a link, `./x`,\n"
      "  `d/../x` and an absolute path all reach x. A clash is an error naming both keywords and the file;\n"
      "  the run stops with exit status 1 before any file is opened.\n"
      "- A UTF-8 byte-order mark at the start of the file is skipped. A line longer than 16384 characters\n"
      "  or holding a NUL byte or a byte-order mark stops the run with a message naming the line.\n"
      "- Names of traits, factors, loci and SNPs are looked up after the definition files are read.\n"
      "- Option 26 runs the maternal-fetal genotype incompatibility analysis of the first model locus\n"
      "  (MODEL 1 to 4, starting values MFG_PAR; [maternal-fetal-incompatibility.md](maternal-fetal-incompatibility.md)).\n"
      "- The marker-order search, the Watterson homozygosity test and the reopening of new output files\n"
      "  for a further pass are routines of the library that no option runs; CANDIDATE_ORDERS is read and\n"
      "  checked for the search, and changes no run today.\n"
      "\n"
      "| Keyword | Type | Default | Meaning |\n"
      "|---|---|---|---|\n";
  for (const KeywordEntry& e : table()) {
    std::string meaning(e.meaning);
    if (e.repeatable) meaning += " Repeatable.";
    md += "| " + std::string(e.keyword) + " | " + markdown_cell(type_text(e)) + " | " +
          markdown_cell(render_setting(e, fresh)) + " | " + markdown_cell(meaning) + " |\n";
  }
  return md;
}

}  // namespace parlix::input_data
