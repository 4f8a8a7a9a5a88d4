// The configuration record: every control-file setting and the run state that the modules
// share, each under its keyword's name. `cfg` is the one record; reset_constants() restores
// every initial value (the driver calls it once, tests before each case).
#pragma once

#include <cstdint>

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

struct Constants {
  FixedText<1024> control_file;
  FixedText<1024> output_file{"parlix.out"};
  int32_t output_file_open = 0;
  int32_t standard_data_checking = 0;
  int32_t echo = 1;
  int32_t verbose = 1;
  int32_t stop_program = 0;
  int32_t finished_program = 0;
  double absent = 1.0e20;
  int32_t seed1 = 1;
  int32_t seed2 = 2;
  int32_t seed3 = 3;
};

inline Constants cfg;

void reset_constants();

}  // namespace parlix
