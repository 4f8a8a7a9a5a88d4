// What the QTL association scan holds for one run: the run state it saved on entry, the tested
// locus with its report texts and test result, and the list of the ten most significant loci.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "host/core/farray.h"
#include "host/core/fixed_text.h"
#include "host/core/structures.h"
#include "model/estimate_polygenic_qtl.h"
#include "model/fit_spec.h"
#include "model/mouse.h"

namespace parlix::qtl_scan_option {

struct ScanState {
  // ---- Saved on entry ----
  int32_t scan_loci = 0;
  FArray<int32_t, 1> saved_model_locus;        // 1..scan_loci: the loci to test, in scan order
  FArray<int32_t, 1> saved_penetrance_source;  // 1..loci
  FArray<int32_t, 1> allele_count_offset;      // 0..scan_loci, filled by the allele-count reader
  // The fits of the scan without the tested locus: the null fit's settings (the run's, with at
  // least maximum_iterations_default iterations and no X-QTL dosage in the inbred-strain variant),
  // given its estimates as the start once it is fitted; each locus fit adds its terms to a copy.
  fit_spec::FitSpec spec;
  double null_loglikelihood = 0.0;
  // The reference of the deviance reports: the null model's copy-weighted per-pedigree
  // log-likelihoods (index p − 1) with retain_first_likelihoods, else 0 for every pedigree.
  std::vector<double> reference_loglikelihood;
  // The fits of the scan: their parameter vector, the null estimates as initial_par, the run's
  // inbred-strain records and the last fit.
  estimate_polygenic_qtl_option::PolygenicModel polygenic;

  // ---- The inbred-strain variant ----
  bool inbred = false;
  std::optional<mouse::StrainHaplotypes> strains;  // the strains' alleles, built once per run
  int32_t sample_index = 0;                        // the number of the focal SNP among those tested
  std::vector<int32_t> block;                      // block[s - 1]: the block of strain s at the focal SNP

  // ---- The tested locus ----
  int32_t scan_index = 0;
  int32_t test_locus = 0;
  int32_t levels = 0;
  FArray<int32_t, 1> uninformative;  // 1..people: 1 when no trait of the person is usable
  // The values the locus's counts are found at: 1 everywhere, the weights of the peeled counts'
  // alleles 1..levels moved one at a time.
  FArray<double, 1> locus_par;
  int32_t test_df = 0;
  double lrt_statistic = 0.0;
  double p_value = 1.0;
  FixedText<9> p_value_text;
  FixedText<16> locus_name_text;
  FixedText<4> chromosome_text;
  FixedText<10> position_text;

  // ---- Reports ----
  bool keep_top_list = false;
  std::array<locus_report_record, 10> best_loci{};
  std::array<double, 10> best_pvalues{1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
  std::array<int32_t, 10> best_key{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  FixedText<2> low_sign;
  bool any_low_counts = false;
  // The loci whose fit has no maximum (their allele counts fit a trait exactly), in scan order:
  // no test, and no rank by Akaike's criterion. Each with the lines that say why
  // (unbounded_likelihood::causes), which name the traits concerned.
  struct Unranked {
    std::string locus;
    std::vector<std::string> causes;
  };
  std::vector<Unranked> exact_fits;

  // ---- The best locus fit by Akaike's information criterion ----
  double best_aic = std::numeric_limits<double>::infinity();
  int32_t best_locus = 0;    // the scan index of the best fit; 0 while no locus is fitted
  int32_t best_variant = 0;  // the model variant of the best fit (the scan fits one per locus: 0)
  double best_loglikelihood = 0.0;
  FixedText<16> best_name;
  FArray<double, 1> best_pedigree_loglikelihood;  // 1..pedigrees, with DEVIANCES
};

}  // namespace parlix::qtl_scan_option
