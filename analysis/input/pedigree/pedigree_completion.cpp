/*
 * Ends the reading of the pedigree file in two stages that share the global records sd and cfg.
 * order_pedigree handles one pedigree at a time, putting parents ahead of children or reporting a
 * cycle of descent. complete_pedigree_data then works on the whole data set and calls the other
 * functions in a fixed order: name keys, counts and populations, printed summaries, factor
 * categories and groups, genotypes, the founder check and the proband order. Later steps read what
 * earlier ones stored, so the calls cannot be shuffled freely. An error recorded by the end of the
 * name checks stops the stage there.
 */
#include "input/pedigree/pedigree_completion.h"

#include <algorithm>
#include <span>
#include <string>

#include "host/core/configuration_record.h"
#include "host/core/file_utilities.h"
#include "host/core/alloc.h"
#include "host/core/constants.h"
#include "host/core/messages.h"
#include "host/core/option_rules.h"
#include "host/core/structures.h"
#include "host/core/tools.h"
#include "host/core/units.h"
#include "input/genotype_decoding.h"
#include "input/locus_completion.h"
#include "input/pedigree/pedigree_echo.h"
#include "input/pedigree/pedigree_messages.h"
#include "input/pedigree/pedigree_structure.h"
#include "input/variable_statistics.h"

namespace parlix::data_readers {

namespace {
// This file fills in the configuration record.
constinit Constants& cfg = configuration_record;
}  // namespace

namespace {

// Weight of a person in copy-weighted counts: each copy of the pedigree stands for one more such
// person.
int32_t copies_of(const person_type& who) { return sd.pedigree_copies(who.pedigree); }

// The categories of a factor from the distinct texts of its column (ascending, the blank text
// among them or not): the non-blank ones, cut to 8 characters.
void set_categories(locus_type& factor, std::span<const FixedText<10>> distinct) {
  // Counted in a pass of its own because allele_name must be sized before it is filled. The texts
  // blank, "A", "B" give alleles = 2 with "A" as category 1 and "B" as category 2.
  int32_t count = 0;
  for (const auto& text : distinct)
    if (!text.is_blank()) ++count;
  factor.alleles = count;
  factor.allele_name.allocate(count);
  int32_t e = 0;
  for (const auto& text : distinct)
    if (!text.is_blank()) factor.allele_name(++e) = text;
}

// The category of a person's text at a factor: the first category name equal to it, 0 when the
// text is blank or matches none.
int32_t category_of(const FixedText<10>& text, const locus_type& factor) {
  if (text.is_blank()) return 0;
  for (int32_t e = 1; e <= factor.alleles; ++e)
    if (text == factor.allele_name(e)) return e;
  return 0;
}

}  // namespace

void order_pedigree(int32_t p, const PedigreeName& pedigree_name, int32_t sets, const FArray<int32_t, 1>& primary_twin,
                    int32_t secondary_cotwins, int32_t& error) {
  if (error == 1) return;
  const int32_t first = sd.pedigree_start(p);
  const int32_t last = sd.pedigree_finish(p);
  // Stays 0 unless loop meets a cycle, in which case it holds the index of a person on or near it.
  int32_t loop_person = 0;
  loop(first, last, sets, primary_twin, loop_person);
  if (loop_person != 0) {
    write_data_error({" *** ERROR *** SOMEONE NEAR INDIVIDUAL NAMED " + sd.person(loop_person).name.str(),
                      " IN PEDIGREE NAMED " + pedigree_name.str(), " IS HIS/HER OWN ANCESTOR.", " "},
                     error);
    return;
  }
  // The flag covers the whole data set and is never cleared here, so once one pedigree has set it
  // the scan is skipped for the rest. perm_people holds absolute person indices, so an unchanged
  // order is the one with perm_people(a) == a throughout.
  if (cfg.order_changed != 1) {
    for (int32_t a = first; a <= last; ++a) {
      if (sd.perm_people(a) != a) {
        cfg.order_changed = 1;
        break;
      }
    }
  }
  permute_people(p, first, last, secondary_cotwins);
}

// Sorts indices, not records: persons and pedigrees stay where they are, and the keys give their
// name order. Duplicates set error but still return true; only a failed allocation returns false.
bool build_name_keys(int32_t& error) {
  // A key array left from an earlier reading counts as a failed allocation.
  if (sd.keychain.allocated()) {
    report_out_of_memory("PEDIGREE_KEY", false);
    error = 1;
    return false;
  }
  if (!allocate_or_report(sd.keychain, "PEDIGREE_KEY", false, cfg.pedigrees)) {
    error = 1;
    return false;
  }
  FArray<PedigreeName, 1> names(cfg.pedigrees);
  for (int32_t p = 1; p <= cfg.pedigrees; ++p) names(p) = sd.pedigree_summary(p).name;
  FArray<int32_t, 1> key;
  tools::key_sort_strings(names, key);
  for (int32_t k = 1; k <= cfg.pedigrees; ++k) sd.keychain(k).pedigree_key = key(k);

  // One loop does two unrelated jobs. For the pedigree names i is a position in sorted order,
  // while for the person names below it is the pedigree's own number.
  for (int32_t i = 1; i <= cfg.pedigrees; ++i) {
    // The last position has no right-hand neighbour. Comparing neighbours gives one message per
    // equal pair, so three pedigrees of one name are reported twice.
    if (i < cfg.pedigrees) {
      const PedigreeName& name = sd.pedigree_summary(sd.keychain(i).pedigree_key).name;
      if (name == sd.pedigree_summary(sd.keychain(i + 1).pedigree_key).name) {
        msg::write(msg::Route::Standard,
                   {" *** ERROR *** TWO PEDIGREES IN THE PEDIGREE FILE SHARE THE NAME " + name.str() + "."});
        error = 1;
      }
    }
    const int32_t start = sd.pedigree_start(i);
    const int32_t finish = sd.pedigree_twin_finish(i);
    FArray<int32_t, 1>& individual_key = sd.keychain(i).individual_key;
    // The key is indexed by absolute person index, but its values count from 1 within the
    // pedigree; hence start - 1 + key below. With start = 11, a stored 2 means person 12.
    if (!allocate_or_report(individual_key, "INDIVIDUAL_KEY", false, Bounds(start, finish))) {
      error = 1;
      return false;
    }
    const int64_t n = individual_key.size();
    FArray<FixedText<8>, 1> person_names(n);
    for (int64_t a = 1; a <= n; ++a) person_names(a) = sd.person(start - 1 + a).name;
    tools::key_sort_strings(std::span<const FixedText<8>>(person_names.data(), static_cast<std::size_t>(n)),
                            std::span<int32_t>(individual_key.data(), static_cast<std::size_t>(n)));
    // Stops one short of finish because a + 1 is read; a pedigree of one person is not compared at
    // all.
    for (int32_t a = start; a < finish; ++a) {
      const FixedText<8>& name = sd.person(start - 1 + individual_key(a)).name;
      if (name == sd.person(start - 1 + individual_key(a + 1)).name) {
        msg::write(msg::Route::Standard,
                   {" *** ERROR *** TWO INDIVIDUALS IN PEDIGREE NAMED " + sd.pedigree_summary(i).name.str(),
                    " SHARE THE NAME " + name.str() + "."});
        error = 1;
      }
    }
  }
  return true;
}

void count_affecteds_and_probands() {
  cfg.total_affecteds = 0;
  if (cfg.affected_number != 0 || cfg.all_affected != 0) {
    for (int32_t i = 1; i <= cfg.people; ++i) {
      const person_type& who = sd.person(i);
      // all_affected is tested first so that an affected_number of 0 is not used as a column. A
      // pedigree with 3 copies and 2 affected members adds 6.
      if (cfg.all_affected != 0 || who.phenotype(cfg.affected_number) == cfg.affected_designator(1) ||
          who.phenotype(cfg.affected_number) == cfg.affected_designator(2))
        cfg.total_affecteds += copies_of(who);
    }
  }
  cfg.probands = 0;
  if (cfg.proband_factor_number != 0 || cfg.all_probands != 0) {
    for (int32_t i = 1; i <= cfg.people; ++i) {
      const person_type& who = sd.person(i);
      if (cfg.all_probands != 0 || who.phenotype(cfg.proband_factor_number) == cfg.proband)
        cfg.probands += copies_of(who);
    }
  }
}

void set_typed_at_snps() {
  cfg.total_typed_at_snps = 0;
  for (int32_t i = 1; i <= cfg.people; ++i) {
    person_type& who = sd.person(i);
    if (cfg.all_typed_at_snps != 0)
      who.typed_at_snps = 1;
    else if (cfg.snps_typed_number != 0)
      who.typed_at_snps = who.phenotype(cfg.snps_typed_number) == cfg.snps_typed_designator ? 1 : 0;
    else
      who.typed_at_snps = 0;
    cfg.total_typed_at_snps += who.typed_at_snps;
  }
}

void set_populations() {
  const int32_t f = cfg.population_factor_number;
  // Testing f first keeps locus 0 from being looked up when there is no population factor.
  if (f != 0 && sd.locus(f).alleles < 1) {
    // A copy of the column, since sorting must not disturb the persons' own phenotypes.
    FArray<FixedText<10>, 1> column(cfg.people);
    for (int32_t i = 1; i <= cfg.people; ++i) column(i) = sd.person(i).phenotype(f);
    int32_t distinct = 0;
    // Sorting brings equal texts together before the purge; only the first `distinct` entries are
    // passed on as categories.
    tools::sort_strings(column);
    tools::purge_strings(column, distinct);
    set_categories(sd.locus(f), std::span<const FixedText<10>>(column.data(), static_cast<std::size_t>(distinct)));
  }
  // A factor without any non-blank text has no category: everyone is then of one population.
  cfg.populations = f == 0 ? 1 : std::max(sd.locus(f).alleles, 1);
  sd.population_prior_count.allocate(cfg.populations);
  int32_t known = 0;
  for (int32_t i = 1; i <= cfg.people; ++i) {
    person_type& who = sd.person(i);
    // With a single population everybody belongs to it, even a person with a blank text, and f,
    // which may be 0, is not used as a column.
    who.population = cfg.populations > 1 ? category_of(who.phenotype(f), sd.locus(f)) : 1;
    // Category 0 means unknown and enters neither the sums nor the divisor. With 6 persons in
    // population 1, 2 in population 2 and 2 blank, known is 8 and the shares become 0.75 and 0.25.
    if (who.population >= 1) {
      sd.population_prior_count(who.population) += 1.0;
      ++known;
    }
  }
  // The test on known avoids dividing by zero when no person could be placed.
  for (int32_t e = 1; e <= cfg.populations && known > 0; ++e) sd.population_prior_count(e) /= known;
}

void derive_factor_categories() {
  for (int32_t j = cfg.loci + 1; j <= cfg.phenotypes; ++j) {
    // Leaves alone categories that were declared, and those set_populations has already derived.
    if (sd.locus(j).alleles >= 1) continue;
    const phenotype_summary_type& summary = sd.phenotype_summary(j);
    set_categories(sd.locus(j),
                   std::span<const FixedText<10>>(summary.value.data(), static_cast<std::size_t>(summary.distinct_values)));
  }
}

void set_groups() {
  const int32_t g = cfg.group_factor_number;
  // Read from the factor's category count, so derive_factor_categories must have run. Without a
  // group factor there is one group, yet each person's group is 0.
  cfg.groups = g != 0 ? sd.locus(g).alleles : 1;
  for (int32_t i = 1; i <= cfg.people; ++i) {
    person_type& who = sd.person(i);
    who.group = g != 0 ? category_of(who.phenotype(g), sd.locus(g)) : 0;
  }
}

void check_founder_genotypes(int32_t& error) {
  if (cfg.likelihood_algorithm < 1 || cfg.likelihood_algorithm > 3) return;
  for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
    for (int32_t b = sd.pedigree_start(p); b <= sd.pedigree_twin_finish(p); ++b) {
      const person_type& who = sd.person(b);
      // A blank mother name marks a founder; founders without offspring are exempt.
      if (!who.mother_name.is_blank() || sd.offspring(b).count == 0) continue;
      for (int32_t k = 1; k <= cfg.model_loci; ++k) {
        const int32_t l = cfg.model_locus(k);
        // Only a positive first entry with a negative second one goes on: (3, -5) can be reported,
        // (3, 5) cannot.
        if (sd.genotype(1, b, l) <= 0 || sd.genotype(2, b, l) >= 0) continue;
        if (sd.locus(l).alleles == 0 || who.phenotype(l).is_blank()) continue;
        write_data_error({" *** ERROR *** FOUNDER NAMED " + who.name.str(),
                          " IN PEDIGREE NAMED " + who.pedigree_name.str(),
                          " AT LOCUS NAMED " + sd.locus(l).name.str(),
                          " HAS PHENOTYPE " + who.phenotype(l).str() + ".",
                          " THIS PHENOTYPE APPEARS TO BE A HETEROZYGOUS, ORDERED GENOTYPE;",
                          " SUCH GENOTYPES ARE NOT ALLOWED FOR PEDIGREE FOUNDERS WITH CHILDREN",
                          " IN THIS ANALYSIS OPTION.", " "},
                         error);
        // Leaves the locus loop, so a founder with several such loci gets one message.
        break;
      }
    }
  }
}

void set_perm_proband() {
  if (cfg.all_probands != 0 && cfg.fisher_option != 0) {
    for (int32_t i = 1; i <= cfg.people; ++i) sd.perm_proband(i) = -i;
  } else if (cfg.proband_factor_number != 0 && cfg.fisher_option != 0) {
    const auto is_proband = [](int32_t i) { return sd.person(i).phenotype(cfg.proband_factor_number) == cfg.proband; };
    for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
      // k runs on from the first loop into the second, so the two fill the pedigree's range
      // exactly once and keep file order within each part. For persons 5 to 8 with probands 6 and
      // 8 the result is -6, -8, 5, 7.
      int32_t k = sd.pedigree_start(p);
      for (int32_t i = sd.pedigree_start(p); i <= sd.pedigree_twin_finish(p); ++i)
        if (is_proband(i)) sd.perm_proband(k++) = -i;
      for (int32_t i = sd.pedigree_start(p); i <= sd.pedigree_twin_finish(p); ++i)
        if (!is_proband(i)) sd.perm_proband(k++) = i;
    }
  } else {
    for (int32_t i = 1; i <= cfg.people; ++i) sd.perm_proband(i) = i;
  }
}

bool allocate_writer_arrays() {
  if (sd.new_order.allocated()) sd.new_order.deallocate();
  if (!allocate_or_report(sd.new_order, "NEW_ORDER", true, Bounds(0, cfg.people))) {
    sd.run_status.stop_program = 1;
    return false;
  }
  // Freed before the option is tested, so an array from an earlier reading does not linger when no
  // pattern is defined.
  if (cfg.simulation_missing.allocated()) cfg.simulation_missing.deallocate();
  if (cfg.defined_missing_pattern != 0 &&
      !allocate_or_report(cfg.simulation_missing, "SIMULATION_MISSING", true, cfg.people)) {
    sd.run_status.stop_program = 1;
    return false;
  }
  return true;
}

void close_pedigree_files(int32_t delete_flag) {
  file_utilities::close_input(pedigree_unit, cfg.pedigree_file.trim(), delete_flag);
  io::close(continuation_scratch_unit);
  if (option_rules::current().writes_canonical_pedigree) io::close(new_ped_unit);
}

void complete_pedigree_data(PedigreeReading& reading, int32_t delete_flag, int32_t& error) {
  if (!build_name_keys(error)) return;
  // Needed besides the return value, because duplicate names leave build_name_keys returning true.
  if (error != 0) return;

  construct_nuclear_families();
  construct_founder_list();
  count_affecteds_and_probands();
  set_typed_at_snps();
  set_populations();

  // The totals, the phenotype summaries and tallies, the variable transforms and statistics.
  print_totals();
  // Must precede derive_factor_categories, which takes its texts from these summaries.
  summarise_phenotypes();
  describe_variables(error);

  // A separate flag, merged into error only when set, so a successful call cannot clear an error
  // recorded before.
  int32_t failed = 0;
  get_alleles_from_phenotypes(failed);
  if (failed != 0) error = 1;
  expand_phenotype_list();
  derive_factor_categories();
  set_groups();
  set_genotype();
  check_x_linked_male_genotypes(failed);
  if (failed != 0) error = 1;
  // Reads the genotypes that set_genotype stored, so it has to follow that call.
  check_founder_genotypes(error);

  set_perm_proband();
  if (!allocate_writer_arrays()) return;
  reading.pedigree_individuals_skipped.deallocate();
  reading.primary_twin.deallocate();
  reading.twin_list.deallocate();
  // The input is deleted only after a reading without errors.
  close_pedigree_files(error == 0 ? delete_flag : 0);
}

}  // namespace parlix::data_readers
