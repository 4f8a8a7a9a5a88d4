// The error messages of the allele-count file (unit 33) and allele-key file (unit 34) readers,
// written to the terminal when verbose is set and to the output file. They do not stop the run
// themselves: the reader sets its error argument and cfg.stop_program.
#pragma once

#include <cstdint>
#include <string>

namespace parlix::data_readers {

enum class AlleleCountMessage {
  A1,   // the allele-count file cannot be opened
  A2,   // line 1 is not the "AEFversion1.2.1" header
  A3,   // the file ends before the first line of the locus
  A4,   // a read failure before the first line of the locus
  A5,   // the names of the first line cannot be read; number: the locus
  A6,   // an unknown pedigree
  A7,   // a pedigree has fewer records than persons; number: records read, expected: persons
  A8,   // a first line names another marker; expected_name: the locus name
  A9,   // an unknown person (or a secondary MZ co-twin)
  A10,  // the person belongs to another pedigree
  A11,  // the counts cannot be read
  A12,  // a count is not a number; number: the allele
  A13,  // the file ends inside a pedigree; number: the record, expected: persons
  A14,  // a read failure after a record; number: the record
  A15,  // the names of a later record cannot be read; number: block, expected: locus, third: record
  A16,  // a pedigree has more records than persons; expected: persons
  A17,  // too many pedigree blocks
  T2,   // an MZ twin set without counts; pedigree: its name
  K1,   // the allele-key file cannot be opened
  K2,   // the key file ends before locus `number`; expected: the number of loci
  K3,   // a read failure in the key file
  K4,   // another marker name; number: the locus, expected_name: the locus name
  K6,   // the position is off; position and expected_position in Morgans
  K7,   // the number of alleles is not an integer
  K8,   // another number of alleles; number: the file's, expected: the locus's
  K9,   // the allele names cannot be read
  K10,  // another allele name; number: the allele, allele: the file's, expected_name: the locus's
  K11,  // a line after the last locus; expected: the number of loci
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
  int32_t number = 0;
  int32_t expected = 0;
  int32_t third = 0;
  double position = 0.0;
  double expected_position = 0.0;
};

void write_allele_count_message(AlleleCountMessage id, const AlleleCountDetails& d);

}  // namespace parlix::data_readers
