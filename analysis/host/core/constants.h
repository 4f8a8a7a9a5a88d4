// The configuration record: every control-file setting and the dimensions of the data set, each
// under its keyword's name.
//
// Who writes it: the control-file and definition readers (host/input_data/), the data readers
// that set the data set's dimensions (input/) and the driver fill it in through the writable
// record of configuration_record.h, as do tests, benchmarks and tools when they set up a run.
// Everything below the driver (engines/, model/, support/, options/, probability/) reads it
// through the const view `cfg` declared here, so the compiler refuses a write there. What a
// run reports back to the driver (stop and finish flags, skipped pedigrees, notes owed at the
// end) is not a setting: it lives in RunStatus (run_status.h), as `sd.run_status`.
//
// The 234 variables come first, numbered in the order of the configuration table
// (docs/control-file.md lists the keywords that set them, with their types and defaults); the
// numbers of the run status fields that moved to RunStatus, of the fit settings that travel in a
// FitSpec and of the fields nothing read are left out. Host-only members follow
// them: values the host itself keeps (summary file, map and penetrance settings, covariance
// classes) and the names the control file gives, which the host resolves to indices once the
// definition files are read.
#pragma once

#include <cstdint>
#include <vector>

#include "farray.h"
#include "fixed_text.h"

namespace parlix {

// Numbered units of the run.
inline constexpr int screen_unit = 6;
inline constexpr int output_unit = 50;
inline constexpr int summary_unit = 51;
inline constexpr int plot_unit = 52;
inline constexpr int new_def_unit = 61;
inline constexpr int new_map_unit = 62;
inline constexpr int new_ped_unit = 63;
inline constexpr int new_pen_unit = 64;
inline constexpr int new_snp_def_unit = 71;
inline constexpr int new_snp_phase_unit = 72;
inline constexpr int new_snp_data_unit = 73;
inline constexpr int locus_unit = 11;       // definition file (host)
inline constexpr int control_unit = 10;     // control file (host)
inline constexpr int map_unit = 12;         // map file (host)
inline constexpr int snp_def_unit = 21;     // SNP definition file (host)
inline constexpr int pedigree_unit = 13;
inline constexpr int penetrance_unit = 14;
inline constexpr int variable_unit = 15;
inline constexpr int simulation_unit = 16;
inline constexpr int snp_phase_unit = 22;
inline constexpr int snp_data_unit = 23;
inline constexpr int coefficient_unit = 31;
inline constexpr int map_position_unit = 32;
inline constexpr int allele_count_unit = 33;
inline constexpr int allele_key_unit = 34;
inline constexpr int pedigree_scratch_unit = 90;
inline constexpr int continuation_scratch_unit = 91;

using FileName = FixedText<1024>;
using FormatText = FixedText<128>;

// One QUANTITATIVE_TRAIT line: the trait's variable and its mean-model predictor names
// (GRAND, SEX, STRAIN, a variable or a factor), expanded once the pedigree file is read.
struct TraitRequest {
  FixedText<16> variable;
  std::vector<FixedText<16>> predictors;
};

// One TRANSFORM line, kept by variable name until the variable records exist.
struct TransformRequest {
  FixedText<64> keyword;
  FixedText<16> variable;
  double parameter = 0.0;
};

// One SUPERLOCUS line: the superlocus name and the loci it combines.
struct SuperlocusRequest {
  FixedText<16> name;
  std::vector<FixedText<16>> loci;
};

struct Constants {
  // ---- Input and output file names ----
  FileName control_file;                                   // 1
  FileName locus_file;                                     // 2
  FixedText<10> dl{"DEFINITION"};                          // 3
  FileName map_file;                                       // 4
  FileName pedigree_file;                                  // 5
  FileName penetrance_file;                                // 6
  FileName variable_file;                                  // 7
  FileName simulation_file;                                // 8
  FileName snp_def_file;                                   // 9
  FileName snp_data_file;                                  // 10
  FileName snp_phase_file;                                 // 11
  FileName coefficient_file;                               // 12
  FileName allele_count_file;                              // 13
  FileName output_file{"parlix.out"};                      // 14
  FileName plot_file;                                      // 15
  FileName new_def_file;                                   // 16
  FileName new_map_file;                                   // 17
  FileName new_ped_file;                                   // 18
  FileName new_pen_file;                                   // 19
  FileName new_snp_def_file;                               // 20
  FileName new_snp_data_file;                              // 21
  FileName new_snp_phase_file;                             // 22

  // ---- File handling and reading modes ----
  int32_t output_file_open = 0;                            // 23
  int32_t standard_data_checking = 0;                      // 24
  int32_t make_bsd = 0;                                    // 25
  int32_t make_csv = 0;                                    // 26
  // Elements: 1 definition file, 2 map file, 3 pedigree file, 4 penetrance file, 5 variable file.
  Fixed1<int32_t, 5> list_directed_read{{1, 1, 1, 1, 1}};  // 27
  Fixed1<int32_t, 5> changed_list_read{};                  // 28
  int32_t changed_default_list_read = 0;                   // 29
  int32_t pedigree_linkage_format = 0;                     // 30
  int32_t read_pedigree_records = 0;                       // 31
  int32_t changed_pedigree_records = 0;                    // 32
  int32_t read_pedigree_copies = 0;                        // 33
  int32_t max_line_len_ped = 16384;                        // 34
  int32_t common_locus_order = 0;                          // 35
  FixedText<32> map_distance_units{"CENTIMORGANS"};        // 36

  // ---- Column formats ----
  FormatText ped_format_1_user;                                                     // 37
  FormatText ped_format_2_user;                                                     // 38
  FormatText ped_format_1_input{"(A8,1X,A11,1X,A8)"};                               // 39
  FormatText ped_format_2_input{"(A11,9999(1X,A16))"};                              // 40
  FormatText ped_format_1_output{"(I8,',',A11,:,',',I8)"};                          // 41
  FormatText ped_format_2_output{"(A11,9999(:,',',A16))"};                          // 42
  FormatText pen_format_input{"(A8,1X,A8,1X,A16,1X,A17,1X,A16)"};                   // 43
  FormatText pen_format_output{"(A11,',',A8,',',A16,',',A17,',',A16,:,',',A10)"};   // 44
  FormatText var_format{"(A16,1X,A16,1X,A16)"};                                     // 45
  FormatText def_format_1_output{"(A8,1X,A8,1X,I4,1X,I4)"};                         // 46
  FormatText def_format_1_output_csv{"(A16,',',A8,',',I4,',',I4)"};                 // 47
  FormatText def_format_2_output{"(A8,9999(:,1X,F10.7))"};                          // 48
  FormatText def_format_2_output_csv{"(A8,9999(:,',',A16))"};                       // 49
  FormatText def_format_3_output{"(A10,1X,I6)"};                                    // 50
  FormatText def_format_3_output_csv{"(A10,',',I6)"};                               // 51
  FormatText def_format_4{"(A)"};                                                   // 52
  FormatText def_format_4_csv{"(A)"};                                               // 53

  // ---- Codes, designators and factor columns ----
  FixedText<8> male{"M"};                                                  // 54
  FixedText<8> female{"F"};                                                // 55
  int32_t changed_male_name = 0;                                           // 56
  int32_t changed_female_name = 0;                                         // 57
  FixedText<4> missing_value{"."};                                         // 58
  FixedText<4> missing_quantitative_value{"."};                            // 59
  double absent = 1.0e20;                                                  // 60
  Fixed1<FixedText<1>, 2> allele_separator{{FixedText<1>("/"), FixedText<1>("-")}};  // 61
  FixedText<1> ordered_allele_separator{"|"};                              // 62
  int32_t affected_number = 0;                                             // 63
  Fixed1<FixedText<10>, 2> affected_designator{{FixedText<10>("2"), FixedText<10>("2")}};  // 64
  FixedText<16> affected_locus_or_factor;                                  // 65
  int32_t all_affected = 0;                                                // 66
  FixedText<10> proband{"1"};                                              // 67
  int32_t proband_factor_number = 0;                                       // 68
  int32_t all_probands = 0;                                                // 69
  FixedText<10> snps_typed_designator{"EVERYONE"};                         // 70
  int32_t snps_typed_number = 0;                                           // 71
  // 1 with the default designator and no SNPS_TYPED_FACTOR; the control-file reader
  // recomputes it when ALL_TYPED_AT_SNPS is not given.
  int32_t all_typed_at_snps = 1;                                           // 72
  int32_t group_factor_number = 0;                                         // 73
  int32_t population_factor_number = 0;                                    // 74

  // ---- Counts of the data set ----
  int32_t pedigrees = 0;                                                   // 75
  int32_t people = 0;                                                      // 76
  int32_t phenotypes = 0;                                                  // 77
  int32_t loci = 0;                                                        // 78
  int32_t model_loci = 0;                                                  // 79
  int32_t variables = 0;                                                   // 80
  int32_t quantitative_traits = 0;                                         // 81
  int32_t variable_transforms = 0;                                         // 82
  int32_t females = 0;                                                     // 83
  int32_t males = 0;                                                       // 84
  int32_t twins = 0;                                                       // 85
  int32_t probands = 0;                                                    // 86
  int32_t total_affecteds = 0;                                             // 87
  int32_t nuclear_families = 0;                                            // 88
  int32_t populations = 1;                                                 // 89
  int32_t groups = 1;                                                      // 90
  int32_t proband_pedigrees = 0;                                           // 91
  int32_t map_points = 0;                                                  // 92
  int32_t standard_snps = 0;                                               // 93
  int32_t superloci = 0;                                                   // 94
  int32_t snp_groups = 0;                                                  // 95
  int32_t unassigned_snps = 0;                                             // 96

  // ---- Binary SNP data set ----
  int32_t snp_binary_files = 0;                                            // 97
  int32_t binary_snps = 0;                                                 // 98
  int32_t snps_to_analyze = 0;                                             // 99
  int32_t xlinked_snps = 0;                                                // 100
  int32_t total_snps = 0;                                                  // 101
  int32_t total_typed_at_snps = 0;                                         // 102
  int32_t all_phased = 0;                                                  // 103
  int32_t all_unphased = 0;                                                // 104
  int32_t all_snps_autosomal = 0;                                          // 105
  int32_t all_snps_xlinked = 0;                                            // 106
  int32_t missing_snp_bit_data = 0;                                        // 107
  int32_t heterozygote_xlinked_males = 0;                                  // 108
  int32_t included_snps_defined = 0;                                       // 109
  int32_t first_included_snp = 1;                                          // 110
  // 0 until the SNP definition file sets it to `binary_snps` (unless given).
  int32_t last_included_snp = 0;                                           // 111
  double min_success_rate_per_snp = 0.0;                                   // 112
  double min_success_rate_per_person = 0.0;                                // 113
  int32_t zoom_snp = 0;                                                    // 114
  FixedText<16> zoom_snp_name;                                             // 115
  int32_t zoom_warned = 0;                                                 // 116
  int32_t major_locus = 0;                                                 // 117
  FixedText<16> major_locus_name;                                          // 118
  int32_t major_snp = 0;                                                   // 119
  int32_t major_warned = 0;                                                // 120
  int32_t flanking_snps = 5;                                               // 121
  int32_t snp_sampling_increment = 1;                                      // 122

  // ---- Option and output control ----
  int32_t option = 0;                                                      // 125
  int32_t model = 1;                                                       // 126
  int32_t echo = 1;                                                        // 127
  int32_t verbose = 1;                                                     // 128
  int32_t debug_mode = 0;                                                  // 129
  int32_t stats_by_sex = 0;                                                // 131
  int32_t deviances = 0;                                                   // 132
  int32_t deviance_number = 0;                                             // 133
  int32_t fisher_option = 0;                                               // 134
  int32_t likelihood_algorithm = 2;                                        // 135
  int32_t genotyping_errors_possible = 0;                                  // 136
  int32_t defined_missing_pattern = 0;                                     // 137

  // ---- Variance-component model and estimation ----
  int32_t covariance_classes = 0;                                          // 139
  int32_t additive_component = 0;                                          // 140
  int32_t dominance_component = 0;                                         // 141
  int32_t environmental_component = 0;                                     // 142
  int32_t group_component = 0;                                             // 143
  int32_t qtl_component = 0;                                               // 144
  int32_t x_linked_additive_component = 0;                                 // 145
  int32_t x_linked_qtl_component = 0;                                      // 146
  int32_t xx_additive_parameter = 0;                                       // 147
  int32_t xx_qtl_parameter = 0;                                            // 148
  int32_t include_x_qtl_component = 1;                                     // 149
  int32_t parameters = 0;                                                  // 150
  int32_t mean_parameters = 0;                                             // 151
  int32_t constraints = 0;                                                 // 152
  int32_t multivariate_normal = 1;                                         // 153
  int32_t standard_error_option = 1;                                       // 155
  int32_t inbred_strain_association = 0;                                   // 156
  int32_t use_expected_alleles = 0;                                        // 157
  int32_t snp_based_kinships = 0;                                          // 158
  int32_t diagonal_covariance_matrices = 0;                                // 160
  int32_t retain_first_likelihoods = 1;                                    // 161
  FixedText<128> problem_title;                                            // 163
  int32_t maximum_iterations = 100;                                        // 166
  int32_t maximum_iterations_default = 100;                                // 167
  int32_t points = 0;                                                      // 170
  Fixed1<double, 7> mfg_par{};                                             // 171

  // ---- SNP association, lasso and interaction settings ----
  int32_t snp_dominance_model = 0;                                         // 172
  int32_t uniform_weight = 0;                                              // 173
  int32_t do_marginal_analysis = 1;                                        // 174
  int32_t do_lasso_analysis = 0;                                           // 175
  int32_t do_interaction_analysis = 0;                                     // 176
  FixedText<8> interaction_analysis{"NOT_SET"};                            // 177
  int32_t interaction_levels = 2;                                          // 178
  FixedText<8> base_set_type{"MARGINAL"};                                  // 179
  int32_t base_set_size = 0;                                               // 180
  int32_t base_predictors = 0;                                             // 181
  FArray<FixedText<16>, 1> base_predictor;                                 // 182
  double lasso_proportion = 1.0;                                           // 183
  Fixed1<double, 2> tuning_constant{};                                     // 184
  Fixed1<int32_t, 2> tuning_constant_set{};                                // 185
  Fixed1<int32_t, 5> desired_predictors{{10, 10, 10, 10, 10}};             // 186
  int32_t retained_snp_predictors = 0;                                     // 187
  FArray<int32_t, 1> retained_snp_predictor;                               // 188
  int32_t retained_non_snp_predictors = 0;                                 // 189
  FArray<int32_t, 1> retained_non_snp_predictor;                           // 190
  int32_t retained_predictor_values = 0;                                   // 191
  int32_t largest_retained_group_size = 0;                                 // 192
  int32_t non_snp_groups = 0;                                              // 193
  double score_to_lrt_threshold = 1.0e-3;                                  // 194
  int32_t min_minor_allele_count = 1;                                      // 195
  int32_t ibs_kernel = 1;                                                  // 196

  // ---- Settings of the other analyses ----
  int32_t markers_included = 1;                                            // 197
  int32_t equilibrium_frequencies = 0;                                     // 198
  FixedText<32> imputation_method{"POSTERIOR"};                            // 199
  double convergence_criterion = 1.0e-6;                                   // 200
  int32_t candidate_orders = 10;                                           // 201
  double pseudo_alleles = 0.0;                                             // 202
  int32_t samples = 1000;                                                  // 203
  int32_t repetitions = 0;                                                 // 204
  int32_t sharing_statistics = 0;                                          // 205
  int32_t used_statistics = 0;                                             // 206
  double sharing_weight = 0.0;                                             // 207
  FixedText<8> kong_and_cox;                                               // 208
  int32_t gender_neutral = 0;                                              // 209
  int32_t maximum_kinship_pairs = 20;                                      // 210
  int32_t principal_components = 2;                                        // 211
  int32_t free_recombination = 0;                                          // 212

  // ---- Thresholds and defaults ----
  double complexity_threshold = 5.0e7;                                     // 213
  int32_t maximum_adjusted_meioses = 20;                                   // 214
  double pedigree_cut_point = 0.05;                                        // 215
  int32_t changed_pedigree_cut_point = 0;                                  // 216
  double person_cut_point = 0.05;                                          // 217
  double indicator_threshold = 0.0;                                        // 218
  double default_penetrance = 0.0;                                         // 219
  int32_t default_penetrance_is_zero = 1;                                  // 220

  // ---- Run state ----
  int32_t pedigree = 0;                                                    // 223
  int32_t order_changed = 0;                                               // 229
  int32_t individuals_permuted = 0;                                        // 230
  FArray<bool, 1> simulation_missing;                                      // 231
  int32_t seed1 = 12345;                                                   // 232
  int32_t seed2 = 23456;                                                   // 233
  int32_t seed3 = 7890;                                                    // 234

  // ==== Host-only members ====
  // Summary file (unit 51): SUMMARY_FILE, or the output file's name with its extension
  // replaced by ".sum".
  FileName summary_file{"parlix.sum"};
  // Megabases per centiMorgan for physical map positions and the distance conversion.
  double mb_per_cm = 1.0;
  // Fill in missing binary SNP genotypes at random when the SNP data are read.
  int32_t fill_missing = 0;
  // Extra map points inside each interval between adjacent model loci.
  int32_t points_per_interval = 0;
  // Penetrance of each ordered genotype (first allele, second allele) of the affection
  // locus for an affected person; built from `simple_penetrance_values` once the locus is known.
  FArray<double, 2> simple_penetrance;
  // Locus index of each model locus in analysis order (1..`model_loci`).
  FArray<int32_t, 1> model_locus;
  // Covariance classes in the host's order (coefficient-based kinds first, then HOUSEHOLD,
  // then ENVIRONMENTAL): the kind of each class and its number of factors.
  FArray<FixedText<20>, 1> covariance_component;
  FArray<int32_t, 1> covariance_factors;

  // ---- Control-file requests resolved after the definition files ----
  FixedText<16> group_factor;          // GROUP_FACTOR
  FixedText<16> population_factor;     // POPULATION_FACTOR
  FixedText<16> proband_factor;        // PROBAND_FACTOR
  FixedText<16> snps_typed_factor;     // SNPS_TYPED_FACTOR
  FixedText<16> deviance_variable;     // DEVIANCE_VARIABLE
  FixedText<16> first_included_snp_name;  // FIRST_INCLUDED_SNP given as a name
  FixedText<16> last_included_snp_name;   // LAST_INCLUDED_SNP given as a name
  int32_t model_loci_all = 0;                        // MODEL_LOCI = ALL
  std::vector<FixedText<16>> model_loci_names;       // MODEL_LOCI, appended line by line
  std::vector<FixedText<16>> retained_predictor_names;  // RETAINED_PREDICTOR
  std::vector<TraitRequest> trait_requests;          // QUANTITATIVE_TRAIT, one per line
  std::vector<TransformRequest> transform_requests;  // TRANSFORM, in file order
  std::vector<SuperlocusRequest> superlocus_requests;  // SUPERLOCUS
  std::vector<double> simple_penetrance_values;      // SIMPLE_PENETRANCE as given
};

// The const view of the one record, which configuration_record.h declares writable for its
// fillers (the reference is constant-initialised, so it is bound before any dynamic
// initialisation reads it).
extern const Constants& cfg;

}  // namespace parlix
