#include "driver/dispatch.h"

#include <string>

#include "host/core/constants.h"
#include "host/core/messages.h"
#include "host/core/units.h"
#include "driver/run.h"
#include "driver/stubs.h"
#include "options/marker_scan/marker_scan_option.h"

namespace parlix::driver {
namespace {

void not_available(std::string_view what) {
  msg::write(msg::Route::Standard, {" *** ERROR *** ANALYSIS OPTION " + std::string(what) + " IS NOT AVAILABLE.",
                                    msg::terminated});
  cfg.stop_program = 1;
}

void close_if_open(int unit) {
  if (io::is_open(unit)) io::close(unit);
}

}  // namespace

void dispatch_option() {
  switch (cfg.option) {
    case 24:
      marker_scan_option::snp_association_testing();
      break;
    case 29:
      family_scan_option::snp_ped_gwas();
      break;
    case 20:
      // The inbred-strain variant needs the strain blocks, which this build does not build.
      if (cfg.inbred_strain_association == 1) return not_available("20 (INBRED-STRAIN VARIANT)");
      qtl_scan_option::test_qtl_association();
      break;
    case 18:
      if (!cfg.superlocus_requests.empty()) {
        host_step(input_data::build_superlocus_records);
        if (cfg.stop_program != 0) return;
      }
      marker_merge_option::define_superloci();
      break;
    case 21:
    case 32:
      trim_families_option::reduce_pedigrees();
      // The trimming option leaves the new pedigree and penetrance files to the host.
      close_if_open(new_ped_unit);
      close_if_open(new_pen_unit);
      break;
    case 23:
      fill_in_option::genotype_haplotype_imputation();
      if (cfg.finished_program == 1) {
        host_step(input_data::write_imputed_data_sets);
        close_if_open(new_def_unit);
        close_if_open(new_ped_unit);
      }
      break;
    case 10:
      relatedness_option::kinship_coefficients();
      break;
    case 15:
      ancestry_option::estimate_ethnic_admixture();
      break;
    case 7:
      contingency_option::cases_and_controls();
      break;
    case 8:
      npl_option::assess_marker_sharing();
      break;
    case 9:
      hwe_ld_option::genetic_equilibrium();
      break;
    case 11: {
      // The transmission test needs the genotype sets of every pedigree.
      host_step([](int32_t& error) { genotype_elimination::infer(0, error); });
      if (cfg.stop_program != 0) return;
      transmission_test_option::tdt();
      break;
    }
    case 16:
      // The pedigree reader has written the canonical pedigree file (unit 63) and closed it.
      cfg.finished_program = 1;
      break;
    case 25:
      host_step(input_data::convert_data_files);
      break;
    default:
      not_available(msg::int_text(cfg.option));
      break;
  }
}

}  // namespace parlix::driver
