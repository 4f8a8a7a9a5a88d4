// The error messages of the allele-count file (unit 33) and allele-key file (unit 34) readers,
// written to the terminal when verbose is set and to the output file. They do not stop the run
// themselves: the reader sets its error argument and sd.run_status.stop_program.
#pragma once

#include <cstdint>
#include <string>

namespace parlix::data_readers {

enum class AlleleCountMessage {
  Open,                      // the allele-count file cannot be opened
  WrongVersion,              // line 1 is not the "AEFversion1.2.1" header
  EmptyFile,                 // the file ends before the first line of the locus
  ReadFailure,               // a read failure before the first line of the locus
  FirstRecordUnreadable,     // the names of the first line cannot be read; number: the locus
  UnknownPedigree,           // an unknown pedigree
  TooFewRecords,             // a pedigree has fewer records than persons; pedigree: that pedigree,
                             // number: records read, expected: persons
  OtherMarker,               // a first line names another marker; expected_name: the locus name
  UnknownPerson,             // an unknown person (or a secondary MZ co-twin)
  WrongPedigree,             // the person belongs to another pedigree
  CountsUnreadable,          // the counts cannot be read
  CountNotNumber,            // a count is not a number; number: the allele, value and line: the count and its line
  CountOutOfRange,           // a count outside 0 to 2; number: the allele, value and line: the count and its line
  TooManyCounts,             // a line holds more values than expected; number: the values expected, line: its line
  EndInsidePedigree,         // the file ends inside a pedigree; number: the record, expected: persons
  ReadFailureAfterRecord,    // a read failure after a record; number: the record
  RecordUnreadable,          // the names of a later record cannot be read; number: block,
                             // expected: locus, third: record
  TooManyRecords,            // a pedigree has more records than persons; expected: persons
  TooManyPedigrees,          // too many pedigree blocks
  TwinsWithoutCounts,        // an MZ twin set without counts; pedigree: its name
  KeyOpen,                   // the allele-key file cannot be opened
  KeyEndsEarly,              // the key file ends before locus `number`; expected: the number of loci
  KeyReadFailure,            // a read failure in the key file
  KeyOtherMarker,            // another marker name; number: the locus, expected_name: the locus name
  KeyOtherPosition,          // the position is off; position and expected_position in Morgans
  KeyAllelesNotInteger,      // the number of alleles is not an integer
  KeyOtherAlleleCount,       // another number of alleles; number: the file's, expected: the locus's
  KeyAlleleNamesUnreadable,  // the allele names cannot be read
  KeyOtherAlleleName,        // another allele name; number: the allele, allele: the file's, expected_name: the locus's
  KeyExtraLine,              // a line after the last locus; expected: the number of loci
};

// What a message names. Names are given as stored (blank-padded or not); the writer trims them,
// or pads them to the width the message shows them at.
struct AlleleCountDetails {
  std::string file;      // the allele-count or allele-key file name
  std::string pedigree;  // pedigree name of the current line
  std::string person;    // person name of the current line
  std::string marker;    // marker name of the current line
  std::string allele;    // allele name of the key file
  std::string expected_name;
  std::string value;  // a count as written
  int64_t line = 0;   // the line of the allele-count file
  int32_t number = 0;
  int32_t expected = 0;
  int32_t third = 0;
  double position = 0.0;
  double expected_position = 0.0;
};

void write_allele_count_message(AlleleCountMessage id, const AlleleCountDetails& d);

}  // namespace parlix::data_readers
