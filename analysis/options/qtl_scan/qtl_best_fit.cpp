#include "options/qtl_scan/qtl_best_fit.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/constants.h"
#include "host/core/fortran_format.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "options/qtl_scan/qtl_scan_reports.h"
#include "probability/prob_dists.h"
#include "probability/rng_draws.h"
#include "support/deviance_report.h"
#include "support/report_cells.h"

namespace parlix::qtl_scan_option {
namespace {

constexpr double log10_e = 0.4342944819032518;

void report_deviances(rng_draws::WichmannHill& stream, std::string_view fit, const ScanState& s,
                      std::span<const double> current) {
  msg::write(msg::Route::OutputOnly, {msg::cat(" DEVIANCE REPORT OF THE ", fit, ".")}, "(/,A)");
  analysis_support::print_deviances(stream, cfg.samples, s.reference_loglikelihood, current);
}

std::string trimmed(double x) {
  const std::string text = fmt::format("(F16.4)", {x});
  return text.substr(text.find_first_not_of(' '));
}

std::string best_fit(const ScanState& s) {
  return msg::cat("BEST FIT BY AKAIKE'S INFORMATION CRITERION, AT LOCUS ", s.best_name.trim());
}

// The loci whose fit has no maximum. With one trait their allele counts fit it exactly; with
// several, each locus is named with the lines that say which trait (or traits) its fit has no
// maximum for, so that no row claims an exact fit of a trait the locus does not fit:
//    THE LOCI BELOW ARE NOT RANKED: THE LIKELIHOODS OF THEIR FITS HAVE NO MAXIMUM.
//      L05  THE PREDICTORS OF THE TRAIT Y1 FIT EVERY VALUE OF IT EXACTLY.
void write_unranked_loci(const std::vector<ScanState::Unranked>& loci) {
  const bool one = loci.size() == 1;
  if (cfg.quantitative_traits == 1) {
    std::vector<std::string> names;
    for (const ScanState::Unranked& locus : loci) names.push_back(locus.locus);
    msg::write(msg::Route::SummaryOnly,
               {msg::cat(one ? " THE LOCUS " : " THE LOCI ", msg::list_text(names),
                         one ? " FITS THE TRAITS EXACTLY AND IS NOT RANKED." : " FIT THE TRAITS EXACTLY AND ARE NOT RANKED.")});
    return;
  }
  std::vector<std::string> lines{one ? " THE LOCUS BELOW IS NOT RANKED: THE LIKELIHOOD OF ITS FIT HAS NO MAXIMUM."
                                     : " THE LOCI BELOW ARE NOT RANKED: THE LIKELIHOODS OF THEIR FITS HAVE NO MAXIMUM."};
  for (const ScanState::Unranked& locus : loci)
    for (std::size_t k = 0; k < locus.causes.size(); ++k)
      lines.push_back(msg::cat("   ", k == 0 ? locus.locus : std::string(locus.locus.size(), ' '), " ", locus.causes[k]));
  msg::write(msg::Route::SummaryOnly, std::vector<fmt::Item>(lines.begin(), lines.end()));
}

}  // namespace

void consider_locus_fit(ScanState& s, double loglikelihood, int32_t free_parameters) {
  if (cfg.deviances != 0 && !s.best_pedigree_loglikelihood.allocated())
    s.best_pedigree_loglikelihood.allocate(cfg.pedigrees);
  analysis_support::update_qtl_aic(s.best_pedigree_loglikelihood, s.best_locus, s.best_variant, s.scan_index, 0,
                                   loglikelihood * log10_e, free_parameters, s.best_aic);
  // The scan indices differ from locus to locus: the best is this fit when it holds this index.
  if (s.best_locus != s.scan_index) return;
  s.best_loglikelihood = loglikelihood;
  s.best_name = s.locus_name_text;
}

bool test_locus_fit(ScanState& s, const optimize::FitResult& fit, int32_t free_parameters) {
  if (!fit.converged) {
    s.p_value_text = not_converged_text;
    write_no_test_message(s);
    return false;
  }
  consider_locus_fit(s, fit.loglikelihood, free_parameters);
  s.lrt_statistic = 2.0 * (fit.loglikelihood - s.null_loglikelihood);
  s.p_value = prob_dists::chisquare_tail(s.lrt_statistic, s.test_df);
  s.p_value_text = analysis_support::short_value_text(s.p_value);
  write_lrt_message(s);
  return true;
}

void report_locus_deviances(rng_draws::WichmannHill& stream, const ScanState& s, const optimize::FitResult& fit) {
  report_deviances(stream, msg::cat("FIT AT LOCUS ", s.locus_name_text.trim()), s, fit.pedigree_loglikelihood);
}

void report_best_fit(rng_draws::WichmannHill& stream, const ScanState& s) {
  if (s.best_locus != 0)
    msg::write(msg::Route::SummaryOnly,
               {msg::cat(" THE ", best_fit(s), ":"),
                msg::cat(" AIC = ", trimmed(s.best_aic), ", LOG-LIKELIHOOD = ", trimmed(s.best_loglikelihood))});
  if (!s.exact_fits.empty()) write_unranked_loci(s.exact_fits);
  if (s.best_locus == 0) return;
  if (s.inbred || cfg.deviances == 0) return;
  for (int32_t p = 1; p <= cfg.pedigrees; ++p) sd.pedigree_summary(p).loglikelihood = s.best_pedigree_loglikelihood(p);
  report_deviances(stream, best_fit(s), s,
                   std::span<const double>(s.best_pedigree_loglikelihood.data(),
                                           static_cast<std::size_t>(s.best_pedigree_loglikelihood.size())));
}

}  // namespace parlix::qtl_scan_option
