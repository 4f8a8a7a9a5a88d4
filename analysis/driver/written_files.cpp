/*
 * Finds out, before a run writes its files, whether an output name denotes the same file as an
 * input or another output. Tables built by new_files and read_files pair each keyword with a
 * pointer to its name in cfg; check_written_files walks them, skips blank names and stops at the
 * first clash. Once files are open, open_new_file_names lists the new ones by testing their units,
 * so it has to run before those units are closed. remove_files then works from that list alone.
 */
#include "driver/written_files.h"

#include <cstdio>
#include <string_view>

#include "host/core/constants.h"
#include "host/core/structures.h"
#include "host/core/file_utilities.h"
#include "host/core/messages.h"
#include "host/core/units.h"
#include "input/open_new_files.h"

namespace parlix::driver {
namespace {

struct NamedFile {
  std::string_view keyword;
  const FileName* name;
};

// A new file, its unit, and the input of its own kind, whose clash keeps the message of the
// new-file rules (the word names the file kind).
struct NewFile {
  std::string_view keyword;
  const FileName* name;
  int unit;
  // The plot file has no input of its own kind, so its clashes get the general message.
  std::string_view input_keyword;
  std::string word;
};

std::vector<NewFile> new_files() {
  return {{"PLOT_FILE", &cfg.plot_file, plot_unit, {}, "PLOT"},
          {"NEW_DEF_FILE", &cfg.new_def_file, new_def_unit, "LOCUS_FILE", cfg.dl.str()},
          {"NEW_MAP_FILE", &cfg.new_map_file, new_map_unit, "MAP_FILE", "MAP"},
          {"NEW_PED_FILE", &cfg.new_ped_file, new_ped_unit, "PEDIGREE_FILE", "PEDIGREE"},
          {"NEW_PEN_FILE", &cfg.new_pen_file, new_pen_unit, "PENETRANCE_FILE", "PENETRANCE"},
          {"NEW_SNP_DEF_FILE", &cfg.new_snp_def_file, new_snp_def_unit, "SNP_DEF_FILE", "SNP DEFINITION"},
          {"NEW_SNP_DATA_FILE", &cfg.new_snp_data_file, new_snp_data_unit, "SNP_DATA_FILE", "SNP DATA"},
          {"NEW_SNP_PHASE_FILE", &cfg.new_snp_phase_file, new_snp_phase_unit, "SNP_PHASE_FILE", "SNP PHASE"}};
}

// Every file the run reads; the control file goes by the name of the command line.
std::vector<NamedFile> read_files() {
  return {{"CONTROL_FILE", &cfg.control_file},       {"LOCUS_FILE", &cfg.locus_file},
          {"MAP_FILE", &cfg.map_file},               {"PEDIGREE_FILE", &cfg.pedigree_file},
          {"PENETRANCE_FILE", &cfg.penetrance_file}, {"VARIABLE_FILE", &cfg.variable_file},
          {"SNP_DEF_FILE", &cfg.snp_def_file},       {"SNP_DATA_FILE", &cfg.snp_data_file},
          {"SNP_PHASE_FILE", &cfg.snp_phase_file},   {"COEFFICIENT_FILE", &cfg.coefficient_file},
          {"ALLELE_COUNT_FILE", &cfg.allele_count_file}, {"SIMULATION_FILE", &cfg.simulation_file}};
}

void clash(const NamedFile& written, const NamedFile& other, bool other_is_input) {
  const std::string second = other.keyword == "CONTROL_FILE"
                                 ? std::string(" IS THE CONTROL FILE ITSELF.")
                                 : msg::cat(" IS THE SAME FILE AS THE ", other_is_input ? "INPUT" : "OUTPUT",
                                            " NAMED BY THE KEYWORD ", other.keyword, ": ", other.name->trim());
  msg::write(msg::Route::Standard,
             {msg::cat(msg::error_head, "IN THE CONTROL FILE ", cfg.control_file.trim()),
              msg::cat(" THE FILE NAMED BY THE KEYWORD ", written.keyword, ": ", written.name->trim()), second,
              msg::terminated});
}

// The message of the new-file rules for a new file that is its own input.
void own_input_clash(const NewFile& f, const NamedFile& input) {
  msg::write(msg::Route::Standard,
             {msg::cat(msg::error_head, "THE OUTPUT NEW ", f.word, " FILE IS NOT ALLOWED TO BE"),
              msg::cat(" THE SAME FILE AS THE INPUT ", f.word, " FILE: ", input.name->trim()), msg::terminated});
}

}  // namespace

bool check_written_files() {
  // This comes first because the loops below skip blank names: a new file not yet named would
  // escape the comparison.
  data_readers::name_new_files();
  // These two entries take positions 0 and 1, so news[i] lands at written[i + 2]; the index w - 2
  // below depends on that.
  std::vector<NamedFile> written = {{"OUTPUT_FILE", &cfg.output_file}, {"SUMMARY_FILE", &cfg.summary_file}};
  const std::vector<NewFile> news = new_files();
  for (const NewFile& f : news) written.push_back({f.keyword, f.name});
  const std::vector<NamedFile> inputs = read_files();
  for (std::size_t w = 0; w < written.size(); ++w) {
    const NamedFile& out = written[w];
    if (out.name->is_blank()) continue;
    for (const NamedFile& in : inputs) {
      if (in.name->is_blank() || !file_utilities::same_file(out.name->trim(), in.name->trim())) continue;
      // For example, w = 3 is news[1], NEW_DEF_FILE: a match with LOCUS_FILE gets the new-file
      // message, a match with MAP_FILE the general one. The test w >= 2 keeps the index from going
      // below 0 for the output and summary files.
      const NewFile* own = w >= 2 && news[w - 2].input_keyword == in.keyword ? &news[w - 2] : nullptr;
      own != nullptr ? own_input_clash(*own, in) : clash(out, in, true);
      sd.run_status.stop_program = 1;
      return false;
    }
    // Looking only at earlier entries tests each pair once and never a file against itself.
    for (std::size_t v = 0; v < w; ++v) {
      if (written[v].name->is_blank() || !file_utilities::same_file(out.name->trim(), written[v].name->trim())) continue;
      clash(out, written[v], false);
      sd.run_status.stop_program = 1;
      return false;
    }
  }
  return true;
}

std::vector<std::string> open_new_file_names() {
  std::vector<std::string> names;
  // A named file whose unit is not open is left out, so that a file this run did not open is not
  // deleted with the others.
  for (const NewFile& f : new_files())
    if (!f.name->is_blank() && io::is_open(f.unit)) names.emplace_back(f.name->trim());
  return names;
}

void remove_files(const std::vector<std::string>& names) {
  // The result of std::remove is not looked at: a file that cannot be deleted does not keep the
  // rest from being tried.
  for (const std::string& name : names) std::remove(name.c_str());
}

}  // namespace parlix::driver
