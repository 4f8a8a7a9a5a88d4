/*
 * Runs the transmission test over the model loci, in one round for both parents or in a maternal
 * round followed by a paternal one, and writes the reports. A round takes the loci in blocks and
 * makes four passes over each block: genotypes in parallel, transmissions serially from the shared
 * random stream, resampling in parallel from saved stream positions, and reports serially in locus
 * order. The LocusWork entries of the block carry the results from pass to pass. The order of the
 * passes matters, since each reads what the one before it stored.
 */
#include "options/transmission_test/transmission_test_option.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/constants.h"
#include "host/core/field_text.h"
#include "host/core/fortran_format.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "host/core/thread_pool.h"
#include "host/core/units.h"
#include "model/genotype_elimination.h"
#include "options/transmission_test/locus_genotypes.h"
#include "options/transmission_test/transmission_statistics.h"
#include "options/transmission_test/transmission_table.h"
#include "probability/rng_draws.h"
#include "support/affection_check.h"
#include "support/notice.h"

namespace parlix::transmission_test_option {
namespace {

void to_output(std::initializer_list<fmt::Item> items, std::string_view format) {
  msg::write(msg::Route::OutputOnly, items, format);
}
// The span overload serves write_allele_line, whose number of items is known only at run time.
void to_output(std::span<const fmt::Item> items, std::string_view format) {
  msg::write(msg::Route::OutputOnly, items, format);
}
// The default format starts with a blank line and then repeats its inner group, so that each item
// gets a line of its own.
void to_summary(std::initializer_list<fmt::Item> items, std::string_view format = "(/(A))") {
  msg::write(msg::Route::SummaryOnly, items, format);
}

// True means that tdt must return without a table. An affection column is not needed when
// all_affected is 1, because everybody then counts as affected.
bool setup_fault() {
  if (cfg.affected_number == 0 && cfg.all_affected != 1) {
    msg::write(msg::Route::Standard, {" *** ERROR *** FOR TDT, AFFECTION STATUS MUST BE DEFINED.", msg::terminated});
    return true;
  }
  if (!analysis_support::someone_affected()) return true;
  // This also keeps the division by cfg.samples in write_p_value defined.
  if (cfg.samples < 1) {
    msg::write(msg::Route::Standard, {" *** ERROR *** FOR TDT, SAMPLES MUST BE AT LEAST 1.", msg::terminated});
    return true;
  }
  return false;
}

// A round of both parents gets no title, only the column heads. The maternal table comes first in
// the summary and needs no space above it, while the paternal title starts with two slashes to set
// it apart from the maternal table.
void write_round_title(Round round) {
  if (round == Round::maternal) {
    constexpr std::string_view title = " TDT RESULTS FOR MATERNAL TRANSMISSION";
    to_output({title}, "(//,A,/)");
    to_summary({title}, "(A,/)");
  } else if (round == Round::paternal) {
    constexpr std::string_view title = " TDT RESULTS FOR PATERNAL TRANSMISSION";
    to_output({title}, "(//,A,/)");
    to_summary({title}, "(//,A,/)");
  }
  to_summary({" MARKER       TDT 1      TDT 2       EXTREME ALLELE", " NAME        P-VALUE    P-VALUE     NAME      NUMBER",
              " "});
}

void write_progress(Round round, std::string_view locus_name) {
  if (cfg.verbose == 0) return;
  const std::string_view lead = round == Round::both       ? " WORKING ON LOCUS "
                                : round == Round::maternal ? " MATERNAL ROUND, WORKING ON LOCUS "
                                                           : " PATERNAL ROUND, WORKING ON LOCUS ";
  fmt::write_list_directed(screen_unit, {lead, locus_name});
}

void warn_incompatible(const std::vector<int32_t>& children, std::string_view locus_name) {
  for (int32_t p : children) {
    const person_type& child = sd.person(p);
    msg::write(msg::Route::Standard,
               {msg::cat(msg::warning_head, "AT LOCUS ", locus_name, " THE GENOTYPE OF PERSON ", child.name.trim(),
                         " OF PEDIGREE ", child.pedigree_name.trim()),
                " FITS NO GENOTYPES OF THE TYPED PARENTS. THE TDT LEAVES THE TRIO OUT."});
  }
}

// One line of allele counts under the heading: 15 numbers a line from column 15, each "(I4)"; a
// count of more than four digits (a study of thousands of trios) takes a blank and all its digits.
void write_allele_line(std::string_view heading, const std::vector<int64_t>& values, std::string_view format) {
  std::vector<std::string> texts;
  // The reserve must cover all values: if the vector grew in the loop, its strings would move and
  // the items already made would view freed memory.
  texts.reserve(values.size());  // the items view these texts
  std::vector<fmt::Item> items{heading};
  for (int64_t v : values) items.emplace_back(texts.emplace_back(field_text::integer_or_wider_text(v, 4)));
  to_output(items, format);
}

// The bound is twice the standard error of a proportion estimated from the resamples. With p =
// 0.05 and 10000 samples it is 2 * sqrt(0.05 * 0.95 / 10000), about 0.0044. At p of exactly 0 or 1
// the formula would give 0 and suggest a certainty that resampling cannot give, so the bound is
// left out.
void write_p_value(std::string_view text, double p) {
  const int64_t samples = cfg.samples;
  if (p > 0.0 && p < 1.0) {
    const double bound = 2.0 * std::sqrt(p * (1.0 - p) / cfg.samples);
    to_output({text, p, " PLUS OR MINUS ", bound, " BASED ON ", samples, " RESAMPLES."},
              "(/A,/,1X,E11.4,A,E11.4,A,I8,A)");
  } else {
    to_output({text, p, " BASED ON ", samples, " RESAMPLES."}, "(/A,/,1X,E11.4,A,I8,A)");
  }
}

std::string named(const locus_type& locus, int32_t allele) {
  return msg::cat(", NAMED ", locus.allele_name(allele).trim(), ".");
}

// A locus without any transmission has nothing to test: no p-value, NA in the summary table.
bool has_transmissions(const TransmissionTest& t) { return t.extreme != 0; }

void write_locus_report(const locus_type& locus, const TransmissionTest& t) {
  const std::string name(locus.short_name.trim());
  to_output({" RESULTS FOR LOCUS ", name + ":"}, "(/,T15,2A)");
  std::vector<int64_t> numbers;
  std::vector<int64_t> kept;
  for (std::size_t a = 0; a < t.passed.size(); ++a) {
    numbers.push_back(static_cast<int64_t>(a + 1));
    // Twice the mean is the allele's total of passed and not passed, and rounding makes it whole
    // again. With a mean of 7.5 and 9 passed, lround(15.0) - 9 gives 6 not passed.
    kept.push_back(static_cast<int64_t>(std::lround(2.0 * t.mean[a])) - t.passed[a]);
  }
  write_allele_line(" ALLELE NUMBER", numbers, "(/,A,(T15,15A,/))");
  write_allele_line(" PASSED       ", t.passed, "(/,A,(T15,15A,/))");
  write_allele_line(" NOT PASSED   ", kept, "(A,(T15,15A,/))");
  // The return has to come before the allele names are looked up, since extreme is 0 here and
  // allele numbers start at 1.
  if (!has_transmissions(t)) {
    to_output({" NO PARENT TRANSMITTED AN ALLELE HERE: THE LOCUS IS NOT TESTED."}, "(/A)");
    // The blanks pad NA to eight characters, so it ends in the same column as the F8.5 p-values of
    // the tested loci.
    fmt::write(summary_unit, "(1X,A8,3X,A8,3X,A8)",
               {locus.short_name.view(), std::string_view("      NA"), std::string_view("      NA")});
    return;
  }
  write_p_value(" THE CHI-SQUARE TDT STATISTIC HAS APPROXIMATE P-VALUE ", t.p_chi_square);
  write_p_value(" THE LARGEST STANDARDIZED RESIDUAL TDT STATISTIC HAS APPROXIMATE P-VALUE ", t.p_largest_residual);
  const std::string under = named(locus, t.under);
  const std::string over = named(locus, t.over);
  const std::string extreme = named(locus, t.extreme);
  // Nine items pass through a group of three, so the group (A,I4,A) is used three times and each
  // allele gets its own line.
  to_output({" THE MOST UNDER-TRANSMITTED ALLELE IS ALLELE NUMBER", int64_t{t.under}, under,
             " THE MOST OVER-TRANSMITTED ALLELE IS ALLELE NUMBER", int64_t{t.over}, over,
             " OF THESE TWO, THE MORE EXTREME IS ALLELE NUMBER", int64_t{t.extreme}, extreme},
            "(/(A,I4,A))");
  fmt::write(summary_unit, "(1X,A8,3X,F8.5,3X,F8.5,5X,A8,4X,I4)",
             {locus.short_name.view(), t.p_chi_square, t.p_largest_residual, locus.allele_name(t.extreme).view(),
              int64_t{t.extreme}});
}

// Here j is a position among the model loci, not a locus number; cfg.model_locus translates it.
// The three computing passes of run_round use this test, and the report pass checks the same
// field, so a locus skipped in one is skipped in all.
bool codominant(int32_t j) { return sd.locus(cfg.model_locus(j)).codominant == 1; }

void warn_inconsistent(const std::vector<int32_t>& pedigrees, const locus_type& locus) {
  for (int32_t p : pedigrees)
    msg::write(msg::Route::Standard,
               {msg::cat(msg::warning_head, "THE GENOTYPES OF PEDIGREE ", sd.pedigree_summary(p).name.trim(),
                         " ARE INCONSISTENT AT LOCUS ", locus.name.trim(), ". THE TDT LEAVES THE PEDIGREE OUT THERE.")});
}

// One model locus of a round. Its genotypes need no draws; its transmissions draw a number of
// values that depends on the data, so they are found serially in locus order; its resamples draw
// samples x rows values, so they can run on any thread from the stream position they begin at.
struct LocusWork {
  // Filled by the first pass. The typed alleles feed collect_transmissions, and the list of
  // inconsistent pedigrees waits for the report pass.
  LocusGenotypes genotypes;
  RoundTransmissions found;
  // The seeds of the run's stream where the locus's first resample begins.
  std::array<int32_t, 3> seeds{};
  TransmissionTest test;
};

// Loci held at once: their typed alleles and tables, however many loci the run has.
constexpr int32_t loci_per_block = 256;

// The loci of a round without any transmission, said on the terminal even in a quiet run.
void report_untested_loci(Round round, int32_t untested) {
  // With 3 such loci in the maternal round the note reads "AT 3 LOCI IN THE MATERNAL ROUND:"; with
  // none, nothing is written.
  if (untested == 0) return;
  const std::string_view in_round = round == Round::both       ? ""
                                    : round == Round::maternal ? " IN THE MATERNAL ROUND"
                                                               : " IN THE PATERNAL ROUND";
  analysis_support::notice({msg::cat(" NOTE: NO PARENT TRANSMITTED AN ALLELE AT ", msg::int_text(untested),
                                     untested == 1 ? " LOCUS" : " LOCI", in_round, ":"),
                            " NOTHING COULD BE TESTED THERE (NA IN THE SUMMARY FILE)."});
}

// Returns the (pedigree, locus) pairs left out for inconsistent genotypes.
int64_t run_round(rng_draws::WichmannHill& stream, Round round, const std::vector<uint8_t>& affected) {
  write_round_title(round);
  int64_t left_out = 0;
  int32_t untested = 0;
  // Entries are reused from block to block. A locus that is not codominant leaves the old contents
  // of its entry in place, which is harmless only because the report pass moves on before reading
  // them. The inner max keeps one entry even without model loci.
  std::vector<LocusWork> block(static_cast<std::size_t>(std::min(loci_per_block, std::max(cfg.model_loci, 1))));
  // One working set per worker, so that threads never share one. The number is taken for the
  // largest block, and no later block holds more loci.
  std::vector<genotype_elimination::PedigreeLocusSets> sets(
      static_cast<std::size_t>(threads::workers_for(static_cast<int64_t>(block.size()))));
  for (int32_t first = 1; first <= cfg.model_loci; first += loci_per_block) {
    // The last block may be short: with 600 loci the blocks begin at 1, 257 and 513, and the last
    // one holds 600 - 513 + 1 = 88.
    const int32_t count = std::min(loci_per_block, cfg.model_loci - first + 1);
    auto work = [&](int64_t k) -> LocusWork& { return block[static_cast<std::size_t>(k)]; };
    threads::parallel_for(count, [&](int64_t k, int32_t worker) {
      const auto j = static_cast<int32_t>(first + k);
      if (codominant(j)) find_locus_genotypes(j, sets[static_cast<std::size_t>(worker)], work(k).genotypes);
    });
    for (int32_t k = 0; k < count; ++k) {
      if (!codominant(first + k)) continue;
      LocusWork& w = work(k);
      w.found = collect_transmissions(w.genotypes.typed_alleles, affected, round, stream);
      // The seeds must be read after the transmissions have taken their draws and before the skip,
      // because this is the position from which the third pass resamples.
      w.seeds = stream.seeds();
      // The skip must equal the number of draws that test_transmissions makes, or the draws of
      // this locus and the next would overlap or leave a gap. With 1000 samples and 12 rows it is
      // 12000. Both factors are widened first, as their product can exceed 32 bits.
      stream.skip(static_cast<int64_t>(cfg.samples) * static_cast<int64_t>(w.found.table.transmitted.size()));
    }
    threads::parallel_for(count, [&](int64_t k, int32_t) {
      const auto j = static_cast<int32_t>(first + k);
      if (!codominant(j)) return;
      LocusWork& w = work(k);
      // Each locus draws from its own generator and leaves the shared stream alone, so the order
      // in which threads finish cannot change a result.
      rng_draws::WichmannHill resamples(w.seeds);
      w.test = test_transmissions(w.found.table, sd.locus(cfg.model_locus(j)).alleles, cfg.samples, resamples);
    });
    // Reporting waits for the parallel passes to end and runs on one thread, which keeps the files
    // in locus order.
    for (int32_t k = 0; k < count; ++k) {
      const locus_type& locus = sd.locus(cfg.model_locus(first + k));
      const std::string name(locus.short_name.trim());
      write_progress(round, name);
      if (locus.codominant != 1) {
        to_output({" MARKER ", name, " OMITTED FROM TDT ANALYSIS BECAUSE IT IS NOT CODOMINANT."}, "(/3A)");
        continue;
      }
      const LocusWork& w = work(k);
      // Every round meets the same pedigrees and trios; one warning each is enough.
      if (round != Round::paternal) {
        warn_inconsistent(w.genotypes.inconsistent_pedigrees, locus);
        warn_incompatible(w.found.incompatible_children, name);
        left_out += static_cast<int64_t>(w.genotypes.inconsistent_pedigrees.size());
      }
      write_locus_report(locus, w.test);
      if (!has_transmissions(w.test)) ++untested;
    }
  }
  report_untested_loci(round, untested);
  return left_out;
}

}  // namespace

void tdt(rng_draws::WichmannHill& stream, const data_readers::SnpReplay&) {
  if (setup_fault()) return;
  // Made once and read by each round; person p stands at position p - 1.
  std::vector<uint8_t> affected(static_cast<std::size_t>(cfg.people));
  for (int32_t p = 1; p <= cfg.people; ++p) affected[static_cast<std::size_t>(p - 1)] = is_affected(p) ? 1 : 0;
  int64_t left_out = 0;
  if (cfg.gender_neutral == 1) {
    left_out = run_round(stream, Round::both, affected);
  } else {
    left_out = run_round(stream, Round::maternal, affected);
    // The returned count is dropped without loss, because run_round adds up pairs only outside the
    // paternal round. This round continues the stream where the maternal one left it, so swapping
    // the two would change the draws of both.
    run_round(stream, Round::paternal, affected);
  }
  if (left_out > 0)
    to_summary({msg::cat(" PEDIGREES LEFT OUT AT A LOCUS FOR INCONSISTENT GENOTYPES: ", msg::int_text(left_out))});
  sd.run_status.finished_program = 1;
}

}  // namespace parlix::transmission_test_option
