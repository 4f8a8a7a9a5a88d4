// The messages of the penetrance builders and of the penetrance-file reader. Each is written with
// "(/(A))"; the route (terminal when verbose is set and the output file, or the output file only)
// is fixed per message, except the read error, which goes to the terminal only in the first pass.
#pragma once

#include <cstdint>
#include <string_view>

namespace parlix::data_readers {

enum class PenetranceMessage {
  SimpleMatrixSet,        // the simple-penetrance matrix set cannot be created
  SimpleMatrixComponent,  // an array of the simple-penetrance matrix cannot be created
  Open,                   // the penetrance file cannot be opened
  Read,                   // a line cannot be read
  MissingField,           // pedigree or person given, another of the four fields blank
  LocusOrder,             // COMMON_LOCUS_ORDER set and the locus not found from the current one on
  Factor,                 // the locus field names a factor
  UnknownLocus,           // no locus record has the name
  ChromosomeType,         // the locus is neither autosomal nor X-linked
  EmptyFile,              // warning: no entry in the file
  MatrixSet,              // the matrix set cannot be created (or exists already)
  UnknownPedigree,
  UnknownPerson,
  SecondPass,             // a locus met in the second pass without a matrix
  MatrixComponent,        // the arrays of a matrix cannot be created
  Separator,              // the genotype breaks the separator rule (two messages)
  UnrecognizedAllele,
  Value,                  // the penetrance is not a number
  NegativeValue,
  ValueText,              // the echo's value text cannot be formed
  SeparatorFault,         // a value holds a semicolon, or a number a decimal comma (`fault` says which)
};

// The texts a message quotes: the fields of the line (or the names held in the found records),
// trimmed of trailing blanks when written.
struct PenetranceEntry {
  std::string_view pedigree{};
  std::string_view person{};
  std::string_view locus{};
  std::string_view genotype{};
  std::string_view value{};
  int64_t line = 0;             // the line of the file
  std::string_view fault{};     // what is wrong with the line, when a message says so
};

// Writes message `id` about cfg.penetrance_file.
void write_penetrance_message(PenetranceMessage id, const PenetranceEntry& entry = {});

}  // namespace parlix::data_readers
