/*
 * Computes principal component scores of all persons from their SNP genotypes and writes them to
 * the new files and the summary. The model function at the end sets the order: checks, marker
 * ranking, scores, conversion to text, then output. Scores become text once, before any file is
 * written, so a score too wide for its field stops the run early and the pedigree file and the
 * table show identical digits. Genotypes come either from binary SNP files or from the pedigree
 * data. With binary files, writing the pedigrees also numbers the persons in sd.new_order, so it
 * must come before the SNP data are written.
 */
#include "options/ancestry/ancestry_components.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/constants.h"
#include "host/core/fortran_format.h"
#include "host/core/messages.h"
#include "host/core/pedigree_view.h"
#include "host/core/snp_range.h"
#include "host/core/structures.h"
#include "host/core/units.h"
#include "host/input_data/definition_writer.h"
#include "host/input_data/new_pedigree_records.h"
#include "host/input_data/snp_files_in_new_order.h"
#include "options/ancestry/leading_eigenpairs.h"
#include "options/ancestry/snp_components.h"
#include "support/subpedigree_writer.h"

namespace parlix::ancestry_option {
namespace {

using Eigen::Index;
using Eigen::MatrixXd;
using Eigen::VectorXd;

// Allele-2 counts of model locus l in column e; returns v = p(1 - p), p the allele-2 frequency
// of the persons with a genotype, or 0 when nobody has one.
double locus_column(int32_t l, MatrixXd& x, Index e) {
  const locus_type& locus = sd.locus(l);
  const bool x_linked = locus.chromosome_type == "X";
  double counted = 0.0;
  double alleles = 0.0;
  // The fill-in value depends on the allele frequency, which is known only after every person has
  // been read, so the gaps are remembered here.
  std::vector<bool> missing(static_cast<std::size_t>(x.rows()), false);
  for (int32_t i = 1; i <= cfg.people; ++i) {
    const int32_t a1 = sd.genotype(1, i, l);
    double entry = 0.0;
    if (a1 == 0) {
      missing[static_cast<std::size_t>(i - 1)] = true;
    } else if (a1 >= 1) {
      // Alleles are numbered 1 and 2, so their sum less 2 counts allele 2: 1/1 gives 0, 1/2 gives
      // 1 and 2/2 gives 2.
      entry = a1 + std::abs(sd.genotype(2, i, l)) - 2;
    } else {
      // A negative code points into the locus's own list of genotypes: -3 takes the two alleles of
      // genotype 3.
      entry = locus.genotype_allele(1, -a1) + locus.genotype_allele(2, -a1) - 2;
    }
    x(i - 1, e) = entry;
    if (a1 == 0) continue;
    // A male has one allele at an X locus, so his entry of 0 or 2 is halved for the frequency but
    // stays as it is in x. A male with entry 2 and a female with entry 1 give 2 copies among 3
    // alleles, p = 0.667.
    if (x_linked && sd.person(i).sex == cfg.male) {
      alleles += 1.0;
      counted += entry / 2.0;
    } else {
      alleles += 2.0;
      counted += entry;
    }
  }
  if (alleles <= 0.0) {
    x.col(e).setZero();
    return 0.0;
  }
  const double p = counted / alleles;
  // A missing genotype gets the expected count, 0.6 for p = 0.3, so that it pulls the person
  // towards neither allele.
  for (Index i = 0; i < x.rows(); ++i)
    if (missing[static_cast<std::size_t>(i)]) x(i, e) = 2.0 * p;
  return p * (1.0 - p);
}

// The sign of v that makes its first entry of largest magnitude positive.
double sign_of_largest(const VectorXd& v) {
  // An eigenvector is determined only up to its sign, so this choice makes the scores
  // reproducible. For (0.2, -0.9) the result is -1. Among equal magnitudes the first entry
  // decides, and v must have at least one entry.
  Index largest = 0;
  for (Index j = 1; j < v.size(); ++j)
    if (std::abs(v(j)) > std::abs(v(largest))) largest = j;
  return v(largest) < 0.0 ? -1.0 : 1.0;
}

// An error of model 4, on the summary file and the output file.
void stop_with(std::initializer_list<std::string> lines) {
  std::vector<fmt::Item> items;
  // The strings live until the caller's statement ends, so views of them hold through the write.
  for (const std::string& line : lines) items.emplace_back(std::string_view(line));
  items.emplace_back(msg::terminated);
  msg::write(msg::Route::StandardAndSummary, items);
}

// Model 4 needs SNPs: with pedigree-file data every model locus must be one.
bool model_loci_are_snps() {
  if (cfg.snp_binary_files == 1) return true;
  for (int32_t m = 1; m <= cfg.model_loci; ++m) {
    const locus_type& locus = sd.locus(cfg.model_locus(m));
    if (locus.snp == 1) continue;
    stop_with({msg::cat(" *** ERROR *** THE MARKER NAMED ", locus.short_name.trim(), " IS NOT A SNP.")});
    return false;
  }
  return true;
}

// The scores as "(F10.4)" texts, person-major; false, after the error naming the component,
// when a score does not fit its field.
bool score_texts(const MatrixXd& scores, std::vector<FixedText<10>>& texts) {
  const Index k = scores.cols();
  // Component q of person i, both from 0, is at i * k + q: with 3 components, person 2 and
  // component 1 give 7. The pedigree writer and the summary table index the texts in the same way.
  texts.assign(static_cast<std::size_t>(scores.rows() * k), FixedText<10>());
  for (Index i = 0; i < scores.rows(); ++i)
    for (Index q = 0; q < k; ++q) {
      FixedText<10>& text = texts[static_cast<std::size_t>(i * k + q)];
      const int status = fmt::write_internal("(F10.4)", {scores(i, q)}, text);
      // Fortran output fills a field that is too narrow with asterisks, so the status alone does
      // not settle it. -99999.1234 needs 11 characters and would come out as ten asterisks.
      if (status == 0 && text.view().find('*') == std::string_view::npos) continue;
      stop_with({msg::cat(" *** ERROR *** A SCORE OF PRINCIPAL COMPONENT ", msg::int_text(q + 1), " IS TOO WIDE"),
                 " FOR ITS FIELD OF 10 CHARACTERS IN THE NEW PEDIGREE FILE."});
      sd.run_status.stop_program = 1;
      return false;
    }
  return true;
}

// The new pedigree file: every person with its scores after its variables, numbered in
// new_order for the new SNP files when the data are binary SNP files.
int32_t write_new_pedigree_file(const std::vector<FixedText<10>>& texts, int32_t components) {
  const bool binary = cfg.snp_binary_files == 1;
  const int32_t snps_typed = analysis_support::snps_typed_flag();
  const FixedText<10> mark = input_data::snps_typed_text();
  const FixedText<10> blank;
  int32_t counter = 0;
  input_data::write_new_pedigree_format_lines();
  if (binary) analysis_support::reset_new_order();
  for (int32_t k = 1; k <= cfg.pedigrees; ++k) {
    const PedigreeView view = make_pedigree_view(k);
    const pedigree_summary_type& summary = sd.pedigree_summary(k);
    static_cast<void>(input_data::write_new_pedigree_record(summary.females + summary.males, summary.name.view(),
                                                            sd.pedigree_copies(k)));
    if (binary) analysis_support::mark_persons_without_snp_genotypes(view.first_person, view.last_twin);
    for (int32_t i = view.first_person; i <= view.last_twin; ++i) {
      // A view of this person's stretch of texts and not a copy, so texts must stay unchanged
      // until the record is written.
      input_data::PersonRecordExtras extras{
          .appended_texts = std::span<const FixedText<10>>(
              texts.data() + static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(components),
              static_cast<std::size_t>(components))};
      if (binary) {
        person_type& who = sd.person(i);
        const bool typed = who.typed_at_snps != 0;
        // With the flag at 1 only typed persons are numbered, without gaps: typed, untyped, typed
        // gives 1, no number, 2. Otherwise everyone is numbered. The final counter is the
        // function's result.
        if (snps_typed != 1 || typed) sd.new_order(i) = ++counter;
        if (snps_typed == 1) {
          // Where the typed mark already has a variable, its value is replaced in the stored
          // person, which outlasts this function. Otherwise the mark goes out as an extra column.
          if (cfg.snps_typed_number >= 1)
            who.set_phenotype(cfg.snps_typed_number, typed ? mark : blank);
          else
            extras.typed_column = typed ? &mark : &blank;
        }
      }
      static_cast<void>(input_data::write_new_person_record(i, extras));
    }
  }
  io::close(new_ped_unit);
  return counter;
}

// The summary table: every person's scores as the new pedigree file holds them.
void write_score_table(const std::vector<FixedText<10>>& texts, int32_t components, int32_t markers) {
  std::string heading = " PEDIGREE    PERSON   ";
  for (int32_t q = 1; q <= components; ++q) {
    const std::string name = msg::cat("PC#", msg::int_text(q));
    // Right-aligns the name over its ten-character score column: "PC#1" gets six blanks in front.
    // A name longer than ten characters would make the subtraction wrap around.
    heading += std::string(10 - name.size(), ' ') + name;
  }
  msg::write(msg::Route::SummaryOnly,
             {" PRINCIPAL COMPONENT SCORES PERSON BY PERSON",
              msg::cat(" ON THE ", msg::int_text(markers), " MOST INFORMATIVE MARKERS"), " ", heading,
              "   NAME        NAME", " "});
  std::vector<fmt::Item> row;
  for (int32_t i = 1; i <= cfg.people; ++i) {
    const person_type& who = sd.person(i);
    row.assign({who.pedigree_name.view(), who.name.view()});
    for (int32_t q = 0; q < components; ++q)
      row.emplace_back(texts[static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(components) +
                             static_cast<std::size_t>(q)]
                           .view());
    fmt::write(summary_unit, "(1X,A8,4X,A8,1X,100A10)", row);
  }
}

void write_new_definition_file(int32_t components) {
  if (cfg.new_def_file.is_blank()) return;
  FArray<FixedText<16>, 1> new_qvar_name(components);
  for (int32_t q = 1; q <= components; ++q) {
    FixedText<3> number;
    static_cast<void>(fmt::write_internal("(I3)", {int64_t{q}}, number));
    // "PC#" and the number without the blanks of its (I3) field: the definition reader takes a
    // name up to its first blank, so "PC#  1" would read back as "PC#" for every component.
    new_qvar_name(q) = msg::cat("PC#", number.view());
    new_qvar_name(q).remove_blanks();
  }
  input_data::write_old_loci_to_new_def_file(1, 0, 0);
  input_data::write_factors_vars_superloci(1, 1, 0, FArray<locus_type, 1>(1), components, new_qvar_name);
  io::close(new_def_unit);
}

}  // namespace

MatrixXd standardised_markers(const MarkerRanking& ranking, int32_t n) {
  const int32_t people = cfg.people;
  MatrixXd x(people, n);
  if (cfg.snp_binary_files == 1) {
    SnpColumnDecoder decoder;
    // The decoder receives a plain pointer to the column. That works because MatrixXd stores each
    // column contiguously.
    for (Index e = 0; e < n; ++e) decoder.decode(ranking.marker(static_cast<std::size_t>(e)), x.col(e).data());
    return x;
  }
  for (Index e = 0; e < n; ++e) {
    const double v = locus_column(cfg.model_locus(ranking.marker(static_cast<std::size_t>(e))), x, e);
    // A marker with a single allele, or without genotypes, has no variance to divide by. Its zero
    // column adds nothing to the components.
    if (v <= 0.0) {
      x.col(e).setZero();
      continue;
    }
    const double mean = x.col(e).sum() / people;
    // 2v is the binomial variance of an allele count, and the factor people brings the column's
    // sum of squares near 1. With 100 persons and p = 0.5 the divisor is the root of 50, about
    // 7.07.
    x.col(e) = (x.col(e).array() - mean) / std::sqrt(2.0 * people * v);
  }
  return x;
}

MatrixXd component_scores(const MatrixXd& x, int32_t components) {
  const Index people = x.rows();
  const Index n = x.cols();
  MatrixXd scores(people, components);
  // Both products have the same nonzero eigenvalues, so the smaller one is decomposed. For 200
  // persons and 5000 markers that is a 200 by 200 matrix instead of 5000 by 5000.
  if (n <= people) {
    const Eigenpairs leading = leading_eigenpairs(x.transpose() * x, components);
    for (Index q = 0; q < components; ++q) {
      const VectorXd v = leading.vectors.col(q);
      scores.col(q) = sign_of_largest(v) * (x * v);
    }
    return scores;
  }
  const Eigenpairs leading = leading_eigenpairs(x * x.transpose(), components);
  for (Index q = 0; q < components; ++q) {
    // Rounding can leave an eigenvalue slightly below 0, where the root would be NaN.
    const double sigma = std::sqrt(std::max(leading.values(q), 0.0));
    const VectorXd u = leading.vectors.col(q);
    if (sigma <= 0.0) {
      scores.col(q).setZero();  // x v = 0 for every v of a zero singular value
      continue;
    }
    // The marker vector is recovered just for its sign. Taking the sign from v in both branches
    // gives the scores the same orientation whichever product was used, and sigma * u equals x *
    // v.
    const VectorXd v = x.transpose() * u / sigma;
    scores.col(q) = sign_of_largest(v) * sigma * u;
  }
  return scores;
}

void principal_components_model(int32_t markers_used) {
  if (!model_loci_are_snps()) return;
  const int32_t markers = cfg.snp_binary_files == 1 ? snps_read().count() : cfg.model_loci;
  // The request is capped at the markers present: asking for 500 when 300 exist uses 300.
  const int32_t n = std::min(markers_used, markers);
  const int32_t components = cfg.principal_components;
  if (components <= 0) {
    stop_with({" *** ERROR *** THE NUMBER OF PRINCIPAL_COMPONENTS REQUESTED", " MUST BE SET TO A POSITIVE VALUE."});
    return;
  }
  // A people by n matrix has no more than min(people, n) singular vectors on each side, so a
  // larger request could not be met.
  if (components > n || components > cfg.people) {
    stop_with({" *** ERROR *** THE NUMBER OF PRINCIPAL_COMPONENTS REQUESTED",
               msg::cat(" MUST NOT EXCEED THE ", msg::int_text(std::min(n, cfg.people)),
                        " MARKERS AND PERSONS USED.")});
    return;
  }
  const MarkerRanking ranking = rank_markers();
  const MatrixXd scores = cfg.snp_binary_files == 1 ? snp_component_scores(ranking, n, components)
                                                    : component_scores(standardised_markers(ranking, n), components);
  std::vector<FixedText<10>> texts;
  // Runs before any output is opened for writing here, so a score that does not fit leaves no
  // partial pedigree file.
  if (!score_texts(scores, texts)) return;
  const int32_t written = write_new_pedigree_file(texts, components);
  write_new_definition_file(components);
  if (cfg.snp_binary_files == 1) {
    // Element 0 holds how many persons were numbered and must be set before the SNP writer is
    // called.
    sd.new_order(0) = written;
    int32_t error = 0;
    input_data::write_snp_data_with_new_order(error);
    if (error != 0) {
      sd.run_status.stop_program = 1;
      return;
    }
    io::close(new_snp_def_unit);
    io::close(new_snp_data_unit);
    if (!cfg.snp_phase_file.is_blank()) io::close(new_snp_phase_unit);
  }
  write_score_table(texts, components, n);
  // Reached only when no step returned early; even then a stop flag raised along the way keeps the
  // run from counting as finished.
  sd.run_status.finished_program = sd.run_status.stop_program == 0 ? 1 : 0;
}

}  // namespace parlix::ancestry_option
