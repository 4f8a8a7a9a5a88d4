/*
 * Decides which output files the run writes and under what names, then creates them. Naming comes
 * first: default_names fills blank names, and name_new_files then blanks those that the option's
 * rules neither require nor allow. From there on a blank name means that no file is to be opened.
 * open_new_files repeats the naming, opens the plot file and passes the rows of new_files()
 * through set_up in order. The shared state is cfg, here a writable reference to the configuration
 * record, so a changed name is seen by the rest of the run.
 */
#include "input/open_new_files.h"

#include <array>
#include <chrono>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/fortran_format.h"
#include "host/core/messages.h"
#include "host/core/option_rules.h"
#include "host/core/units.h"

namespace parlix::data_readers {
namespace {

// This file fills in the configuration record.
constinit Constants& cfg = configuration_record;

using namespace std::string_view_literals;

enum class Mode {
  Text,       // sequential formatted, write only
  TextRead,   // sequential formatted, read and write (the penetrance file is read back)
  Bytes,      // stream unformatted, write only
};

struct NewFile {
  // A pointer to member, so that a row can name its rule without holding the current OptionRules;
  // rules.new_files.*f.rule picks it out. The SNP definition and SNP data rows share one rule and
  // are therefore required or allowed together.
  NewFileRule NewFileRules::*rule;  // the option's rule for the file
  // Refers to the name inside cfg, so blanking it through a row changes the configuration, even
  // where the row itself is const.
  FileName& name;
  int unit;
  std::string word;        // the file's word in messages
  Mode mode;
  // When true, the message of a failed open leaves out the line saying that the name was specified
  // in the control file.
  bool snp_file = false;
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
  // At 14:05:09.037 this gives "_0509037"; the zero-padded fields keep the stamp at eight
  // characters.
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
  // A name that is already set wins over any default. This also lets name_new_files run twice: the
  // second run takes a new clock stamp, but the names settled by the first are no longer blank and
  // stay as they are.
  if (name.is_blank()) name = text;
}

// The SNP-file defaults of blocks B and C: from the given inputs, or plain names when blank.
void snp_defaults(const FileName& def_input, const FileName& phase_input, const FileName& data_input,
                  const std::string& stamp) {
  fill(cfg.new_snp_def_file, def_input.is_blank() ? "NEW_SNP_DEF" + stamp + ".out"
                                                  : prefixed("NEW_SNP_", def_input.trim()) + stamp + ".out");
  // The phase and data names need different prefixes because make_bsd passes the pedigree file as
  // the input of both. From data/x.ped and stamp _0509037 come
  // data/NEW_SNP_PHASE_x.ped_0509037.bin and data/NEW_SNP_DATA_x.ped_0509037.bin.
  fill(cfg.new_snp_phase_file, phase_input.is_blank()
                                   ? "NEW_SNP_PHASE" + stamp + ".bin"
                                   : prefixed("NEW_SNP_PHASE_", phase_input.trim()) + stamp + ".bin");
  fill(cfg.new_snp_data_file, data_input.is_blank() ? "NEW_SNP_DATA" + stamp + ".bin"
                                                    : prefixed("NEW_SNP_DATA_", data_input.trim()) + stamp + ".bin");
}

// May fill names that the option does not use, which name_new_files blanks afterwards. The
// penetrance and plot files get no default here, so when the option requires one and its name is
// blank, the run ends with an error.
void default_names(const OptionRules& rules, const std::string& stamp) {
  if (rules.new_files_named_after_inputs) {
    if (!cfg.locus_file.is_blank())
      fill(cfg.new_def_file, cfg.locus_file.str() + stamp + ".out");
    else if (set(cfg.snp_binary_files))
      fill(cfg.new_def_file, "NEW_DEF" + stamp + ".out");
    if (!cfg.map_file.is_blank()) fill(cfg.new_map_file, cfg.map_file.str() + stamp + ".out");
    if (!cfg.pedigree_file.is_blank()) fill(cfg.new_ped_file, cfg.pedigree_file.str() + stamp + ".out");
  }
  // Comes before the SNP inputs, so when both conditions hold, the names built from the locus and
  // pedigree files stay and the second call finds nothing blank to fill.
  if (set(cfg.make_bsd)) snp_defaults(cfg.locus_file, cfg.pedigree_file, cfg.pedigree_file, stamp);
  if (option_rules::holds(rules.new_snp_files_named_after_snp_inputs, cfg))
    snp_defaults(cfg.snp_def_file, cfg.snp_phase_file, cfg.snp_data_file, stamp);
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
      // A unit that did not open is not rewound, and a failed rewind counts as a failed open.
      return status != 0 ? status : io::rewind(f.unit);
    }
  }
  return 1;
}

// Adds the closing line itself, so callers pass only their own text. It does not end the caller's
// work: each caller must return after it.
void fail(int32_t& error, std::vector<std::string> items) {
  items.emplace_back(msg::terminated);
  std::vector<fmt::Item> message(items.begin(), items.end());
  msg::write(msg::Route::Standard, message);
  error = 1;
}

const std::string specified = " TO BE SPECIFIED IN THE CONTROL FILE.";

// The seven new files in the order they are handled.
std::array<NewFile, 7> new_files() {
  // Built afresh at each call, because the first word is read from cfg.dl at that moment. The
  // order of the rows decides which failure is reported when several files would fail, as
  // open_new_files stops at the first.
  return {{
      {&NewFileRules::definition, cfg.new_def_file, new_def_unit, cfg.dl.str(), Mode::Text},
      {&NewFileRules::map, cfg.new_map_file, new_map_unit, "MAP", Mode::Text},
      {&NewFileRules::pedigree, cfg.new_ped_file, new_ped_unit, "PEDIGREE", Mode::Text},
      {&NewFileRules::penetrance, cfg.new_pen_file, new_pen_unit, "PENETRANCE", Mode::TextRead},
      {&NewFileRules::snp_definition_and_data, cfg.new_snp_def_file, new_snp_def_unit, "SNP DEFINITION", Mode::Text,
       true},
      {&NewFileRules::snp_definition_and_data, cfg.new_snp_data_file, new_snp_data_unit, "SNP DATA", Mode::Bytes,
       true},
      {&NewFileRules::snp_phase, cfg.new_snp_phase_file, new_snp_phase_unit, "SNP PHASE", Mode::Bytes, true},
  }};
}

// Checks and opens one new file whose name name_new_files settled; false after a failure.
bool set_up(const OptionRules& rules, const NewFile& f, int32_t& error) {
  // Relies on name_new_files having run: a required name that is still blank is one for which no
  // default could be made.
  if (option_rules::holds((rules.new_files.*f.rule).required, cfg) && f.name.is_blank()) {
    fail(error, {msg::cat(msg::error_head, "THE CURRENT OPTION REQUIRES A NEW ", f.word, " FILE NAME"), specified});
    return false;
  }
  // The option does not use the file, or allows it and none was asked for; neither is an error.
  if (f.name.is_blank()) return true;
  if (open_file(f) != 0) {
    std::vector<std::string> items = {msg::cat(msg::error_head, "PARLIX CANNOT OPEN THE NEW ", f.word, " FILE ",
                                               f.name.trim())};
    if (!f.snp_file) items.emplace_back(" SPECIFIED IN THE CONTROL FILE.");
    fail(error, items);
    return false;
  }
  return true;
}

}  // namespace

void name_new_files() {
  const OptionRules& rules = option_rules::current();
  default_names(rules, file_stamp());
  // The plot file has no "allowed" rule, so a plot name given for an option that does not require
  // one is dropped without a message.
  if (!option_rules::holds(rules.plot_file_required, cfg)) cfg.plot_file.blank();
  for (const NewFile& f : new_files()) {
    const NewFileRule& rule = rules.new_files.*f.rule;
    // A name that is merely allowed survives, whether given by the user or filled in as a default.
    if (!option_rules::holds(rule.required, cfg) && !option_rules::holds(rule.allowed, cfg)) f.name.blank();
  }
}

void open_new_files(int32_t& error) {
  error = 0;
  const OptionRules& rules = option_rules::current();
  name_new_files();

  if (option_rules::holds(rules.plot_file_required, cfg) && cfg.plot_file.is_blank()) {
    fail(error, {msg::cat(msg::error_head, "THE CURRENT OPTION REQUIRES A PLOT FILE NAME"), specified});
    return;
  }
  if (!cfg.plot_file.is_blank() &&
      io::open(plot_unit, cfg.plot_file.trim(), io::Status::Replace, io::Access::Sequential, io::Form::Formatted,
               io::Position::Rewind, io::Action::Write) != 0) {
    fail(error, {msg::cat(msg::error_head, "PARLIX CANNOT OPEN THE PLOT FILE ", cfg.plot_file.trim())});
    return;
  }

  for (const NewFile& f : new_files())
    if (!set_up(rules, f, error)) return;

  // True when exactly one of the two names is blank. The test follows the loop, so the one file of
  // the pair that was named has already been created when the message is written.
  if (rules.new_pedigree_and_definition_together && cfg.new_ped_file.is_blank() != cfg.new_def_file.is_blank())
    fail(error, {msg::cat(msg::error_head, "FOR THIS ANALYSIS OPTION, ONE MUST REQUEST EITHER"),
                 " BOTH A NEW PEDIGREE AND A NEW DEFINITION FILE, OR NEITHER."});
}

}  // namespace parlix::data_readers
