// The names the control file gives, turned into indices once the files that define them are
// read: loci and factors, model loci and SNPs after the definition files, variables after the
// variable records exist. Every unknown name is reported before the run stops.
#pragma once

#include <cstdint>

namespace parlix::input_data {

// After the definition files: affected_number, group_factor_number, population_factor_number,
// proband_factor_number, snps_typed_number (from names, or checked when given as numbers);
// model_locus and model_loci (MODEL_LOCI, ALL, or every locus but the affection locus);
// zoom_snp, major_locus, major_snp; RETAINED_PREDICTOR split into SNPs (retained_snp_predictor),
// SNP groups (their retained flag) and other names (retained_predictor_value).
void resolve_definition_names(int32_t& error);

// After the variable records exist: a variable that has the name of a locus or factor is refused
// (naming both); then the trait variables of quantitative_trait, the
// variable_transform records, deviance_number, and the transform text of every variable
// ("NONE", its one transformation, or "SEVERAL").
void resolve_variable_names(int32_t& error);

}  // namespace parlix::input_data
