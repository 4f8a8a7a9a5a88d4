// The whole run: the input bytes are the control file of a run of the parlix driver, in a folder
// that holds fixed studies, links to their files and a sub-folder. Besides a small family study and
// a SNP study written here, the folder holds copies of test fixtures on which every option runs,
// so that the seeds (corpus/whole_run/<family of options>/) start from working runs of each option.
// Whatever the control file names, as outputs or inputs, under whatever spelling, the invariant is
// that no file the run reads changes (a file of the folder that the run does not read may be named
// as an output and is then written, as the user asked). The control file names files only inside the folder: a '/' in the
// input is refused, and two placeholders spell the paths, "%" for "./" and "^" for "sub/../".
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "driver/run.h"
#include "host/core/constants.h"

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

const std::map<std::string, std::string>& study() {
  static const std::map<std::string, std::string> files = {
      {"study.def", "D1  1  0  0\nAFF  1  2  0\nN  0.9\nD  0.1\n[VARIABLES]\nBMI\n"},
      {"study.ped", "F1 A . . M . 1/2 N/N 20.5\nF1 B . . F . 1/1 N/D 22.0\nF1 C A B M . 1/2 D/D 21.0\n"},
      {"study.pen", "F1 A AFF N/N 0.1\nF1 C AFF D/D 0.9\n"},
      {"study.var", "AGE 0 120\n"},
      {"snps.def", "[VARIABLES]\nBMI\n"},
      {"snps.ped", "p0 p0 . . F . 20.1\np1 p1 . . M . 25.3\np2 p2 . . F . 22.8\np3 p3 . . M . 30.2\n"},
      {"snps.snp", "    2.40  = FILE FORMAT VERSION NUMBER.\n       2  = NUMBER OF SNPS LISTED HERE.\n"
                   "rs1 1 100 A G\nrs2 1 200 C T\n"},
      {"snps.bed", std::string("\x6C\x1B\x01\xE2\x8B", 5)},
  };
  return files;
}

// The fixture copies: the name in the folder and the file under tests/data.
const std::map<std::string, std::string>& fixture_copies() {
  static const std::map<std::string, std::string> files = [] {
    const std::pair<const char*, const char*> sources[] = {
        {"cc.def", "case_control/small.def"},   {"cc.ped", "case_control/small.ped"},
        {"hw.def", "equilibrium/multi.def"},    {"hw.ped", "equilibrium/multi.ped"},
        {"tdt.def", "tdt/study.def"},           {"tdt.ped", "tdt/study.ped"},
        {"npl.def", "npl/study.def"},           {"npl.ped", "npl/study.ped"},
        {"npl.map", "npl/study.map"},           {"anc.def", "ancestry/bound.def"},
        {"anc.ped", "ancestry/bound.ped"},      {"sl.def", "superloci/study.def"},
        {"sl.ped", "superloci/study.ped"},      {"trim.def", "trimming/study.def"},
        {"trim.ped", "trimming/study.ped"},     {"trim.pen", "trimming/study.pen"},
        {"gw.def", "ped_gwas/text.def"},        {"gw.ped", "ped_gwas/text.ped"},
        {"qtl.def", "qtl_scan/qtl.def"},        {"qtl.ped", "qtl_scan/qtl.ped"},
        {"str.def", "strain_scan/strains.def"}, {"str.ped", "strain_scan/strains.ped"},
        {"str.snpdef", "strain_scan/strains.snpdef"}, {"str.bed", "strain_scan/strains.bed"},
        {"o24.def", "option24/study.def"},      {"o24.ped", "option24/study.ped"},
        {"o24.snpdef", "option24/study.snpdef"}, {"o24.bed", "option24/study.bed"},
    };
    std::map<std::string, std::string> read;
    for (const auto& [name, source] : sources) {
      read[name] = read_file(parlix::fuzzing::fixture(source));
      parlix::fuzzing::require(!read[name].empty(), "the fixtures of the whole run are readable");
    }
    return read;
  }();
  return files;
}

// The folder of the runs, with the study, its links and the sub-folder; made once.
const fs::path& folder() {
  static const fs::path dir = [] {
    const fs::path d = fs::path(parlix::fuzzing::scratch_path("whole_run"));
    fs::create_directories(d / "sub");
    return d;
  }();
  return dir;
}

// Puts the study back as it was and removes everything else the last run left.
void restore() {
  for (const auto& entry : fs::directory_iterator(folder()))
    if (entry.path().filename() != "sub") fs::remove_all(entry.path());
  for (const auto& [name, text] : study()) std::ofstream(folder() / name, std::ios::binary) << text;
  for (const auto& [name, bytes] : fixture_copies()) std::ofstream(folder() / name, std::ios::binary) << bytes;
  fs::create_symlink("study.ped", folder() / "link.ped");
  fs::create_hard_link(folder() / "study.def", folder() / "hard.def");
  fs::create_symlink("snps.bed", folder() / "link.bed");
}

// The control text with the placeholders spelled out; empty when it could name a file outside the
// folder. A '/' only comes from the placeholders, so a path component ".." only comes from "^",
// whose "sub/.." stays in the folder, or from a '.' just before a "%", which is refused.
std::string control_text(const uint8_t* data, size_t size) {
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    const char c = static_cast<char>(data[i]);
    if (c == '/' || (c == '%' && i > 0 && data[i - 1] == '.')) return {};
    text += c == '%' ? std::string("./") : c == '^' ? std::string("sub/../") : std::string(1, c);
  }
  return text;
}

// The files the run reads, by their names in the folder: the control file and the input files the
// control file named, as the configuration the run leaves holds them. A name that leaves the
// folder's own files (a sub-folder, a file the run could not find) names nothing to check.
std::vector<std::string> files_read(const std::map<std::string, std::string>& files) {
  using parlix::cfg;
  const parlix::FileName* named[] = {&cfg.locus_file,      &cfg.map_file,          &cfg.pedigree_file,
                                     &cfg.penetrance_file, &cfg.variable_file,     &cfg.snp_def_file,
                                     &cfg.snp_data_file,   &cfg.snp_phase_file,    &cfg.coefficient_file,
                                     &cfg.allele_count_file, &cfg.simulation_file};
  std::vector<std::string> read = {"run.ctl"};
  for (const parlix::FileName* name : named) {
    const fs::path path = (folder() / std::string(name->trim())).lexically_normal();
    if (path.parent_path() == folder().lexically_normal() && files.count(path.filename().string()) != 0)
      read.push_back(path.filename().string());
  }
  return read;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = control_text(data, size);
  if (text.empty()) return 0;
  static const fs::path home = fs::current_path();
  restore();
  std::ofstream(folder() / "run.ctl", std::ios::binary) << text;
  std::map<std::string, std::string> inputs;
  for (const auto& entry : fs::directory_iterator(folder()))
    if (entry.is_regular_file()) inputs[entry.path().filename().string()] = read_file(entry.path());

  fs::current_path(folder());
  parlix::driver::run("run.ctl");
  fs::current_path(home);

  for (const std::string& name : files_read(inputs))
    parlix::fuzzing::require(read_file(folder() / name) == inputs.at(name), "no file the run reads changes");
  parlix::fuzzing::require(fs::is_symlink(folder() / "link.ped") && fs::is_directory(folder() / "sub"),
                           "the links and the sub-folder stay");
  parlix::fuzzing::end_run();
  return 0;
}
