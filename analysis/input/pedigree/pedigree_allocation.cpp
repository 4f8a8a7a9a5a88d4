// After the first pass: the check that the file holds data, the allocation of the shared person
// and pedigree arrays to the counted sizes, and the read-back of the first-pass table.
#include <new>
#include <stdexcept>
#include <string>

#include "host/core/alloc.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/messages.h"
#include "host/core/structures.h"
#include "host/core/tools.h"
#include "host/core/units.h"
#include "input/pedigree/pedigree_messages.h"
#include "input/pedigree/pedigree_reader.h"

namespace parlix::data_readers {

namespace {
// This file fills in the configuration record.
constinit Constants& cfg = configuration_record;
}  // namespace

void check_data_present(int32_t& error) {
  io::rewind(pedigree_unit);
  if (cfg.pedigrees != 0) return;
  msg::write(msg::Route::Standard,
             {" *** ERROR *** IN THE PEDIGREE FILE " + cfg.pedigree_file.str(), " THERE IS NO DATA TO ANALYZE."});
  error = 1;
}

void allocate_pedigree_arrays(PedigreeReading& reading, int32_t& error) {
  cfg.females = 0;
  cfg.males = 0;
  error = 0;
  cfg.order_changed = 0;
  const int32_t pedigrees = cfg.pedigrees;
  const int32_t people = cfg.people;
  try {
    // New records take their allocation values: status "NONE", log-likelihoods 0, person
    // counters 0 and every inner vector unallocated.
    sd.pedigree_summary.allocate(pedigrees);
    sd.female_founders.allocate(pedigrees);
    sd.male_founders.allocate(pedigrees);
    sd.pedigree_copies.allocate(pedigrees);
    sd.pedigree_start.allocate(pedigrees);
    sd.pedigree_finish.allocate(pedigrees);
    reading.pedigree_individuals_skipped.allocate(pedigrees);
    sd.pedigree_twin_finish.allocate(pedigrees);
    sd.female_meioses.allocate(pedigrees);
    sd.male_meioses.allocate(pedigrees);
    sd.peeling_engine_count.allocate(pedigrees);
    sd.graph_method_log_count.allocate(pedigrees);
    sd.person.allocate(people);
    sd.father.allocate(people);
    sd.mother.allocate(people);
    sd.perm_people.allocate(people);
    sd.perm_proband.allocate(people);
    sd.offspring.allocate(people);
    sd.mate.allocate(people);
    sd.next_twin.allocate(people);
    sd.genotype.allocate(2, people, cfg.loci);
    reading.primary_twin.allocate(cfg.twins);
    reading.twin_list.allocate(cfg.twins);
    sd.phenotype_summary.allocate(cfg.phenotypes);
  } catch (const std::bad_alloc&) {
    report_out_of_memory("PEDIGREE", true);
    error = 1;
    return;
  } catch (const std::length_error&) {
    report_out_of_memory("PEDIGREE", true);
    error = 1;
    return;
  }
  sd.next_twin.fill(0);
}

void read_back_first_pass(PedigreeReading& reading, int32_t& error) {
  io::rewind(pedigree_scratch_unit);
  std::string line;
  // One integer per line; false when the table cannot be read.
  auto next = [&line](int32_t& value) {
    int32_t status = 1;
    if (io::read_record(pedigree_scratch_unit, line) == 0) tools::convert_string_to_integer(status, "", line, value);
    return status == 0;
  };
  for (int32_t p = 1; p <= cfg.pedigrees; ++p) {
    if (!next(sd.pedigree_start(p)) || !next(reading.pedigree_individuals_skipped(p))) {
      write_data_error({" *** ERROR *** ERROR READING FROM SCRATCH FILE", " ON UNIT 90"}, error);
      return;
    }
    if (p > 1) sd.pedigree_finish(p - 1) = sd.pedigree_start(p) - 1;
  }
  sd.pedigree_finish(cfg.pedigrees) = cfg.people;
  io::close(pedigree_scratch_unit);
}

}  // namespace parlix::data_readers
