/*
 * Runs the SNP definition reader on small texts and compares the global records sd and cfg, the
 * error code and the printed messages with expected values. Most tests go through read_text, which
 * puts a version line and a count line before the SNP lines, writes the file and hands its path to
 * read. The reader takes its path and range settings from cfg and leaves its tables in sd. As that
 * state is global, a test that reads more than once resets both records and sets output_file_open
 * again before the next read. One test also runs the writer and reads its lines back.
 */
#include "host/input_data/snp_definition.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "definition_test_support.h"
#include "host/core/configuration_record.h"
#include "host/core/fortran_format.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using parlix::testing_support::data_path;
using parlix::testing_support::slurp;

namespace {

class SnpDefinition : public testing_support::DefinitionTest {
 protected:
  // The code starts at -1, so a reader that leaves its argument unset fails the tests for 0 and
  // for 1 alike.
  int32_t read(const std::string& file) {
    cfg.snp_def_file = file;
    int32_t error = -1;
    input_data::read_snp_definition_file(error);
    return error;
  }
  // The two head lines make the first SNP line number 3 of the file, the number the messages below
  // refer to. The count is passed apart from the lines and must agree with them for a read to
  // succeed.
  int32_t read_text(const std::string& snp_lines, int count) {
    return read(write_file("test.snpdef", "    2.40  = FILE FORMAT VERSION NUMBER.\n" +
                                              fmt::format("(I8,A)", {int64_t{count}, std::string_view("  = N")}) +
                                              "\n" + snp_lines));
  }
};

// The SNP definition file made from the .bim by tests/peers/bim_to_snpdef.py describes the same
// SNPs as the .bim itself.
TEST_F(SnpDefinition, DescribesTheSameSnpsAsThePlinkBim) {
  ASSERT_EQ(read(data_path("definition/study.snpdef")), 0) << output();
  std::ifstream bim(data_path("definition/study.bim"));
  std::string chrom, name, cm, bp, a1, a2;
  int32_t k = 0;
  // Each .bim line has six columns; cm is read only to step over it.
  while (bim >> chrom >> name >> cm >> bp >> a1 >> a2) {
    ++k;
    // Stops the test before snp_locus is indexed beyond the SNPs that were read.
    ASSERT_LE(k, cfg.binary_snps);
    const snp_locus_type& s = sd.snp_locus(k);
    EXPECT_TRUE(s.name == name) << k;
    EXPECT_TRUE(s.chromosome == chrom) << k;
    EXPECT_EQ(s.position, std::stoi(bp)) << k;
    EXPECT_TRUE(s.allele1_name == a1) << k;
    EXPECT_TRUE(s.allele2_name == a2) << k;
  }
  // Without this check a .bim that failed to open would pass, since the loop would compare
  // nothing.
  EXPECT_EQ(k, 9);
  EXPECT_EQ(cfg.binary_snps, 9);
  // One letter and one digit per SNP are gathered so that a single comparison shows the whole row
  // when it fails.
  std::string types, starts;
  for (int32_t j = 1; j <= 9; ++j) {
    types += sd.snp_locus(j).chromosome_type.str();
    starts += std::to_string(sd.snp_locus(j).chromosome_start);
  }
  EXPECT_EQ(types, "AAAAAXXZA");
  // A start flag stands at SNPs 1, 4, 6, 8 and 9. The last three are where the type changes to X,
  // to Z and back to A; the one at SNP 4 lies between two SNPs of type A.
  EXPECT_EQ(starts, "100101011");
  EXPECT_EQ(cfg.first_included_snp, 1);
  EXPECT_EQ(cfg.last_included_snp, 9);
  EXPECT_EQ(cfg.snps_to_analyze, 9);
  // Only the two X SNPs count here, not the Z one. With A, X and Z mixed, neither of the two "all"
  // flags below may be set.
  EXPECT_EQ(cfg.xlinked_snps, 2);
  EXPECT_EQ(cfg.all_snps_autosomal, 0);
  EXPECT_EQ(cfg.all_snps_xlinked, 0);
  // A SNP without a group name forms a group of its own, so nine such SNPs give nine groups and
  // SNP 4 is in group 4, with the default weight 1.0 not marked as fixed.
  EXPECT_EQ(cfg.snp_groups, 9);
  EXPECT_EQ(cfg.unassigned_snps, 9);
  EXPECT_EQ(sd.snp_locus(4).group, 4);
  EXPECT_EQ(sd.snp_locus(4).weight, 1.0);
  EXPECT_EQ(sd.snp_locus(4).weight_fixed, 0);
  EXPECT_EQ(sd.snp_locus(4).excluded, 0);
}

TEST_F(SnpDefinition, GroupsWeightsAndRetainedSnps) {
  ASSERT_EQ(read_text("s1 1 100 A G GROUP=GENE_A\n"
                      "s2 1 200 A G\n"
                      "s3 1 300 A G GROUP=GENE_B WEIGHT=2.5\n"
                      "s4 1 - A G group=GENE_A RETAINED\n"  // keys in any case; '-' = unknown position
                      "s5 7 500 A G TYPE=X\n",
                      5),
            0)
      << output();
  // SNPs without GROUP= are numbered first, then the named groups in order of appearance: s2 and
  // s5 get 1 and 2, GENE_A gets 3 and GENE_B 4. In file order that reads 3, 1, 4, 3, 2.
  EXPECT_EQ(cfg.unassigned_snps, 2);
  EXPECT_EQ(cfg.snp_groups, 4);
  std::vector<int> groups;
  for (int32_t k = 1; k <= 5; ++k) groups.push_back(sd.snp_locus(k).group);
  EXPECT_EQ(groups, (std::vector<int>{3, 1, 4, 3, 2}));
  EXPECT_TRUE(sd.snp_group(3).name == "GENE_A");
  EXPECT_EQ(sd.snp_group(3).size, 2);
  // The members of a group form a chain through SNP numbers: first_member 1, then next_in_group 4,
  // then 0 as the end. The chain length must equal size, here 2.
  EXPECT_EQ(sd.snp_group(3).first_member, 1);
  EXPECT_EQ(sd.snp_locus(1).next_in_group, 4);
  EXPECT_EQ(sd.snp_locus(4).next_in_group, 0);
  EXPECT_TRUE(sd.snp_group(1).name.is_blank());
  EXPECT_EQ(sd.snp_group(1).first_member, 2);
  EXPECT_EQ(sd.snp_group(2).first_member, 5);
  // WEIGHT=2.5 belongs to the SNP s3 and not to its group, which keeps 1.0; weight_fixed records
  // that the weight was given in the file.
  EXPECT_EQ(sd.snp_group(4).weight, 1.0);
  EXPECT_EQ(sd.snp_locus(3).weight, 2.5);
  EXPECT_EQ(sd.snp_locus(3).weight_fixed, 1);
  EXPECT_EQ(sd.snp_locus(4).retained, 1);
  EXPECT_EQ(sd.snp_locus(4).position, 0);
  // TYPE=X overrules what chromosome 7 would give, and the SNP is counted as X-linked.
  EXPECT_TRUE(sd.snp_locus(5).chromosome_type == "X");
  EXPECT_EQ(cfg.xlinked_snps, 1);
}

TEST_F(SnpDefinition, IncludedRangeByIndexOrName) {
  // Two autosomal SNPs are followed by two on X, so the chosen range alone decides which of the
  // "all" flags is set.
  const std::string lines = "a 1 1 A G\nb 1 2 A G\nc X 3 A G\nd X 4 A G\n";
  cfg.included_snps_defined = 1;
  // Only the start is given, and by name: c resolves to number 3, and the end falls to the last
  // SNP, 4. The flags look at SNPs 3 and 4 only, hence all X-linked.
  cfg.first_included_snp_name = "c";
  ASSERT_EQ(read_text(lines, 4), 0) << output();
  EXPECT_EQ(cfg.first_included_snp, 3);
  EXPECT_EQ(cfg.last_included_snp, 4);
  EXPECT_EQ(cfg.snps_to_analyze, 2);
  EXPECT_EQ(cfg.all_snps_xlinked, 1);
  EXPECT_EQ(cfg.all_snps_autosomal, 0);

  // The first read left its resolved range and its tables in the global records; they must go
  // before the same text is read with a range given by numbers.
  reset_constants();
  reset_shared_data();
  cfg.output_file_open = 1;
  cfg.included_snps_defined = 1;
  cfg.first_included_snp = 1;
  cfg.last_included_snp = 2;
  ASSERT_EQ(read_text(lines, 4), 0);
  EXPECT_EQ(cfg.snps_to_analyze, 2);
  EXPECT_EQ(cfg.all_snps_autosomal, 1);

  struct Case {
    int32_t first, last;
    std::string last_name;
    std::string message;
  };
  // The three faults are a range that runs backwards, an end beyond the four SNPs, and a name that
  // no SNP line has.
  const std::vector<Case> faults = {
      {3, 2, "", " FIRST_INCLUDED_SNP = 3 AND LAST_INCLUDED_SNP = 2\n DO NOT DESCRIBE A RANGE OF THE 4 SNPS"},
      {1, 5, "", " FIRST_INCLUDED_SNP = 1 AND LAST_INCLUDED_SNP = 5\n DO NOT DESCRIBE A RANGE OF THE 4 SNPS"},
      {1, 0, "zz",
       " *** ERROR *** THE SNP NAMED zz\n IS NOT DEFINED IN THE SNP DEFINITION FILE.\n\n PARLIX TERMINATED!"},
  };
  for (const Case& c : faults) {
    reset_constants();
    reset_shared_data();
    cfg.output_file_open = 1;
    cfg.verbose = 0;
    cfg.included_snps_defined = 1;
    cfg.first_included_snp = c.first;
    cfg.last_included_snp = c.last;
    cfg.last_included_snp_name = c.last_name;
    // The output grows from case to case, so the search starts at its length before this read; a
    // message of an earlier case could otherwise satisfy the check.
    const std::size_t before = output().size();
    EXPECT_EQ(read_text(lines, 4), 1);
    EXPECT_NE(output().find(c.message, before), std::string::npos) << output().substr(before);
    EXPECT_EQ(sd.run_status.stop_program, 1);
  }
}

// A SNP outside FIRST_INCLUDED_SNP..LAST_INCLUDED_SNP is no member of its group: the chain and the
// size hold the SNPs of the range only; a group without any keeps its name and number.
TEST_F(SnpDefinition, GroupsHoldOnlyTheSnpsOfTheIncludedRange) {
  // Only d has no group and takes number 1, so G becomes 2 and H becomes 3. The range 2 to 4
  // leaves out a, the first member of G, and e, the only member of H.
  const std::string lines = "a 1 1 A G GROUP=G\nb 1 2 A G GROUP=G\nc 1 3 A G GROUP=G\nd 1 4 A G\ne 1 5 A G GROUP=H\n";
  cfg.included_snps_defined = 1;
  cfg.first_included_snp = 2;
  cfg.last_included_snp = 4;
  ASSERT_EQ(read_text(lines, 5), 0) << output();
  ASSERT_EQ(cfg.unassigned_snps, 1);
  ASSERT_EQ(cfg.snp_groups, 3);
  EXPECT_EQ(sd.snp_group(1).size, 1);
  EXPECT_EQ(sd.snp_group(1).first_member, 4);
  const predictor_group_type& g = sd.snp_group(2);
  EXPECT_TRUE(g.name == "G");
  EXPECT_EQ(g.size, 2);
  EXPECT_EQ(g.first_member, 2);
  EXPECT_EQ(sd.snp_locus(2).next_in_group, 3);
  EXPECT_EQ(sd.snp_locus(3).next_in_group, 0);
  // SNP 1 lies outside the range and still carries the number of its group, although the chain
  // starts at 2. Code that needs the members must follow the chain rather than compare group
  // numbers.
  EXPECT_EQ(sd.snp_locus(1).group, 2);
  EXPECT_TRUE(sd.snp_group(3).name == "H");
  EXPECT_EQ(sd.snp_group(3).size, 0);
  EXPECT_EQ(sd.snp_group(3).first_member, 0);
}

TEST_F(SnpDefinition, EveryFaultNamesTheFileAndTheLine) {
  struct Case {
    std::string content;
    std::string reason;
  };
  const std::string head = "    2.40  = FILE FORMAT VERSION NUMBER.\n";
  std::string many_words;  // with the five fields of a SNP, 1001 values
  for (int k = 0; k < 996; ++k) many_words += " x";
  const std::vector<Case> cases = {
      {"    3.00  = FILE FORMAT VERSION NUMBER.\n0\n",
       " ON LINE 1: THE FILE FORMAT VERSION 3.00 IS NOT ONE THAT THIS PROGRAM READS (2.0 TO 2.4)."},
      {"", " THE FILE FORMAT VERSION LINE IS MISSING."},
      {head, " THE NUMBER OF SNPS LINE IS MISSING."},
      {head + "   three = N\n", " ON LINE 2: THE NUMBER OF SNPS three CANNOT BE READ."},
      {head + "       0  = NUMBER OF SNPS LISTED HERE.\n",
       " ON LINE 2: THE NUMBER OF SNPS IS 0; THE FILE MUST LIST AT LEAST ONE SNP."},
      {head + "2\na 1 1 A G\n", " THE FILE ENDS AFTER 1 SNP LINES INSTEAD OF 2."},
      {head + "2147483647\na 1 1 A G\n", " THE FILE ENDS AFTER 1 SNP LINES INSTEAD OF 2147483647."},
      {head + "1\na 1 1 A G\n! a comment\nb 1 2 A G\n", " ON LINE 5: MORE THAN THE 1 ANNOUNCED SNP LINES FOLLOW."},
      {head + "1\na 1 1 A\n", " ON LINE 3: A SNP LINE NEEDS A NAME, A CHROMOSOME, A POSITION AND TWO ALLELES."},
      {head + "1\na 1 1.5 A G\n", " ON LINE 3: THE POSITION 1.5 OF SNP a CANNOT BE READ."},
      {head + "1\na 1 1 A G WEIGHT=-1\n", " ON LINE 3: THE WEIGHT -1 OF SNP a IS NOT A NUMBER OF AT LEAST 0."},
      {head + "1\na 1 1 A G SET=x\n", " ON LINE 3: THE ENTRY SET=x OF SNP a IS NOT RECOGNIZED."},
      {head + "1\na 1 1 A G TYPE=Y\n", " ON LINE 3: TYPE= MUST BE A, X OR Z, NOT Y."},
      {head + "1\na 1 1 A G GROUP=\n", " ON LINE 3: THE ENTRY GROUP= OF SNP a IS NOT RECOGNIZED."},
      {head + "1\na 1 1 A G" + many_words + "\n", " ON LINE 3: THE LINE HOLDS MORE THAN 1000 VALUES."},
  };
  for (const Case& c : cases) {
    reset_constants();
    reset_shared_data();
    cfg.output_file_open = 1;
    cfg.verbose = 0;
    const std::size_t before = output().size();
    const std::string file = write_file("fault.snpdef", c.content);
    EXPECT_EQ(read(file), 1) << c.content;
    const std::string message = output().substr(before);
    // The reason must follow directly after the line with the file's path, so a right reason under
    // a wrong path fails too.
    EXPECT_NE(message.find(" *** ERROR *** IN THE SNP DEFINITION FILE " + file + "\n" + c.reason), std::string::npos)
        << c.content << "\n"
        << message;
    EXPECT_NE(message.find(" PARLIX TERMINATED!"), std::string::npos);
    EXPECT_EQ(sd.run_status.stop_program, 1);
    // A failed read leaves no SNP table behind, even when the fault comes after the count line was
    // accepted.
    EXPECT_FALSE(sd.snp_locus.allocated());
  }
}

// The ways one SNP line may be spelled: plain words are cut at their blanks in place, and a line
// with quotes, commas, a repeat count or a slash is read by the list-directed rules; both give the
// same record.
TEST_F(SnpDefinition, EverySpellingOfALineGivesTheSameRecord) {
  struct Case {
    std::string line;
    std::string name, chromosome, allele1, allele2, group;
    int32_t position;
  };
  const std::string long_name(40, 'n');
  // An exclamation mark starts a comment, and a slash standing alone ends the values, so GROUP=g1
  // after either is ignored; inside a word, as in rs1/2 or a/b, the slash is kept. The repeat
  // count 2*T fills both alleles. A quoted 'rs 7' loses its blank and becomes rs7.
  const std::vector<Case> cases = {
      {"rs7\t1\t100\tA\tG", "rs7", "1", "A", "G", "", 100},
      {"rs7 1 100 A G   \r", "rs7", "1", "A", "G", "", 100},
      {"  rs7   1  100 A G GROUP=g1   ", "rs7", "1", "A", "G", "g1", 100},
      {"rs7 1 100 A G ! GROUP=g1", "rs7", "1", "A", "G", "", 100},
      {"rs7,1,100,A,G,GROUP=g1", "rs7", "1", "A", "G", "g1", 100},
      {"'rs 7' \"1\" 100 A G", "rs7", "1", "A", "G", "", 100},
      {"rs7 1 100 2*T", "rs7", "1", "T", "T", "", 100},
      {"rs1/2 1 100 A G GROUP=a/b", "rs1/2", "1", "A", "G", "a/b", 100},
      {"rs7 1 100 A G / GROUP=g1", "rs7", "1", "A", "G", "", 100},
      {long_name + " chr23 100 A G GROUP=" + long_name, long_name.substr(0, 16), "chr23", "A", "G",
       long_name.substr(0, 16), 100},
  };
  for (const Case& c : cases) {
    reset_constants();
    reset_shared_data();
    cfg.output_file_open = 1;
    ASSERT_EQ(read_text(c.line + "\n", 1), 0) << c.line << "\n" << output();
    const snp_locus_type& s = sd.snp_locus(1);
    EXPECT_TRUE(s.name == c.name) << c.line << ": " << s.name.str();
    EXPECT_TRUE(s.chromosome == c.chromosome) << c.line;
    EXPECT_EQ(s.position, c.position) << c.line;
    EXPECT_TRUE(s.allele1_name == c.allele1 && s.allele2_name == c.allele2) << c.line;
    // A line without GROUP= still has a valid group number; the name of that group is blank and
    // equals the empty expected text.
    EXPECT_TRUE(sd.snp_group(s.group).name == c.group) << c.line;
  }
  // The SNP name and the group name of the last case both have 40 characters, which makes the 2;
  // they share one warning.
  EXPECT_NE(output().find(" ON LINE 3: 2 SNP OR GROUP NAMES WERE SHORTENED TO 16 CHARACTERS (THE FIRST HERE)."),
            std::string::npos);
  // sd still holds the last case here, whose chromosome is spelled chr23.
  EXPECT_TRUE(sd.snp_locus(1).chromosome_type == "X");
}

TEST_F(SnpDefinition, LongNamesAreCutWithOneWarning) {
  // Five and six characters are both over the limit of four, so two names are counted, while the
  // warning gives the line of the first, 3.
  ASSERT_EQ(read_text("a 1 1 ACGTA G\nb 1 2 ACGTAC G\n", 2), 0);
  EXPECT_TRUE(sd.snp_locus(2).allele1_name == "ACGT");
  EXPECT_NE(output().find(" ON LINE 3: 2 ALLELE NAMES WERE SHORTENED TO 4 CHARACTERS (THE FIRST HERE)."),
            std::string::npos)
      << output();
}

TEST_F(SnpDefinition, WrittenLinesReadBackWithoutTheExcludedSnps) {
  // s5 is X-linked through TYPE=X on chromosome 7, s6 through its chromosome name; both types must
  // survive the round trip.
  ASSERT_EQ(read_text("s1 1 100 A G GROUP=GENE_A\n"
                      "s2 1 200 AC G\n"
                      "s3 1 300 A G GROUP=GENE_B WEIGHT=0.1\n"
                      "s4 1 400 A G GROUP=GENE_A RETAINED\n"
                      "s5 7 500 A G TYPE=X\n"
                      "s6 X 600 A G\n",
                      6),
            0);
  sd.snp_locus(2).excluded = 1;
  // Excluding a SNP by hand does not change this count, and the count line written below is taken
  // from it; left at 6, it would announce one line too many.
  cfg.snps_to_analyze = 5;
  // A full copy is needed, as the reset before the second read clears sd.
  const SharedData first = sd;
  const std::string path = scratch_path("new.snpdef");
  ASSERT_EQ(io::open(new_snp_def_unit, path, io::Status::Replace), 0);
  fmt::write(new_snp_def_unit, "(F8.2,A)", {2.4, std::string_view("  = FILE FORMAT VERSION NUMBER.")});
  fmt::write(new_snp_def_unit, "(I8,A)",
             {int64_t{cfg.snps_to_analyze}, std::string_view("  = NUMBER OF SNPS LISTED HERE.")});
  // The version and count lines are already on the unit; this call adds the SNP lines below them.
  input_data::write_binary_snps_to_snp_def();
  io::close(new_snp_def_unit);
  reset_constants();
  reset_shared_data();
  cfg.output_file_open = 1;
  ASSERT_EQ(read(path), 0) << slurp(path) << output();
  ASSERT_EQ(cfg.binary_snps, 5);
  // SNP k of the new file was SNP kept[k - 1] of the first one; new SNP 2, for example, was s3.
  const int32_t kept[] = {1, 3, 4, 5, 6};
  for (int32_t k = 1; k <= 5; ++k) {
    const snp_locus_type& a = first.snp_locus(kept[k - 1]);
    const snp_locus_type& b = sd.snp_locus(k);
    EXPECT_TRUE(a.name == b.name && a.chromosome == b.chromosome && a.allele1_name == b.allele1_name &&
                a.allele2_name == b.allele2_name && a.chromosome_type == b.chromosome_type)
        << k;
    EXPECT_EQ(a.position, b.position) << k;
    EXPECT_EQ(a.weight, b.weight) << k;
    EXPECT_EQ(a.weight_fixed, b.weight_fixed) << k;
    EXPECT_EQ(a.retained, b.retained) << k;
    // Groups are compared by name because their numbers move: without s2 there is one unnamed
    // group fewer, and GENE_A goes from 4 to 3.
    EXPECT_TRUE(first.snp_group(a.group).name == sd.snp_group(b.group).name) << k;
  }
  // The weight is written as 0.1, without the digits that its binary value would show at full
  // precision.
  EXPECT_NE(slurp(path).find("s3               1               300 A    G    GROUP=GENE_B WEIGHT=0.1\n"),
            std::string::npos)
      << slurp(path);
}

TEST_F(SnpDefinition, EchoGivesTheCountsAndNamedGroups) {
  cfg.echo = 2;
  ASSERT_EQ(read_text("s1 1 100 A G GROUP=GENE_A\ns2 1 200 A G\ns3 X 300 A G GROUP=GENE_A\n", 3), 0);
  const std::string out = output();
  // Two groups result: GENE_A with s1 and s3, hence size 2, and the unnamed one of s2.
  for (const char* line : {" NUMBER OF SNPS = 3", " SNPS ANALYZED = 1 TO 3 (3)", " X-LINKED SNPS = 1",
                           " SNP GROUPS = 2, OF WHICH 1 WITHOUT A NAME", " GROUP GENE_A           SIZE        2"})
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
}

}  // namespace
