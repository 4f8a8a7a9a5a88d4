/*
 * Walks over the pedigrees, lets a callback supplied by the model fill two tables for each, and
 * writes the results as they arrive. A skipped pedigree adds nothing to the summary table, the new
 * pedigree file or the totals, while a stop returns at once, before the closing averages and the
 * new definition file. Running sums over the reported persons give the overall averages. The
 * definition file comes last, because the number of variables it declares depends on whether
 * anyone was reported.
 */
#include "options/ancestry/admixture_pass.h"

#include <string>
#include <string_view>
#include <vector>

#include "host/core/constants.h"
#include "host/core/field_text.h"
#include "host/core/fortran_format.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "host/core/units.h"
#include "host/input_data/definition_writer.h"
#include "host/input_data/new_pedigree_records.h"

namespace parlix::ancestry_option {
namespace {

// Shared by the rows without an error and the pedigree averages. The row with an error starts with
// the same fields, so a change of widths here must be made there and in the overall line as well.
constexpr std::string_view row_format = "(1X,A8,4X,A8,4X,A8,2X,F10.4)";

// The populations are the alleles of the population factor, so population e is named by allele e.
const FixedText<8>& population_name(int32_t e) { return sd.locus(cfg.population_factor_number).allele_name(e); }

void write_heading() {
  const bool likelihood = cfg.model == 1;
  msg::write(msg::Route::SummaryOnly,
             {" ADMIXTURE COEFFICIENTS PEDIGREE BY PEDIGREE", " ",
              likelihood ? " PEDIGREE    PERSON     POPULATION    ESTIMATED   STD ERROR OF"
                         : " PEDIGREE    PERSON     POPULATION    ESTIMATED",
              likelihood ? "   NAME       NAME         NAME       PROPORTION    ESTIMATE"
                         : "   NAME       NAME         NAME       PROPORTION",
              " "});
}

void blank_line() { fmt::write(summary_unit, "(A)", {std::string_view(" ")}); }

// The member rows and, for more than one member, the pedigree averages.
void write_rows(const PedigreeView& view, const FArray<double, 2>& coefficient, const FArray<double, 2>& std_error,
                int32_t members) {
  for (int32_t i = view.first_person; i <= view.last_twin; ++i) {
    const person_type& who = sd.person(i);
    for (int32_t e = 1; e <= cfg.populations; ++e) {
      // An error of 0 leaves its column out. That is so for a person whose proportions were given
      // and not fitted.
      if (std_error(i, e) > 0.0) {
        // The error "(F10.4)", or in the exponent form of ten characters where it does not fit (a
        // coefficient that the markers barely inform) or would show fewer than two significant
        // digits (one they nearly fix).
        const std::string error = field_text::fixed_or_exponent_text_keeping_small(std_error(i, e), 10, 4);
        fmt::write(summary_unit, "(1X,A8,4X,A8,4X,A8,2X,F10.4,3X,A)",
                   {who.pedigree_name.view(), who.name.view(), population_name(e).view(), coefficient(i, e),
                    std::string_view(error)});
      } else {
        fmt::write(summary_unit, row_format,
                   {who.pedigree_name.view(), who.name.view(), population_name(e).view(), coefficient(i, e)});
      }
    }
    blank_line();
  }
  // The average of a single member would just repeat that member's rows.
  if (members <= 1) return;
  for (int32_t e = 1; e <= cfg.populations; ++e) {
    double sum = 0.0;
    // The sum runs over co-twins too, so members must count them for the mean to be right: 0.2 and
    // 0.6 over 2 members give 0.4.
    for (int32_t i = view.first_person; i <= view.last_twin; ++i) sum += coefficient(i, e);
    fmt::write(summary_unit, row_format,
               {sd.person(view.first_person).pedigree_name.view(), std::string_view("AVERAGE "),
                population_name(e).view(), sum / members});
  }
  blank_line();
}

// The pedigree record and the member lines, each with its P coefficients written "(F8.4)" into
// ten characters; false when a coefficient cannot be written as text. As for every writer of new
// pedigree files, a failed write to the file itself is not reported here.
bool write_new_pedigree(const PedigreeView& view, const FArray<double, 2>& coefficient, int32_t members,
                        std::vector<FixedText<10>>& texts) {
  const pedigree_summary_type& summary = sd.pedigree_summary(view.pedigree);
  static_cast<void>(input_data::write_new_pedigree_record(members, summary.name.view(), sd.pedigree_copies(view.pedigree)));
  for (int32_t i = view.first_person; i <= view.last_twin; ++i) {
    for (int32_t e = 1; e <= cfg.populations; ++e) {
      FixedText<10>& text = texts[static_cast<std::size_t>(e - 1)];
      // The texts are reused from person to person and the write fills only the first eight
      // characters. Blanking keeps the last two clear, so 0.25 is stored as two blanks, "0.2500"
      // and two more blanks.
      text.blank();
      if (fmt::write_internal("(F8.4)", {coefficient(i, e)}, text.data(), 8) != 0) return false;
    }
    // The record takes all the texts together, so each population must be converted before this
    // call.
    static_cast<void>(input_data::write_new_person_record(i, {.appended_texts = texts}));
  }
  return true;
}

void conversion_error() {
  msg::write(msg::Route::Standard, {" *** ERROR *** PROBLEM IN CONVERTING AN ADMIXTURE COEFFICIENT",
                                    " FOR DEPOSIT IN THE NEW PEDIGREE FILE.", msg::terminated});
}

}  // namespace

bool admixture_pass(const PedigreeEstimate& estimate, int32_t& assigned_people) {
  const int32_t populations = cfg.populations;
  const bool new_pedigree = !cfg.new_ped_file.is_blank();
  std::vector<double> overall(static_cast<std::size_t>(populations), 0.0);
  std::vector<FixedText<10>> texts(static_cast<std::size_t>(populations));
  assigned_people = 0;
  bool heading = false;
  if (new_pedigree) input_data::write_new_pedigree_format_lines();
  for (int32_t k = 1; k <= cfg.pedigrees; ++k) {
    const PedigreeView view = make_pedigree_view(k);
    // Declared inside the loop so that nothing carries over between pedigrees. The likelihood
    // model depends on zeros here: for a founder with a given population it sets one column to 1
    // and leaves the others alone.
    FArray<double, 2> coefficient(Bounds(view.first_person, view.last_twin), Bounds(1, populations));
    FArray<double, 2> std_error(Bounds(view.first_person, view.last_twin), Bounds(1, populations));
    const PedigreeOutcome outcome = estimate(view, coefficient, std_error);
    if (outcome == PedigreeOutcome::Stopped) return false;
    if (outcome == PedigreeOutcome::Skipped) continue;
    // The heading waits for the first reported pedigree, so a run that skips them all prints none.
    if (!heading) write_heading();
    heading = true;
    const pedigree_summary_type& summary = sd.pedigree_summary(k);
    const int32_t members = summary.females + summary.males;
    write_rows(view, coefficient, std_error, members);
    // Persons are summed, not pedigree averages, so large pedigrees weigh more. Two members
    // averaging 0.5 and eight averaging 1.0 give 0.9 overall, not 0.75.
    for (int32_t e = 1; e <= populations; ++e)
      for (int32_t i = view.first_person; i <= view.last_twin; ++i) overall[static_cast<std::size_t>(e - 1)] += coefficient(i, e);
    assigned_people += members;
    if (new_pedigree && !write_new_pedigree(view, coefficient, members, texts)) {
      conversion_error();
      return false;
    }
  }

  // With nobody reported there are no new variables, and the loop below, which divides by
  // assigned_people, does not run.
  const int32_t new_variables = assigned_people >= 1 ? populations : 0;
  FArray<FixedText<16>, 1> new_qvar_name(new_variables);
  for (int32_t e = 1; e <= new_variables; ++e) {
    // The eight added blanks fill the 16 characters of the variable name. Blanks within a name are
    // then removed, so that it reads back as one word.
    new_qvar_name(e) = population_name(e).str() + "        ";
    new_qvar_name(e).remove_blanks();
    fmt::write(summary_unit, "(1X,A8,4X,A8,4X,A8,2X,F10.4)",
               {std::string_view("OVERALL "), std::string_view("AVERAGE "), new_qvar_name(e).view().substr(0, 8),
                overall[static_cast<std::size_t>(e - 1)] / assigned_people});
  }
  if (new_pedigree) io::close(new_ped_unit);
  // Independent of the new pedigree file: either can be requested without the other.
  if (!cfg.new_def_file.is_blank()) {
    input_data::write_old_loci_to_new_def_file(1, 0, 0);
    input_data::write_factors_vars_superloci(1, 1, 0, FArray<locus_type, 1>(1), new_variables, new_qvar_name);
    io::close(new_def_unit);
  }
  return true;
}

}  // namespace parlix::ancestry_option
