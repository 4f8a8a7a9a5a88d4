#include "input/open_new_files.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "host/core/constants.h"
#include "host/core/fortran_format.h"
#include "host/core/messages.h"
#include "host/core/units.h"

namespace parlix::data_readers {
namespace {

using namespace std::string_view_literals;

enum class Kind { Definition, Map, Pedigree, Penetrance, SnpDefinition, SnpData, SnpPhase };

enum class Mode {
  Text,       // sequential formatted, write only
  TextRead,   // sequential formatted, read and write (the penetrance file is read back)
  Bytes,      // stream unformatted, write only
};

struct NewFile {
  Kind kind;
  FileName& name;
  const FileName& input;  // the input file the new one must not overwrite
  int unit;
  std::string word;        // the file's word in messages
  Mode mode;
};

bool set(int32_t flag) { return flag != 0; }

// "_" + minute + second + millisecond of the local clock.
std::string file_stamp() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto millisecond =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  return fmt::format("(A1,2I2.2,I3.3)", {"_"sv, int64_t{local.tm_min}, int64_t{local.tm_sec}, int64_t{millisecond}});
}

// The prefix goes in front of the file-name part and the directory stays, so that a new file
// built from data/x.def lands beside its input as data/NEW_SNP_x.def... .
std::string prefixed(std::string_view prefix, std::string_view input) {
  const std::size_t slash = input.rfind('/');
  if (slash == std::string_view::npos) return std::string(prefix) + std::string(input);
  return std::string(input.substr(0, slash + 1)) + std::string(prefix) + std::string(input.substr(slash + 1));
}

// Fills a blank name (assignment cuts the text to 1024 characters).
void fill(FileName& name, const std::string& text) {
  if (name.is_blank()) name = text;
}

// The SNP-file defaults of blocks B and C: from the given inputs, or plain names when blank.
void snp_defaults(const FileName& def_input, const FileName& phase_input, const FileName& data_input,
                  const std::string& stamp) {
  fill(cfg.new_snp_def_file, def_input.is_blank() ? "NEW_SNP_DEF" + stamp + ".out"
                                                  : prefixed("NEW_SNP_", def_input.trim()) + stamp + ".out");
  fill(cfg.new_snp_phase_file, phase_input.is_blank()
                                   ? "NEW_SNP_PHASE" + stamp + ".bin"
                                   : prefixed("NEW_SNP_PHASE_", phase_input.trim()) + stamp + ".bin");
  fill(cfg.new_snp_data_file, data_input.is_blank() ? "NEW_SNP_DATA" + stamp + ".bin"
                                                    : prefixed("NEW_SNP_DATA_", data_input.trim()) + stamp + ".bin");
}

void default_names(const std::string& stamp) {
  const int32_t option = cfg.option;
  const bool binary = set(cfg.snp_binary_files);
  if (option == 25) {
    if (!cfg.locus_file.is_blank())
      fill(cfg.new_def_file, cfg.locus_file.str() + stamp + ".out");
    else if (binary)
      fill(cfg.new_def_file, "NEW_DEF" + stamp + ".out");
    if (!cfg.map_file.is_blank()) fill(cfg.new_map_file, cfg.map_file.str() + stamp + ".out");
    if (!cfg.pedigree_file.is_blank()) fill(cfg.new_ped_file, cfg.pedigree_file.str() + stamp + ".out");
  }
  if (set(cfg.make_bsd)) snp_defaults(cfg.locus_file, cfg.pedigree_file, cfg.pedigree_file, stamp);
  if ((option == 28 && binary) || (option == 10 && cfg.model == 4) || (option == 15 && binary && cfg.model == 4))
    snp_defaults(cfg.snp_def_file, cfg.snp_phase_file, cfg.snp_data_file, stamp);
}

bool plot_required() { return (cfg.option == 24 && set(cfg.do_marginal_analysis)) || cfg.option == 29; }

// The run fails without a name for this file.
bool required(Kind kind) {
  const int32_t o = cfg.option;
  const int32_t m = cfg.model;
  const bool binary = set(cfg.snp_binary_files);
  switch (kind) {
    case Kind::Definition:
      return (o == 10 && m == 4) || (o == 15 && m == 4) || o == 16 || o == 18 || o == 23 ||
             ((o == 21 || o == 28) && binary) || (o == 25 && (!cfg.locus_file.is_blank() || binary));
    case Kind::Map:
      return o == 25 && set(cfg.make_csv) && (!cfg.map_file.is_blank() || binary);
    case Kind::Pedigree:
      return (o == 3 && m == 2) || (o == 10 && m == 4) || (o == 15 && m == 4) || o == 16 || o == 17 || o == 18 ||
             o == 21 || o == 23 || o == 28 || o == 32 || (o == 25 && !cfg.pedigree_file.is_blank()) ||
             (o == 27 && m == 4);
    case Kind::Penetrance:
      return (o == 14 && m == 2) || (o == 21 && !cfg.penetrance_file.is_blank());
    case Kind::SnpDefinition:
    case Kind::SnpData:
      return (o == 10 && m == 4) || (o == 15 && m == 4 && binary) || ((o == 21 || o == 28) && binary) || o == 23 ||
             (o == 25 && set(cfg.make_bsd));
    case Kind::SnpPhase:
      return ((o == 10 || o == 15) && m == 4 && !cfg.snp_phase_file.is_blank()) ||
             ((o == 21 || o == 28) && !cfg.snp_phase_file.is_blank()) || (o == 23 && m == 1) ||
             (o == 25 && set(cfg.make_bsd));
  }
  return false;
}

// A name given for this file is kept even though the run could do without it.
bool allowed(Kind kind) {
  const int32_t o = cfg.option;
  const int32_t m = cfg.model;
  switch (kind) {
    case Kind::Definition:
      return (o == 6 && m != 3) || (o == 15 && m <= 2) || (o == 20 && m == 1);
    case Kind::Pedigree:
      return (o == 3 && m == 1) || (o == 5 && (m == 1 || m == 2 || m == 5)) || (o == 15 && m <= 2) ||
             (o == 20 && m == 1);
    default:
      return false;
  }
}

// The new file would overwrite its input: the same path once "." and ".." and symbolic links
// are resolved, or the same file on disk (a hard link) when both exist.
bool same_file(const FileName& name, const FileName& input) {
  if (input.is_blank()) return false;
  if (name == input) return true;
  namespace fs = std::filesystem;
  const fs::path a(name.str());
  const fs::path b(input.str());
  std::error_code ea, eb, ee;
  const fs::path ca = fs::weakly_canonical(a, ea);
  const fs::path cb = fs::weakly_canonical(b, eb);
  if (!ea && !eb && ca == cb) return true;
  return fs::equivalent(a, b, ee) && !ee;
}

int open_file(const NewFile& f) {
  switch (f.mode) {
    case Mode::Text:
      return io::open(f.unit, f.name.trim(), io::Status::Replace, io::Access::Sequential, io::Form::Formatted,
                      io::Position::Rewind, io::Action::Write);
    case Mode::TextRead:
      return io::open(f.unit, f.name.trim(), io::Status::Replace, io::Access::Sequential, io::Form::Formatted,
                      io::Position::Rewind, io::Action::ReadWrite);
    case Mode::Bytes: {
      const int status = io::open(f.unit, f.name.trim(), io::Status::Replace, io::Access::Stream,
                                  io::Form::Unformatted, io::Position::Rewind, io::Action::Write);
      return status != 0 ? status : io::rewind(f.unit);
    }
  }
  return 1;
}

void fail(int32_t& error, std::vector<std::string> items) {
  items.emplace_back(msg::terminated);
  std::vector<fmt::Item> message(items.begin(), items.end());
  msg::write(msg::Route::Standard, message);
  error = 1;
}

const std::string specified = " TO BE SPECIFIED IN THE CONTROL FILE.";

// Decides, checks and opens one new file; false after a failure.
bool set_up(const NewFile& f, int32_t& error) {
  const bool needed = required(f.kind);
  if (needed && f.name.is_blank()) {
    fail(error, {msg::cat(msg::error_head, "THE CURRENT OPTION REQUIRES A NEW ", f.word, " FILE NAME"), specified});
    return false;
  }
  if (!needed && !allowed(f.kind)) f.name.blank();
  if (f.name.is_blank()) return true;
  if (same_file(f.name, f.input)) {
    fail(error, {msg::cat(msg::error_head, "THE OUTPUT NEW ", f.word, " FILE IS NOT ALLOWED TO BE"),
                 msg::cat(" THE SAME FILE AS THE INPUT ", f.word, " FILE: ", f.input.trim())});
    return false;
  }
  if (open_file(f) != 0) {
    std::vector<std::string> items = {msg::cat(msg::error_head, "PARLIX CANNOT OPEN THE NEW ", f.word, " FILE ",
                                               f.name.trim())};
    const bool snp_file = f.kind == Kind::SnpDefinition || f.kind == Kind::SnpData || f.kind == Kind::SnpPhase;
    if (!snp_file) items.emplace_back(" SPECIFIED IN THE CONTROL FILE.");
    fail(error, items);
    return false;
  }
  return true;
}

}  // namespace

void open_new_files(int32_t& error) {
  error = 0;
  default_names(file_stamp());

  if (!plot_required()) cfg.plot_file.blank();
  if (plot_required() && cfg.plot_file.is_blank()) {
    fail(error, {msg::cat(msg::error_head, "THE CURRENT OPTION REQUIRES A PLOT FILE NAME"), specified});
    return;
  }
  if (!cfg.plot_file.is_blank() &&
      io::open(plot_unit, cfg.plot_file.trim(), io::Status::Replace, io::Access::Sequential, io::Form::Formatted,
               io::Position::Rewind, io::Action::Write) != 0) {
    fail(error, {msg::cat(msg::error_head, "PARLIX CANNOT OPEN THE PLOT FILE ", cfg.plot_file.trim())});
    return;
  }

  const NewFile files[] = {
      {Kind::Definition, cfg.new_def_file, cfg.locus_file, new_def_unit, cfg.dl.str(), Mode::Text},
      {Kind::Map, cfg.new_map_file, cfg.map_file, new_map_unit, "MAP", Mode::Text},
      {Kind::Pedigree, cfg.new_ped_file, cfg.pedigree_file, new_ped_unit, "PEDIGREE", Mode::Text},
      {Kind::Penetrance, cfg.new_pen_file, cfg.penetrance_file, new_pen_unit, "PENETRANCE", Mode::TextRead},
      {Kind::SnpDefinition, cfg.new_snp_def_file, cfg.snp_def_file, new_snp_def_unit, "SNP DEFINITION", Mode::Text},
      {Kind::SnpData, cfg.new_snp_data_file, cfg.snp_data_file, new_snp_data_unit, "SNP DATA", Mode::Bytes},
      {Kind::SnpPhase, cfg.new_snp_phase_file, cfg.snp_phase_file, new_snp_phase_unit, "SNP PHASE", Mode::Bytes},
  };
  for (const NewFile& f : files)
    if (!set_up(f, error)) return;

  if ((cfg.option == 15 || cfg.option == 20) && cfg.new_ped_file.is_blank() != cfg.new_def_file.is_blank())
    fail(error, {msg::cat(msg::error_head, "FOR THIS ANALYSIS OPTION, ONE MUST REQUEST EITHER"),
                 " BOTH A NEW PEDIGREE AND A NEW DEFINITION FILE, OR NEITHER."});
}

}  // namespace parlix::data_readers
