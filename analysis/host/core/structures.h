// The shared data arrays: who is in the data set (persons, pedigrees, families, twins,
// genotypes, phenotype tallies), the locus records, the penetrance matrices, the pairwise
// coefficient vectors and the map points. `sd` is the one instance; reset_shared_data()
// returns every array to its unallocated state (the driver calls it once, tests before
// each case). Records keep their fields in the documented order, with the values a new
// element takes as member initialisers; vectors inside records stay unallocated until the
// stage that fills them allocates them.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "farray.h"
#include "fixed_text.h"
#include "phenotype_texts.h"
#include "run_status.h"

namespace parlix {

// A pedigree name: 11 characters, so that the generated names of sub-pedigrees ("A_A:FAMILY1")
// written to new pedigree files read back whole.
using PedigreeName = FixedText<11>;

// A pedigree name as messages show it: the 8-character field of the pedigree file, or all 11
// characters when the name is longer than 8.
inline std::string_view pedigree_name_field(const PedigreeName& name) {
  return name.len_trim() <= 8 ? name.view().substr(0, 8) : name.view();
}

// One person of the data set.
struct person_type {
  PedigreeName pedigree_name;
  FixedText<8> name;
  FixedText<8> father_name;    // the male parent once the parents are resolved; blank for a founder
  FixedText<8> mother_name;    // the female parent; blank for a founder
  FixedText<8> sex;            // equal to cfg.male or cfg.female
  FixedText<8> twin_designator;  // blank = not an MZ twin
  int32_t group = 0;           // category index at the group factor; 0 = none
  int32_t pedigree = 0;        // index of the person's pedigree
  int32_t population = 0;      // category index at the population factor
  int32_t missing_snps = 0;
  int32_t x_heterozygous_snps = 0;
  int32_t typed_at_snps = 0;
  FArray<FixedText<16>, 1> variable_text;  // 1..variables
  // 1..phenotypes (loci first, then factors): the position of the person's text in
  // phenotype_summary(j).texts, which is its position in phenotype_summary(j).value once the
  // column is summarised.
  FArray<int32_t, 1> phenotype_code;
  FArray<double, 1> variable_value;        // 1..variables; missing = cfg.absent

  // The person's text at phenotype column j, from the column's table (defined after `sd`).
  const FixedText<10>& phenotype(int64_t j) const;
  // Gives the person `text` at column j, adding it to the column's table when new.
  void set_phenotype(int64_t j, const FixedText<10>& text);
};

// One pedigree: name, likelihood status, counts and the score-test tableaux of the
// pedigree-based association scan.
struct pedigree_summary_type {
  PedigreeName name;
  FixedText<16> status{"NONE"};
  int32_t females = 0;
  int32_t males = 0;
  int32_t nuclear_families = 0;
  int32_t twins = 0;
  int32_t linked_pedigree = 0;
  int32_t observations = 0;
  double first_loglikelihood = 0.0;
  double loglikelihood = 0.0;
  FArray<bool, 2> trait_missing;           // (trait, position in the pedigree block)
  FArray<double, 2> mean_derivative;       // (mean parameter, observation)
  FArray<double, 2> swept_tableau;         // (1..n+1, 1..n+1)
  FArray<double, 3> covariance_derivative;  // (observation, observation, covariance class)
};

// A counted list of person indices (offspring, mates, founders).
struct list_type {
  int32_t count = 0;
  FArray<int32_t, 1> list;
};

// Sorted-name keys: `keychain`(k)%pedigree_key is the pedigree whose name is k-th in
// ascending order; `keychain`(p)%individual_key sorts the person names of pedigree p
// (indexed pedigree_start(p)..pedigree_twin_finish(p), values 1..n within the pedigree).
struct keychain_type {
  int32_t pedigree_key = 0;
  FArray<int32_t, 1> individual_key;
};

// A nuclear family: both parents and their children in person order.
struct family_type {
  int32_t father = 0;
  int32_t mother = 0;
  int32_t child_count = 0;
  FArray<int32_t, 1> child;
};

// Distinct values of one phenotype column, ascending, with copy-weighted tallies, and the table
// of the texts the persons hold there.
struct phenotype_summary_type {
  FixedText<10> modal_value;
  int32_t distinct_values = 0;
  FArray<FixedText<10>, 1> value;
  FArray<int32_t, 1> tally;
  phenotype_text_table texts;
};

// Ordered genotypes still possible for one person at one model locus.
struct genotype_set_type {
  int32_t genotypes = 0;
  FArray<int32_t, 1> maternal_allele;
  FArray<int32_t, 1> paternal_allele;
};

// One locus (1..loci) or factor (loci+1..phenotypes) of the definition file.
struct locus_type {
  FixedText<8> short_name;
  FixedText<16> name;
  FixedText<8> chromosome;
  FixedText<1> chromosome_type;  // "A" autosomal, "X" X-linked, "Z" treated as "A"
  int32_t alleles = 0;           // for a factor, its number of categories
  int32_t phenotypes = 0;
  int32_t pen_matrix_index = 0;
  int32_t penetrance_source = 0;
  int32_t lumped_alleles = 0;
  int32_t position = 0;
  int32_t codominant = 0;
  int32_t suppressed = 0;
  int32_t snp = 0;
  FArray<FixedText<8>, 1> allele_name;        // 1..alleles
  FArray<FixedText<16>, 2> frequency_text;    // (allele, population)
  FArray<FixedText<10>, 1> phenotype_name;    // 1..phenotypes
  FArray<int32_t, 1> lumped_allele;           // 1..alleles
  FArray<int32_t, 1> last_genotype;           // 1..phenotypes
  FArray<int32_t, 1> first_genotype;          // 1..phenotypes
  FArray<int32_t, 2> genotype_allele;         // (1..2, ordered genotype)
  FArray<int32_t, 1> common_allele;           // 1..populations
  FArray<bool, 1> frequency_unknown;          // 1..populations
  FArray<double, 2> frequency;                // (allele, population)
  FArray<double, 2> prior_count;              // (allele, population)
  // Host fields of the definition file: the phenotypes the file declared (the new definition
  // file writes only these; the pedigree reader may add more) and the SNP set named by GROUP=.
  int32_t declared_phenotypes = 0;
  FixedText<16> snp_group_name;
};

// Person-specific penetrances of one locus.
struct pen_matrix_type {
  int32_t locus = 0;
  FArray<bool, 1> zero_default;    // 1..people
  FArray<bool, 1> informative;     // 1..people
  FArray<double, 3> penetrance;    // (first allele, second allele, person)
};

// Coefficients of every unordered pair of persons of one pedigree, packed: the pair of
// local numbers a, b sits at r(r-1)/2 + c with r = max(a, b), c = min(a, b).
struct coefficient_vector_type {
  FArray<double, 1> values;
};

// One transformation of a quantitative variable, applied in index order.
struct variable_transform_type {
  FixedText<64> keyword;
  int32_t variable = 0;
  double parameter = 0.0;
};

// One quantitative variable, declared in the definition file or the variable file. A bound
// that was not given is the most negative or most positive double. The host_* fields belong to
// the host's model fitting; the readers and options never read them.
struct variable_type {
  FixedText<8> short_name;
  FixedText<16> name;
  FixedText<16> lower_bound_text;
  FixedText<16> upper_bound_text;
  FixedText<16> transform{"NONE"};
  int32_t bounds_given = 0;
  int32_t missing = 0;
  int32_t present = 0;
  int32_t residual_count = 0;    // residuals summed for the trait by the least-squares pass
  int32_t host_integer_1 = 0;
  int32_t host_integer_2 = 0;
  int32_t host_integer_3 = 0;
  int32_t suppressed = 0;        // non-zero: skipped in the proband block, blanked by trimming
  int32_t host_integer_4 = 0;
  int32_t host_integer_5 = 0;
  double host_real = 1.0;
  double kurtosis = 0.0;
  double lower_bound = -std::numeric_limits<double>::max();
  double maximum = 0.0;
  double mean = 0.0;
  double median = 0.0;
  double minimum = 0.0;
  double skewness = 0.0;
  double standard_deviation = 0.0;
  double upper_bound = std::numeric_limits<double>::max();
  double scale = 0.0;
};

// One analysed trait: its variable and the predictors of its mean, each with the position of
// its parameter in `par`. A predictor name is blank for a quantitative variable (`source` =
// the variable), "GRAND", "FEMALE", "MALE", "STRAIN" (`source` = the strain level), or the
// category text of a factor (`source` = the factor's phenotype column).
struct quantitative_trait_type {
  int32_t predictors = 0;
  int32_t variable = 0;
  FArray<FixedText<10>, 1> predictor_name;
  FArray<FixedText<16>, 1> predictor_label;
  FArray<int32_t, 1> parameter;
  FArray<int32_t, 1> source;
};

// One SNP of the binary SNP data set, in the order of the SNP definition file.
struct snp_locus_type {
  FixedText<16> name;
  FixedText<8> chromosome;
  FixedText<4> allele1_name;
  FixedText<4> allele2_name;
  int32_t position = 0;
  int32_t group = 0;            // 1..snp_groups; up to unassigned_snps a group without a name
  int32_t next_in_group = 0;    // next member of the group; 0 ends the chain
  Fixed1<int32_t, 4> genotype_count{};
  int32_t chromosome_start = 0;
  int32_t excluded = 0;
  int32_t retained = 0;
  int32_t weight_fixed = 0;
  double weight = 1.0;
  double allele1_frequency = 0.0;
  FixedText<1> chromosome_type{"A"};
};

// A group of predictors: a SNP set of `snp_group`, or a group of non-SNP lasso predictors.
struct predictor_group_type {
  FixedText<16> name;
  int32_t size = 0;
  int32_t first_member = 0;
  int32_t retained = 0;
  double weight = 1.0;
};

// A named (non-SNP) predictor of the trait analysed by the SNP association option, as the lasso
// reads it: its group in `non_snp_group`, the next member of that group (0 ends the chain),
// whether every lasso model keeps it, and its L1 penalty weight (0 = unpenalised).
struct non_snp_predictor_type {
  FixedText<16> name;
  int32_t group = 0;
  int32_t next_in_group = 0;
  int32_t retained = 0;
  double weight = 1.0;
};

// A RETAINED_PREDICTOR name that is no SNP and no SNP group, matched later by the option.
struct retained_predictor_type {
  FixedText<16> name;
  int32_t first_member = 0;
};

// A superlocus: a marker made of component loci (at most five), whose alleles are the
// combinations of one allele per component, the first component varying fastest. The five
// integers and the real after component_locus are kept in the record but not used.
struct superlocus_record_type {
  FixedText<8> short_name;
  FixedText<16> name;
  int32_t components = 0;
  FArray<int32_t, 1> component_locus;  // 1..components: locus numbers, in superlocus order
  int32_t unused_integer_1 = 0;
  int32_t unused_integer_2 = 0;
  int32_t unused_integer_3 = 0;
  int32_t unused_integer_4 = 0;
  int32_t unused_integer_5 = 0;
  double unused_real = 1.0;
};

// The report of one tested locus of a scan, 50 characters in five fields: the 16-character locus
// name followed by two blanks, the chromosome, the base-pair position "(I10)" (blank when
// unknown), the p-value text and the range text (twice its standard error). Blank when the locus
// gave no result.
struct locus_report_record {
  FixedText<18> name;
  FixedText<4> chromosome;
  FixedText<10> position;
  FixedText<9> pvalue;
  FixedText<9> range;
};

struct SharedData {
  // ---- Persons and pedigrees ----
  FArray<person_type, 1> person;                 // 1..people
  FArray<int32_t, 1> father;                     // 1..people; 0 for a founder
  FArray<int32_t, 1> mother;                     // 1..people; 0 for a founder
  FArray<int32_t, 1> next_twin;                  // 1..people; MZ twin chain
  FArray<int32_t, 1> perm_people;                // 1..people; parents-first order
  FArray<int32_t, 1> perm_proband;               // 1..people; negative = proband placed first
  FArray<list_type, 1> offspring;                // 1..people
  FArray<list_type, 1> mate;                     // 1..people
  FArray<int32_t, 3> genotype;                   // (1..2, person, locus)
  FArray<pedigree_summary_type, 1> pedigree_summary;  // 1..pedigrees
  FArray<int32_t, 1> pedigree_copies;            // 1..pedigrees
  FArray<int32_t, 1> pedigree_start;             // 1..pedigrees
  FArray<int32_t, 1> pedigree_finish;            // 1..pedigrees
  FArray<int32_t, 1> pedigree_twin_finish;       // 1..pedigrees
  FArray<int32_t, 1> female_founders;            // 1..pedigrees
  FArray<int32_t, 1> male_founders;              // 1..pedigrees
  FArray<int32_t, 1> female_meioses;             // 1..pedigrees
  FArray<int32_t, 1> male_meioses;               // 1..pedigrees
  FArray<double, 1> peeling_engine_count;        // 1..pedigrees
  FArray<double, 1> graph_method_log_count;      // 1..pedigrees
  FArray<list_type, 1> founder_list;             // 1..pedigrees
  FArray<keychain_type, 1> keychain;             // 1..pedigrees
  FArray<family_type, 1> family;                 // 1..nuclear_families
  FArray<int32_t, 1> family_start;               // 1..pedigrees
  FArray<int32_t, 1> family_finish;              // 1..pedigrees
  FArray<phenotype_summary_type, 1> phenotype_summary;  // 1..phenotypes
  FArray<int32_t, 1> new_order;                  // 0..people
  // The person of each position of a new pedigree file (1..new_order(0)): a person written
  // twice holds two positions, of which new_order keeps only the last.
  FArray<int32_t, 1> new_order_person;
  FArray<genotype_set_type, 2> genotype_set;     // (person, model locus)
  // 1..people: the person's multi-locus genotypes over all model loci, the product of its
  // genotype_set counts (filled with genotype_set).
  FArray<int32_t, 1> multi_genotypes;
  FArray<int32_t, 1> pedigree_source;            // pedigree of each trimmed sub-pedigree
  // Prior pseudo-count of each population (1..populations) for the admixture estimates.
  FArray<double, 1> population_prior_count;

  // ---- Loci, penetrances and pairwise coefficients ----
  FArray<locus_type, 1> locus;                   // 1..phenotypes
  FArray<pen_matrix_type, 1> pen_matrix;
  FArray<coefficient_vector_type, 2> coefficient;          // (pedigree, covariance class)
  FArray<coefficient_vector_type, 2> kinship_coefficient;  // (pedigree, 0..K)
  FArray<double, 2> expected_alleles;                      // (allele, person) of one tested locus
  FArray<variable_transform_type, 1> variable_transform;   // 1..variable_transforms

  // ---- Quantitative variables and traits ----
  FArray<variable_type, 1> variable;                       // 1..variables
  FArray<quantitative_trait_type, 1> quantitative_trait;   // 1..quantitative_traits
  FArray<retained_predictor_type, 1> retained_predictor_value;  // 1..retained_predictor_values

  // ---- SNP records ----
  FArray<snp_locus_type, 1> snp_locus;           // 1..binary_snps (or 1..loci for text SNP loci)
  FArray<predictor_group_type, 1> snp_group;     // 1..snp_groups

  // ---- Packed SNP genotypes ----
  // Two bits per typed person and SNP, four persons to a byte from the lowest bits, in slot
  // order (host/core/snp_packing.h); one phase bit per slot for data that mix phased and
  // unphased genotypes.
  FArray<uint8_t, 2> snp_bit;                    // (1..ceil(2N/8), first..last SNP read)
  FArray<uint8_t, 2> snp_bit_phase;              // (1..ceil(N/8), first..last SNP read)
  FArray<uint8_t, 2> snp_bit_minor;              // (1..ceil(2 binary_snps/8), slot)
  FArray<uint8_t, 2> snp_bit_minor_phase;        // (1..ceil(binary_snps/8), slot)
  // The person of each slot (1..total_typed_at_snps), recorded when the data are read and kept
  // by the slot compaction, so that the persons whose flag a filter clears can be found.
  FArray<int32_t, 1> snp_slot_person;
  // The fill-ins of missing SNP genotypes drawn by the predictor fetches of the run, so that each
  // missing genotype is drawn once, at its SNP's first fetch, and keeps its value: per SNP
  // (1..binary_snps) 0 before that fetch, then 1 + the position of its first value in
  // snp_fill_in_value, which holds one score (-1, 0, +1) per missing slot of the SNP in slot order.
  FArray<int64_t, 1> snp_fill_in_first;
  std::vector<int8_t> snp_fill_in_value;

  // ---- Lasso predictors of the SNP association option ----
  FArray<non_snp_predictor_type, 1> non_snp_predictor;  // the trait's named predictors, in its order
  FArray<predictor_group_type, 1> non_snp_group;        // 1..non_snp_groups

  // ---- Map points ----
  // The points run along the map: the model loci of each chromosome in map order, each followed
  // by the points inside the interval to the next model locus of its chromosome (build_map_points).
  FArray<FixedText<16>, 1> map_name;             // marker name per map point
  FArray<FixedText<4>, 1> map_chrom_name;        // chromosome per map point
  FArray<double, 2> map_distance;                // (1 male, 2 female, 3 averaged; point), Morgans
  // The same positions in the units of the map file (map_distance_units), for the distance
  // conversion of neighbouring points.
  FArray<double, 2> map_position;
  // Extra analysis points inside the interval after the i-th model locus in map order
  // (1..model_loci-1); 0 before a model locus of another chromosome.
  FArray<int32_t, 1> interval_specific_points;
  // The model loci in map order: map_order(i) is the model locus (an index of model_locus) of the
  // i-th model-locus point; model_locus_point(l) is the map point of model locus l.
  FArray<int32_t, 1> map_order;
  FArray<int32_t, 1> model_locus_point;

  // ---- Superloci ----
  FArray<superlocus_record_type, 1> superlocus;  // 1..superloci

  // ---- What the run reports back to the driver ----
  RunStatus run_status;
};

inline SharedData sd;

inline const FixedText<10>& person_type::phenotype(int64_t j) const {
  return sd.phenotype_summary(j).texts(phenotype_code(j));
}

inline void person_type::set_phenotype(int64_t j, const FixedText<10>& text) {
  phenotype_code(j) = sd.phenotype_summary(j).texts.code_of(text);
}

void reset_shared_data();

// Services of the shared locus data that the likelihood code and the classical tests call.
namespace locus_and_pedigree_structures {

// Called before every peeling evaluation. Alleles are never lumped in this program (every allele
// keeps its own frequency), so there is nothing to fetch.
void fetch_lumped_allele_frequencies();

// Called by the case-control and equilibrium tests before windows of several loci; the model
// loci need no rearrangement here, so it only sets flag to 0, which its callers ignore.
void mixed_model_loci(int32_t& flag);

}  // namespace locus_and_pedigree_structures

}  // namespace parlix
