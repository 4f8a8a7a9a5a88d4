/*
 * Prints the closing summary of the data set from the counts already held in sd and cfg.
 * print_totals gets its figures from count_totals, which adds up the pedigree summaries, while
 * summarise_phenotypes first fills the phenotype summaries and then lists them. Printing depends
 * on echo, but filling the summaries does not.
 */
#include "input/pedigree/pedigree_echo.h"

#include "host/core/constants.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "input/pedigree/phenotype_summary.h"

namespace parlix::data_readers {

data_set_totals count_totals() {
  data_set_totals t;
  for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
    // Held in 64 bits so that the products below are computed in 64 bits too. A pedigree of 2
    // females and 4 males with 3 copies adds 18 people.
    const int64_t copies = sd.pedigree_copies(p);
    const pedigree_summary_type& s = sd.pedigree_summary(p);
    t.pedigrees += copies;
    t.families += copies * s.nuclear_families;
    t.females += copies * s.females;
    t.males += copies * s.males;
    t.twins += copies * s.twins;
    t.founders += copies * (sd.female_founders(p) + sd.male_founders(p));
  }
  t.people = t.females + t.males;
  return t;
}

void print_totals() {
  if (cfg.echo <= 1) return;
  const data_set_totals t = count_totals();
  // The values must keep the order of the headings, since the format only lays out seven equal
  // columns.
  msg::write(msg::Route::OutputOnly,
             {" TOTALS:    PEDIGREES  FAMILIES  PEOPLE  FEMALES   MALES   MZTWINS  FOUNDERS", t.pedigrees, t.families,
              t.people, t.females, t.males, t.twins, t.founders},
             "(//,A,/,10X,7(1X,I8))");
  // The same conditions as in count_affecteds_and_probands, so a defined but empty class is
  // printed as 0.
  const bool affection = cfg.affected_number != 0 || cfg.all_affected != 0;
  const bool probands = cfg.proband_factor_number != 0 || cfg.all_probands != 0;
  const int64_t affecteds = cfg.total_affecteds;
  const int64_t proband_count = cfg.probands;
  if (affection && probands)
    msg::write(msg::Route::OutputOnly, {"            AFFECTEDS  PROBANDS", affecteds, proband_count},
               "(A,/,11X,I8,1X,I8)");
  else if (affection)
    msg::write(msg::Route::OutputOnly, {"            AFFECTEDS", affecteds}, "(A,/,11X,I8)");
  else if (probands)
    msg::write(msg::Route::OutputOnly, {"            PROBANDS", proband_count}, "(A,/,11X,I8)");
}

void summarise_phenotypes() {
  if (cfg.phenotypes <= 0) return;
  const bool echo = cfg.echo > 1;
  if (echo) msg::write(msg::Route::OutputOnly, {" ", " TALLIES FOR THE PHENOTYPES:"});
  // Runs before the echo test because later steps, such as deriving factor categories, need the
  // summaries even when nothing is printed.
  summarise_phenotype_columns(1, cfg.phenotypes);
  if (!echo) return;
  const FixedText<10> missing("MISSING");
  for (int32_t j = 1; j <= cfg.phenotypes; ++j) {
    msg::write(msg::Route::OutputOnly,
               {j <= cfg.loci ? " LOCUS               PHENOTYPE      COUNT" : " FACTOR               CATEGORY      COUNT"},
               "(/,A,/)");
    const phenotype_summary_type& summary = sd.phenotype_summary(j);
    for (int32_t b = 1; b <= summary.distinct_values; ++b) {
      // Replaces the blank text in the printout only; the stored value stays blank.
      const FixedText<10>& text = summary.value(b).is_blank() ? missing : summary.value(b);
      msg::write(msg::Route::OutputOnly,
                 {sd.locus(j).name.view(), text.view(), static_cast<int64_t>(summary.tally(b))},
                 "(2X,A16,4X,A10,I8)");
    }
  }
}

}  // namespace parlix::data_readers
