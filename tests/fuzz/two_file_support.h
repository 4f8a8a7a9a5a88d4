// Shared by the targets of readers that take a main file naming a second file (the
// kinship-coefficient and allele-count files): the input's first byte chooses which of the two
// files the rest of the input becomes, the other being a fixed fixture; both are written to the
// scratch folder, which is the current folder while the reader runs, so that the main file names
// the second by a short relative name. A small fixed study is read through the pedigree reader.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "host/core/configuration_record.h"
#include "host/core/constants.h"
#include "host/core/structures.h"
#include "input/pedigree/pedigree_reader.h"

// These helpers set up the configuration record themselves.
#define cfg configuration_record

namespace parlix::fuzzing {

// The mode byte: bit 0 set, the input is the second file; bit 1 set, the files are read
// through cleaned scratch copies (standard_data_checking). The digits '0'..'3' of the seed
// files give the four modes.
struct TwoFileInput {
  bool second_file = false;
  bool checking = false;
  std::string_view bytes;

  TwoFileInput(const uint8_t* data, size_t size) {
    if (size == 0) return;
    second_file = (data[0] & 1) != 0;
    checking = (data[0] & 2) != 0;
    bytes = std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1);
  }
};

// Makes the scratch folder the current folder while it lives.
class InScratchFolder {
 public:
  InScratchFolder() : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(std::filesystem::path(scratch_path("")));
  }
  ~InScratchFolder() { std::filesystem::current_path(old_); }
  InScratchFolder(const InScratchFolder&) = delete;
  InScratchFolder& operator=(const InScratchFolder&) = delete;

 private:
  std::filesystem::path old_;
};

inline std::string fixture_text(std::string_view relative) {
  std::ifstream in(fixture(relative), std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The text of a checked-in fixture (relative to tests/data) with its line 2 replaced by
// `second_name`: a main file that names the scratch copy of its second file.
inline std::string fixture_naming(std::string_view relative, std::string_view second_name) {
  const std::string text = fixture_text(relative);
  const std::size_t first = text.find('\n');
  const std::size_t second = first == std::string::npos ? std::string::npos : text.find('\n', first + 1);
  require(second != std::string::npos, "the fixture has two header lines");
  return text.substr(0, first + 1) + std::string(second_name) + text.substr(second);
}

// Reads `pedigree_text` (list-directed lines: pedigree person father mother sex twin, '.' for
// none) through the pedigree reader as a run of option 0 does: every pedigree parents first, the
// secondary MZ co-twins at the end of their block, the name keys built.
inline void read_study_pedigree(std::string_view pedigree_text) {
  cfg.pedigree_file = write_scratch("study.ped", pedigree_text);
  int32_t error = 0;
  data_readers::read_pedigree_data(0, error);
  require(error == 0 && sd.run_status.stop_program == 0, "the fixed study pedigree reads cleanly");
}

// Ends the run of a reader that returned `error`: a clean read leaves the run going; a failure
// stops the run and writes its message to the output file.
inline void end_reader_run(int32_t error) {
  if (error == 0) {
    require(sd.run_status.stop_program == 0, "a clean read leaves the run going");
  } else {
    require(error == 1 && sd.run_status.stop_program == 1, "a failure stops the run");
    end_run();
    std::error_code ec;
    require(std::filesystem::file_size(scratch_path("run.out"), ec) > 0 && !ec, "a failure writes its message");
  }
  end_run();
}

// The two files of a target: the main file and the second file it names, with their scratch
// names and the fixed texts that stand in for the one the input is not.
struct TwoFiles {
  std::string_view main_name, main_text, second_name, second_text;
};

// One input's run: begins the run, makes the scratch folder current, reads the study pedigree
// (option 0), sets standard_data_checking and writes the two files as the mode byte says. The
// target then sets up the rest, runs the reader with `error`, checks a clean read and calls
// finish().
class TwoFileRun {
 public:
  TwoFileRun(const uint8_t* data, size_t size, std::string_view pedigree_text, const TwoFiles& files) {
    begin_run();
    here_.emplace();
    cfg.option = 0;
    read_study_pedigree(pedigree_text);
    const TwoFileInput input(data, size);
    cfg.standard_data_checking = input.checking ? 1 : 0;
    write_scratch(files.main_name, input.second_file ? files.main_text : input.bytes);
    write_scratch(files.second_name, input.second_file ? input.bytes : files.second_text);
  }

  // Leaves the scratch folder and ends the run (end_reader_run).
  void finish() {
    here_.reset();
    end_reader_run(error);
  }

  int32_t error = 0;

 private:
  std::optional<InScratchFolder> here_;
};

}  // namespace parlix::fuzzing
