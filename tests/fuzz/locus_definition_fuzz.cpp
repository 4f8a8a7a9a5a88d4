// The locus definition file: the input bytes are the whole file, read as the driver reads it
// after the control file, with ECHO = 2 so that the listing of what was read runs too.
// POPULATION_FACTOR names POP, so a file with a factor POP has its allele lines read with one
// frequency per population.
#include <cmath>

#include "fuzz_support.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/input_data/locus_definition.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;

namespace {

void check_locus(const locus_type& l) {
  const int64_t a = l.alleles;
  fuzzing::require(a >= 0 && (a == 0 || l.allele_name.size() == a), "one allele name per allele");
  if (a > 0) {
    fuzzing::require(l.frequency.size(1) == a && l.frequency.size(2) == cfg.populations,
                     "one frequency per allele and population");
    for (int64_t p = 1; p <= cfg.populations; ++p)
      for (int64_t k = 1; k <= a; ++k)
        fuzzing::require(std::isfinite(l.frequency(k, p)) && l.frequency(k, p) >= 0.0 && l.frequency(k, p) <= 1.0,
                         "frequencies from 0 to 1");
  }
  fuzzing::require(l.phenotype_name.size() == l.phenotypes, "one name per declared phenotype");
  const int64_t columns = l.genotype_allele.size(2);
  for (int32_t j = 1; j <= l.phenotypes; ++j)
    fuzzing::require(l.first_genotype(j) >= 1 && l.first_genotype(j) <= l.last_genotype(j) + 1 &&
                         l.last_genotype(j) <= columns,
                     "the genotypes of a phenotype lie inside the genotype list");
  for (int64_t c = 1; c <= columns; ++c)
    for (int r = 1; r <= 2; ++r)
      fuzzing::require(l.genotype_allele(r, c) >= 1 && l.genotype_allele(r, c) <= a,
                       "genotypes name alleles of the locus");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::begin_run();
  cfg.echo = 2;
  cfg.locus_file = fuzzing::write_scratch("run.def", data, size);
  cfg.population_factor = "POP";
  int32_t error = 0;
  input_data::read_locus_definition_file(error);
  if (error == 0) {
    fuzzing::require(cfg.loci >= 1 && cfg.phenotypes >= cfg.loci && sd.locus.size() == cfg.phenotypes,
                     "one record per locus and factor");
    fuzzing::require(cfg.populations >= 1, "at least one population");
    for (int32_t i = 1; i <= cfg.loci; ++i) check_locus(sd.locus(i));
    for (int32_t i = cfg.loci + 1; i <= cfg.phenotypes; ++i)
      fuzzing::require(sd.locus(i).alleles == 0 || sd.locus(i).allele_name.size() == sd.locus(i).alleles,
                       "one name per category");
    fuzzing::require(cfg.variables == 0 || sd.variable.size() == cfg.variables, "one record per variable");
  }
  fuzzing::end_run();
  return 0;
}
