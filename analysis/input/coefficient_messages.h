// The error messages of the kinship-coefficient file reader, each written with "(/(A))" (C13 with
// "(/(A),I4)") to the terminal when verbose is set and to the output file. They do not stop the
// run themselves: the reader sets its error argument and cfg.stop_program.
#pragma once

#include <cstdint>
#include <string_view>

namespace parlix::data_readers {

enum class CoefficientMessage {
  C1,   // the file cannot be opened; subject: the file name
  C2,   // the header is not "IKEFversion1.1.1"
  C3,   // the file ends before the first line of the map point; subject: the file name
  C4,   // a read failure; subject: the file name
  C5,   // the first line of the map point has another label; subject: the line
  C6,   // an unknown pedigree; subject: its name as stored (8 characters)
  C7,   // a file number above the pedigree's size; subject: the block's pedigree name
  C8,   // a file number 0 or below; subject: the block's pedigree name
  C9,   // a file number with two names; subject: the block's pedigree name
  C10,  // a later line has another label; subject: the line
  C11,  // too many pair lines in one block; subject: the block's pedigree name
  C12,  // the largest file number is below the pedigree's size; subject: the block's pedigree name
  C13,  // file number `number` never named; subject: the block's pedigree name
  C14,  // the names of one rank differ; subject: the block's pedigree name
  C15,  // too many pedigree blocks at one map point
  T1,   // an MZ twin set without a positive diagonal coefficient; subject: the pedigree name
};

// Writes message `id`. File names, lines and the names of C13, C14 are written trimmed; the other
// pedigree names as given (8 characters).
void write_coefficient_message(CoefficientMessage id, std::string_view subject = {}, int32_t number = 0);

}  // namespace parlix::data_readers
