// genoconv FORMAT FILES...: converts PLINK (0: .fam .bim .bed), GLF (1: info data) or ZEF (2: one
// file) genotype input into the tables out.genotype.info and out.genotype.data of the working
// directory. Exit status 0 when both tables are written, 1 on every error (a FORMAT that is not
// wholly 0, 1 or 2 included).
#include <fstream>
#include <iostream>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "common/tool_exit.h"
#include "common/tool_files.h"
#include "common/tool_text.h"
#include "glf_input.h"
#include "input_lines.h"
#include "plink_input.h"
#include "table_output.h"
#include "zef_input.h"

namespace {

using parlix::genoconv::Fault;
using parlix::genoconv::Study;

constexpr const char* usage =
    "Inputfiles: [0=plink|1=glf|2=zef] [<plink fam> <plink bim> <plink bed> | <glf info> <glf data>]\n";

// Sizes `values` to `per` entries for every person and SNP of the study.
template <class T>
Fault allocate(std::vector<T>& values, const Study& study, long long per) {
  const long long cap = std::numeric_limits<long long>::max() / static_cast<long long>(sizeof(T)) / per;
  const std::string counts = std::to_string(study.snps) + " SNPs and " + std::to_string(study.persons) + " persons";
  if (study.persons > 0 && study.snps > cap / study.persons) return "Too many genotypes: " + counts + "\n";
  try {
    values.assign(static_cast<std::size_t>(study.snps * study.persons * per), T{});
  } catch (const std::bad_alloc&) {
    return "Not enough memory for the genotypes of " + counts + "\n";
  }
  return std::nullopt;
}

// Counts the persons and the SNPs of the input, the persons first.
Fault count_inputs(int format, char** files, Study& study) {
  using namespace parlix::genoconv;
  if (format == 0) {
    if (Fault f = plink_records(files[0], "person", study.persons)) return f;
    return plink_records(files[1], "SNP", study.snps);
  }
  if (format == 1) {
    long long columns = 0;
    if (Fault f = colcount(files[1], columns)) return f;
    if (columns % 3 != 0) return std::string("The number of cols in the glf data file needs to be multiple of 3\n");
    study.persons = columns / 3;
    return linecount(files[0], study.snps);
  }
  if (Fault f = zef_persons(files[0], study.persons)) return f;
  return linecount(files[0], study.snps);
}

Fault read_inputs(int format, char** files, Study& study) {
  using namespace parlix::genoconv;
  if (format == 0) {
    if (Fault f = check_bed_size(files[2], study)) return f;
  }
  if (format == 1) {
    if (Fault f = allocate(study.penetrances_snpmajor, study, 3)) return f;
    if (Fault f = parse_glf(files[1], study)) return f;
    return load_glf_positions(files[0], study, std::cerr);
  }
  if (Fault f = allocate(study.genotypes_snpmajor, study, 1)) return f;
  if (format == 0) {
    if (Fault f = parse_bed(files[2], study, std::cerr)) return f;
    return load_plink_study_positions(files[1], study, std::cerr);
  }
  if (Fault f = parse_zef(files[0], study)) return f;
  return load_zef_study_positions(files[0], study);
}

constexpr const char* info_name = "out.genotype.info";
constexpr const char* data_name = "out.genotype.data";

// An input that is one of the tables (the same file under any name, a link included) would be read
// and then written over.
Fault check_not_a_table(char** files, int count) {
  for (int k = 0; k < count; ++k)
    for (const char* table : {info_name, data_name})
      if (parlix::tool_common::same_file(files[k], table))
        return std::string(files[k]) + " is the table " + table +
               " that genoconv writes in the working folder: run it in another folder, or give the input "
               "another name\n";
  return std::nullopt;
}

Fault write_tables(const Study& study) {
  std::ofstream info(info_name);
  if (!info) return std::string("Cannot create ") + info_name + "\n";
  std::ofstream data(data_name);
  if (!data) return std::string("Cannot create ") + data_name + "\n";
  parlix::genoconv::write_output(study, info, data);
  if (!info.flush()) return std::string("Cannot write ") + info_name + "\n";
  if (!data.flush()) return std::string("Cannot write ") + data_name + "\n";
  return std::nullopt;
}

int fail(const Fault& fault) {
  std::cerr << *fault;
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  if (parlix::tool_common::lacks_arguments(argc, 1, usage, std::cout)) return 1;
  // The format is read whole: "1x" or "abc" is no format, as 7 is none.
  const std::optional<long long> format = parlix::tool_common::whole_integer_within(argv[1], 0, 2);
  if (!format) {
    std::cout << "Unrecognized format " << argv[1] << "\n";
    return 1;
  }
  const int inputformat = static_cast<int>(*format);
  constexpr int files_needed[] = {3, 2, 1};
  constexpr const char* files_taken[] = {"the PLINK .fam, .bim and .bed", "the GLF info and data files",
                                         "the ZEF file"};
  if (parlix::tool_common::lacks_arguments(argc, 1 + files_needed[inputformat], usage, std::cout)) return 1;
  if (Fault f = parlix::tool_common::surplus_argument(
          argc, argv, 1 + files_needed[inputformat],
          "genoconv takes: format " + std::to_string(inputformat) + " and " + files_taken[inputformat]))
    return fail(f);
  char** files = argv + 2;
  if (Fault f = check_not_a_table(files, files_needed[inputformat])) return fail(f);
  Study study;
  if (Fault f = count_inputs(inputformat, files, study)) return fail(f);
  std::cerr << "SNPS: " << study.snps << " persons: " << study.persons << "\n";
  if (Fault f = read_inputs(inputformat, files, study)) return fail(f);
  if (Fault f = write_tables(study)) return fail(f);
  return 0;
}
