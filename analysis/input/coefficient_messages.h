// The error messages of the kinship-coefficient file reader, each written with "(/(A))"
// (NumberNeverNamed with "(/(A),I4)") to the terminal when verbose is set and to the output
// file. They do not stop the run themselves: the reader sets its error argument and
// sd.run_status.stop_program.
#pragma once

#include <cstdint>
#include <string_view>

namespace parlix::data_readers {

enum class CoefficientMessage {
  Open,                  // the file cannot be opened; subject: the file name
  WrongVersion,          // the header is not "IKEFversion1.1.1"
  EmptyFile,             // the file ends before the first line of the map point; subject: the file name
  ReadFailure,           // a read failure; subject: the file name
  UnexpectedFirstLabel,  // the first line of the map point has another label; subject: the line
  UnknownPedigree,       // an unknown pedigree; subject: its name as stored (8 characters), where: its line
                         // ("ON LINE 7")
  NumberAboveSize,       // a file number above the pedigree's size; subject: the block's pedigree name
  NonPositiveNumber,     // a file number 0 or below; subject: the block's pedigree name
  NumberWithTwoNames,    // a file number with two names; subject: the block's pedigree name
  UnexpectedLabel,       // a later line has another label; subject: the line
  TooManyPairs,          // too many pair lines in one block; subject: the block's pedigree name
  TooFewPersons,         // the largest file number is below the pedigree's size; subject: the block's pedigree name,
                         // where: the block's lines
  SplitPedigree,         // the lines of a pedigree stand in two blocks; subject: its name, where: the two lines
  NumberNeverNamed,      // file number `number` never named; subject: the block's pedigree name
  RankNamesDiffer,       // the names of one rank differ; subject: the block's pedigree name, where: the line
                         // that says which name, number or person differs
  TooManyPedigrees,      // too many pedigree blocks at one map point
  TwinsWithoutDiagonal,  // an MZ twin set without a positive diagonal coefficient; subject: the pedigree name
  BadValue,              // a data line with a value missing, unreadable or out of range; subject: the fault
  MissingSelfLine,       // a person without the line of his kinship with himself; subject: the block's
                         // pedigree name, where: the person and the lines searched
};

// Writes message `id`. File names, lines and the pedigree names of NumberNeverNamed and
// RankNamesDiffer are written trimmed; the other pedigree names as given (8 characters).
void write_coefficient_message(CoefficientMessage id, std::string_view subject = {}, int32_t number = 0,
                               std::string_view where = {});

}  // namespace parlix::data_readers
