/*
 * Feeds definition files, stored or written on the spot, to read_locus_definition_file and checks
 * the resulting tables and messages. The file name goes in through cfg.locus_file, the result
 * comes back as an error code, and the tests then look at the counts in cfg, the loci, factors and
 * variables in sd, and the text in output(). Those three outlive a single read, so the tests that
 * loop over many contents reset cfg and sd first and examine just the output added since. The last
 * test checks the rule from chromosome label to chromosome type without a file.
 */
#include "host/input_data/locus_definition.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "definition_test_support.h"
#include "host/core/configuration_record.h"
#include "host/input_data/token_lines.h"

// This test sets up the configuration record itself.
#define cfg configuration_record

using namespace parlix;
using parlix::testing_support::data_path;

namespace {

class LocusDefinition : public testing_support::DefinitionTest {
 protected:
  // The reader takes no path argument, so cfg.locus_file has to be set before the call.
  int32_t read(const std::string& file) {
    cfg.locus_file = file;
    // Starts at -1, which is neither success (0) nor failure (1), so a reader that forgot to set
    // the code would fail the comparison.
    int32_t error = -1;
    input_data::read_locus_definition_file(error);
    return error;
  }
  // For contents whose path does not matter; a test that expects the path in a message calls
  // write_file itself and passes the result to read.
  int32_t read_text(const std::string& content) { return read(write_file("test.def", content)); }
};

// Lists the allele pairs of a phenotype from its inclusive column range, row 1 holding the first
// allele and row 2 the second. The stored order is kept, so a comparison also checks the order of
// the columns. A range whose last column lies before its first gives an empty list.
std::vector<std::pair<int, int>> columns(const locus_type& l, int32_t phenotype) {
  std::vector<std::pair<int, int>> out;
  for (int32_t c = l.first_genotype(phenotype); c <= l.last_genotype(phenotype); ++c)
    out.emplace_back(l.genotype_allele(1, c), l.genotype_allele(2, c));
  return out;
}

using Pairs = std::vector<std::pair<int, int>>;

TEST_F(LocusDefinition, ReadsLociFactorsAndVariables) {
  // A failed read leaves no locus table, so the test must stop here instead of indexing it below.
  ASSERT_EQ(read(data_path("definition/study.def")), 0) << output();
  EXPECT_EQ(cfg.loci, 4);
  // Factors share the locus table and follow the loci: 4 loci and 2 factors make 6 phenotypes,
  // with the factors at positions 5 and 6.
  EXPECT_EQ(cfg.phenotypes, 6);
  EXPECT_EQ(cfg.variables, 3);
  EXPECT_EQ(cfg.populations, 1);
  EXPECT_EQ(sd.run_status.stop_program, 0);

  const locus_type& d1 = sd.locus(1);
  EXPECT_TRUE(d1.name == "D1S2" && d1.short_name == "D1S2" && d1.chromosome == "1");
  EXPECT_TRUE(d1.chromosome_type == "A");
  EXPECT_EQ(d1.alleles, 4);
  EXPECT_EQ(d1.position, 1234567);
  EXPECT_EQ(d1.codominant, 1);
  EXPECT_EQ(d1.snp, 0);
  // The lumping table starts with as many lumped alleles as alleles, and allele 3 stands for
  // itself.
  EXPECT_EQ(d1.lumped_alleles, 4);
  EXPECT_EQ(d1.lumped_allele(3), 3);
  EXPECT_EQ(d1.phenotypes, 0);
  EXPECT_EQ(d1.genotype_allele.size(2), 0);
  // Frequencies are indexed by allele, then population. The text beside the number is kept
  // separately and is blank where the frequency is to be estimated.
  EXPECT_DOUBLE_EQ(d1.frequency(2, 1), 0.25);
  EXPECT_TRUE(d1.frequency_text(2, 1) == "0.25");
  EXPECT_FALSE(d1.frequency_unknown(1));
  EXPECT_FALSE(d1.prior_count.allocated());

  // Declared phenotypes: unordered heterozygotes give both orders, homozygotes and ordered
  // genotypes one column each, in the order of the lines.
  const locus_type& abo = sd.locus(2);
  EXPECT_EQ(abo.alleles, 3);
  EXPECT_EQ(abo.phenotypes, 5);
  EXPECT_EQ(abo.declared_phenotypes, 5);
  EXPECT_EQ(abo.codominant, 0);
  EXPECT_TRUE(abo.allele_name(3) == "O");
  EXPECT_DOUBLE_EQ(abo.frequency(3, 1), 0.6);
  // Holds the index of the most frequent allele, not its frequency: O, at 0.6, is allele 3.
  EXPECT_EQ(abo.common_allele(1), 3);
  EXPECT_TRUE(abo.phenotype_name(1) == "A_PHEN");
  // With A as allele 1 and O as allele 3, A with A gives (1,1), and the unordered A with O gives
  // (1,3) and (3,1).
  EXPECT_EQ(columns(abo, 1), (Pairs{{1, 1}, {1, 3}, {3, 1}}));
  EXPECT_EQ(columns(abo, 2), (Pairs{{2, 2}, {2, 3}, {3, 2}}));
  EXPECT_EQ(columns(abo, 3), (Pairs{{1, 2}, {2, 1}}));
  EXPECT_EQ(columns(abo, 4), (Pairs{{3, 3}}));
  EXPECT_EQ(columns(abo, 5), (Pairs{{3, 1}}));
  // The five ranges lie in one shared array: 3 + 3 + 2 + 1 + 1 = 10 columns.
  EXPECT_EQ(abo.genotype_allele.size(2), 10);

  // X-linked: frequencies to be estimated (1/A meanwhile), homozygotes first in each range.
  const locus_type& hemo = sd.locus(3);
  EXPECT_TRUE(hemo.chromosome_type == "X");
  EXPECT_EQ(hemo.snp, 1);
  EXPECT_TRUE(hemo.frequency_unknown(1));
  // Two alleles, so the provisional value is 1/2; the blank text and the unknown flag show that it
  // did not come from the file.
  EXPECT_DOUBLE_EQ(hemo.frequency(1, 1), 0.5);
  EXPECT_TRUE(hemo.frequency_text(1, 1).is_blank());
  // The homozygote (2,2) leads and the two heterozygote orders follow. A male's range at an
  // X-linked locus can then be cut to its first column.
  EXPECT_EQ(columns(hemo, 1), (Pairs{{2, 2}, {1, 2}, {2, 1}}));
  EXPECT_EQ(columns(hemo, 2), (Pairs{{1, 1}}));

  // Declared without alleles: what the data will supply stays unallocated, the phenotype
  // arrays exist with no entries.
  const locus_type& derived = sd.locus(4);
  // Zero alleles means that they are still to be derived from the genotype texts, so the locus
  // cannot count as a SNP yet.
  EXPECT_EQ(derived.alleles, 0);
  EXPECT_EQ(derived.snp, 0);
  EXPECT_EQ(derived.codominant, 1);
  EXPECT_EQ(derived.suppressed, 1);
  EXPECT_TRUE(derived.snp_group_name == "GENE7");
  EXPECT_FALSE(derived.allele_name.allocated());
  EXPECT_FALSE(derived.frequency.allocated());
  EXPECT_FALSE(derived.frequency_unknown.allocated());
  EXPECT_FALSE(derived.common_allele.allocated());
  EXPECT_TRUE(derived.phenotype_name.allocated());
  EXPECT_EQ(derived.phenotype_name.size(), 0);
  EXPECT_EQ(derived.genotype_allele.size(2), 0);

  // Position 5 is the first factor. Its categories are stored as alleles, and it has a blank
  // chromosome with type A.
  const locus_type& smoker = sd.locus(5);
  EXPECT_TRUE(smoker.name == "SMOKER" && smoker.chromosome.is_blank() && smoker.chromosome_type == "A");
  EXPECT_EQ(smoker.alleles, 2);
  EXPECT_TRUE(smoker.allele_name(2) == "YES");
  EXPECT_EQ(smoker.phenotypes, 0);
  // A factor declared without categories keeps zero alleles and no name array, since its
  // categories come from the data.
  EXPECT_EQ(sd.locus(6).alleles, 0);
  EXPECT_FALSE(sd.locus(6).allele_name.allocated());

  const variable_type& age = sd.variable(1);
  EXPECT_TRUE(age.name == "AGE" && age.short_name == "AGE");
  EXPECT_EQ(age.bounds_given, 2);
  EXPECT_EQ(age.lower_bound, 0.0);
  EXPECT_EQ(age.upper_bound, 120.0);
  // Bound texts are eight characters wide with a leading blank, unlike the plain 0.25 of the
  // frequency text above.
  EXPECT_TRUE(age.lower_bound_text == " 0.00000");
  EXPECT_TRUE(age.upper_bound_text == " 120.000");
  const variable_type& bmi = sd.variable(2);
  EXPECT_EQ(bmi.bounds_given, 0);
  // Absent bounds become the extreme finite doubles, so a range check needs no special case;
  // bounds_given tells them from real bounds, and the echo prints the lower one as -INFINITY.
  EXPECT_EQ(bmi.lower_bound, -std::numeric_limits<double>::max());
  EXPECT_EQ(bmi.upper_bound, std::numeric_limits<double>::max());
  EXPECT_TRUE(bmi.lower_bound_text.is_blank() && bmi.upper_bound_text.is_blank());
  EXPECT_TRUE(bmi.transform == "NONE");
  const variable_type& ldl = sd.variable(3);
  // This is a count of bounds: 2 for AGE, 0 for BMI and 1 for LDL, which has its upper bound.
  EXPECT_EQ(ldl.bounds_given, 1);
  EXPECT_EQ(ldl.upper_bound, 400.0);
  EXPECT_EQ(ldl.suppressed, 1);
  EXPECT_EQ(output(), "");  // nothing to report at echo 1
}

TEST_F(LocusDefinition, FrequenciesPerPopulation) {
  // The factor's category count, given at the end of the file, decides how many frequencies the
  // allele lines above it may hold: ETHNIC has 2.
  cfg.population_factor = "ETHNIC";
  ASSERT_EQ(read_text("M1 3 2 0\n"
                      "A 0.4 0.7\n"
                      "B 0.6 0.3\n"
                      "M2 3 2 0\n"
                      "A 0.5\n"  // one value serves every population
                      "B 0.5\n"
                      "M3 3 2 0\n"
                      "A 0.2 .\n"  // a missing value: that population is estimated
                      "B 0.8 0.5\n"
                      "M4 3 2 0\n"
                      "A 0.2 0.2\n"  // population 2 adds up to 0.5: a warning only
                      "B 0.8 0.3\n"
                      "[FACTORS]\n"
                      "ETHNIC 2\nEUR\nAFR\n"),
            0)
      << output();
  EXPECT_EQ(cfg.populations, 2);
  const locus_type& m1 = sd.locus(1);
  EXPECT_DOUBLE_EQ(m1.frequency(1, 2), 0.7);
  // The most frequent allele is found per population: 0.6 beats 0.4 in the first, so B; 0.7 beats
  // 0.3 in the second, so A.
  EXPECT_EQ(m1.common_allele(1), 2);
  EXPECT_EQ(m1.common_allele(2), 1);
  const locus_type& m2 = sd.locus(2);
  EXPECT_TRUE(m2.frequency_text(2, 2) == "0.5");
  EXPECT_DOUBLE_EQ(m2.frequency(2, 2), 0.5);
  const locus_type& m3 = sd.locus(3);
  EXPECT_FALSE(m3.frequency_unknown(1));
  // One missing value makes the whole population unknown. Allele A lacks its second frequency, so
  // the 0.5 written for B is dropped too: its text is blank and the numbers fall back to 1/2.
  EXPECT_TRUE(m3.frequency_unknown(2));
  EXPECT_DOUBLE_EQ(m3.frequency(1, 2), 0.5);
  EXPECT_TRUE(m3.frequency_text(2, 2).is_blank());
  EXPECT_NE(output().find(" *** WARNING *** IN THE DEFINITION FILE "), std::string::npos);
  // The sum belongs to the locus, so the warning names the locus line, 10, and not an allele line:
  // 0.2 + 0.3 = 0.5.
  EXPECT_NE(output().find(" ON LINE 10: THE ALLELE FREQUENCIES OF LOCUS M4 IN POPULATION 2 ADD UP TO  0.5000000."),
            std::string::npos)
      << output();
}

// Every locus gets a frequency table per population, so a population factor of absurdly many
// categories is refused before any table is made.
TEST_F(LocusDefinition, AtMost999Populations) {
  cfg.population_factor = "POP";
  const auto file = [](int categories) {
    std::string text = "M1 1 2 0\nA\nB\n[FACTORS]\nPOP " + std::to_string(categories) + "\n";
    for (int c = 1; c <= categories; ++c) text += "C" + std::to_string(c) + "\n";
    return text;
  };
  ASSERT_EQ(read_text(file(999)), 0) << output();
  EXPECT_EQ(cfg.populations, 999);
  EXPECT_EQ(sd.locus(1).frequency.size(2), 999);
  EXPECT_EQ(read_text(file(1000)), 1);
  EXPECT_NE(output().find(" ON LINE 5: THE POPULATION FACTOR POP HAS 1000 CATEGORIES; AT MOST 999 POPULATIONS ARE"
                          " ALLOWED.\n"),
            std::string::npos)
      << output();
  EXPECT_EQ(sd.run_status.stop_program, 1);
  // The read of 999 categories had filled this table, and nothing was reset in between, so the
  // failed read must also discard earlier results.
  EXPECT_FALSE(sd.locus.allocated());
}

// A population factor that the file does not define is one fault, named by its keyword and value,
// instead of a fault on every allele line whose frequencies then seem too many.
TEST_F(LocusDefinition, APopulationFactorOfNoFactorIsOneFault) {
  const std::string file = "M1 1 2 0\nA 0.5 0.4 0.3\nB 0.5 0.6 0.7\nM2 1 2 0\nA 0.5 0.4 0.3\nB 0.5 0.6 0.7\n"
                           "[FACTORS]\nPOP 3\nP1\nP2\nP3\n";
  // The factor can be chosen by name or by number; the message has to quote the keyword that was
  // used.
  for (const auto& [name, number, reason] :
       std::vector<std::tuple<std::string, int32_t, std::string>>{
           {"ETHNIC", 0, " THE POPULATION_FACTOR ETHNIC NAMES NO FACTOR OF THE FILE.\n"},
           {"", 1, " THE POPULATION_FACTOR_NUMBER 1 NAMES NO FACTOR OF THE FILE.\n"}}) {
    // The resets come first because they would undo the cfg settings made below.
    reset_constants();
    reset_shared_data();
    cfg.output_file_open = 1;
    cfg.verbose = 0;
    cfg.population_factor = name;
    cfg.population_factor_number = number;
    const std::size_t before = output().size();
    EXPECT_EQ(read_text(file), 1);
    const std::string out = output().substr(before);
    EXPECT_NE(out.find(reason), std::string::npos) << out;
    // This fragment belongs to the message for an allele line with too many frequencies. Without a
    // population factor a line may hold at most one, so the four lines with three would each raise
    // it.
    EXPECT_EQ(out.find("FREQUENCIES;"), std::string::npos) << out;
    EXPECT_EQ(sd.run_status.stop_program, 1);
  }
}

TEST_F(LocusDefinition, NamesAreEightCharactersInColumnMode) {
  const std::string file = "LONGLOCUSNAME7 1 1 0\nA\n";
  ASSERT_EQ(read_text(file), 0);
  EXPECT_TRUE(sd.locus(1).name == "LONGLOCUSNAME7");
  // List-directed reading keeps all 14 characters of the name, but the short name is cut to 8.
  EXPECT_TRUE(sd.locus(1).short_name == "LONGLOCU");
  reset_shared_data();
  cfg.list_directed_read(1) = 0;
  ASSERT_EQ(read_text(file), 0);
  EXPECT_TRUE(sd.locus(1).name == "LONGLOCU");
  EXPECT_NE(output().find(" ON LINE 1: THE NAME LONGLOCUSNAME7 WAS SHORTENED TO 8 CHARACTERS."), std::string::npos);
  // Shortened as every file keeps a name: never inside a letter (Å takes bytes 7 and 8).
  reset_shared_data();
  // Only the shared data were reset, so the column mode set in cfg still applies to this read.
  ASSERT_EQ(read_text("Søren_Ås 1 1 0\nA\n"), 0);
  // Counted from 1, the kept part fills bytes 1 to 7, as ø takes two, and Å would take bytes 8 and
  // 9. A plain cut at 8 bytes would keep half of it.
  EXPECT_EQ(sd.locus(1).name.str(), "Søren_");
}

TEST_F(LocusDefinition, EveryFaultNamesTheFileAndTheLine) {
  struct Case {
    std::string content;
    std::string reason;
  };
  // The line named is the one that has to be corrected: a missing allele is charged to the line
  // that announced the count, a repeated name to its later copy. A/B stands for both orders, (1,2)
  // and (2,1), so B|A after it is a repeat. Some reasons are given just by their beginning, as the
  // check looks for a substring.
  const std::vector<Case> cases = {
      {"[FACTORS]\nSEX 2\nM\nF\n", " THE DEFINITION FILE MUST CONTAIN AT LEAST ONE LOCUS."},
      {"", " THE DEFINITION FILE MUST CONTAIN AT LEAST ONE LOCUS."},
      {"M1 1 two 0\n", " ON LINE 1: THE NUMBER OF ALLELES OF LOCUS M1 CANNOT BE READ."},
      {"M1 1 2 x\n", " ON LINE 1: THE NUMBER OF PHENOTYPES OF LOCUS M1 CANNOT BE READ."},
      {"M1 1\n", " ON LINE 1: A LOCUS LINE NEEDS A NAME, A CHROMOSOME, THE NUMBER OF ALLELES AND THE NUMBER OF"},
      {"M1 1 3 0\nA\nB\n", " ON LINE 1: LOCUS M1 ANNOUNCES 3 ALLELES BUT ONLY 2 ALLELE LINES FOLLOW."},
      {"M1 1 3 0\nA\nB\nM2 1 2 0\nA\nB\n", " ON LINE 1: LOCUS M1 ANNOUNCES 3 ALLELES BUT ONLY 2 ALLELE LINES FOLLOW."},
      {"M1 1 2 2\nA\nB\nP1 1\nA/A\n[FACTORS]\n",
       " ON LINE 1: LOCUS M1 ANNOUNCES 2 PHENOTYPES BUT ONLY 1 PHENOTYPE LINES FOLLOW."},
      {"M1 1 2 1\nA\nB\nP1 2\nA/A\nM2 1 1 0\nA\n",
       " ON LINE 4: PHENOTYPE P1 OF LOCUS M1 ANNOUNCES 2 GENOTYPES BUT ONLY 1 GENOTYPE LINES FOLLOW."},
      {"M1 1 2 1\nA\nB\nP1 x\n", " ON LINE 4: THE NUMBER OF GENOTYPE LINES OF PHENOTYPE P1 OF LOCUS M1 MUST BE"},
      {"M1 1 2 1\nA\nB\nP1 1\nA/C\n", " ON LINE 5: THE GENOTYPE A/C NAMES AN ALLELE THAT LOCUS M1 DOES NOT HAVE."},
      {"M1 1 2 1\nA\nB\nP1 1\nA/B|A\n", " ON LINE 5: THE GENOTYPE A/B|A DOES NOT HOLD EXACTLY ONE ALLELE SEPARATOR."},
      {"M1 1 2 1\nA\nB\nP1 1\nAB\n", " ON LINE 5: THE GENOTYPE AB DOES NOT HOLD EXACTLY ONE ALLELE SEPARATOR."},
      {"M1 1 2 1\nA\nB\nP1 1\nA/\n", " ON LINE 5: THE GENOTYPE A/ MUST NAME TWO ALLELES."},
      {"M1 1 2 1\nA\nB\nP1 2\nA/B\nB|A\n", " ON LINE 6: THE GENOTYPE B|A IS LISTED TWICE FOR PHENOTYPE P1."},
      {"M1 1 1 0\nA\nM1 2 1 0\nA\n", " ON LINE 3: THE NAME M1 IS ALREADY USED BY ANOTHER LOCUS OR FACTOR."},
      {"M1 1 1 0\nA\n[FACTORS]\nM1 0\n", " ON LINE 4: THE NAME M1 IS ALREADY USED BY ANOTHER LOCUS OR FACTOR."},
      {"M1 1 1 0\nA\n[VARIABLES]\nX\nY\nX 0 1\n", " ON LINE 6: THE NAME X IS ALREADY USED BY ANOTHER VARIABLE."},
      {"M1 1 2 0\nA\nA\n", " ON LINE 3: THE ALLELE NAME A APPEARS TWICE AT LOCUS M1."},
      {"M1 1 1 0\nA\n[FACTORS]\nF 0\n[FACTORS]\n", " ON LINE 5: [FACTORS] APPEARS A SECOND TIME."},
      {"M1 1 1 0\nA\n[VARIABLES]\n[FACTORS]\n", " ON LINE 4: [FACTORS] MUST COME BEFORE [VARIABLES]."},
      {"M1 1 1 0\nA\n[FACTORS]\nM2 1 1 0\n", " ON LINE 4: A LOCUS CANNOT FOLLOW [FACTORS]."},
      {"M1 1 1 0\nA\n[LOCI]\n", " ON LINE 3: THE SECTION MARKER [LOCI] IS NOT RECOGNIZED."},
      {"M1 1 2 0\nA 0.5 0.5\nB\n", " ON LINE 2: ALLELE A OF LOCUS M1 HAS 2 FREQUENCIES; 0 OR 1 ARE EXPECTED."},
      {"M1 1 2 0\nA 0.5\nB 1.5\n",
       " ON LINE 3: THE FREQUENCY 1.5 OF ALLELE B OF LOCUS M1 IS NOT A NUMBER FROM 0 TO 1."},
      {"M1 1 2 0 SIZE=3\nA\nB\n", " ON LINE 1: THE ENTRY SIZE=3 OF LOCUS M1 IS NOT RECOGNIZED."},
      {"M1 1 2 0 TYPE=Y\nA\nB\n", " ON LINE 1: TYPE= MUST BE A, X OR Z, NOT Y."},
      {"M1 1 0 2\n", " ON LINE 1: LOCUS M1 HAS NO ALLELES, SO IT CANNOT DECLARE PHENOTYPES."},
      {"M1 1 1 0\nA\n[FACTORS]\nF 2\nX\n",
       " ON LINE 4: FACTOR F ANNOUNCES 2 CATEGORIES BUT ONLY 1 CATEGORY LINES FOLLOW."},
      {"M1 1 1 0\nA\n[VARIABLES]\nV abc\n", " ON LINE 4: THE LOWER BOUND abc OF VARIABLE V CANNOT BE READ."},
      {"M1 1 1 0\nA\n[VARIABLES]\nV 1 2 3\n", " ON LINE 4: A VARIABLE LINE HOLDS A NAME, AT MOST TWO BOUNDS"},
      {"M1 1 2 0\nA 999999999*0.5\nB\n", " ON LINE 2: THE LINE HOLDS MORE THAN 1000 VALUES."},
  };
  for (const Case& c : cases) {
    reset_constants();
    reset_shared_data();
    cfg.output_file_open = 1;
    cfg.verbose = 0;
    const std::string before = output();
    const std::string file = write_file("fault.def", c.content);
    EXPECT_EQ(read(file), 1) << c.content;
    const std::string message = output().substr(before.size());
    // The reason must follow the header with the file name directly, so a match elsewhere in the
    // output does not count.
    EXPECT_NE(message.find(" *** ERROR *** IN THE DEFINITION FILE " + file + "\n" + c.reason), std::string::npos)
        << c.content << "\n"
        << message;
    EXPECT_NE(message.find(" PARLIX TERMINATED!"), std::string::npos) << c.content;
    EXPECT_EQ(sd.run_status.stop_program, 1) << c.content;
    // A read is all or nothing: even where the fault lies in a later section, the good loci before
    // it are not kept.
    EXPECT_EQ(cfg.loci, 0) << c.content;
    EXPECT_FALSE(sd.locus.allocated()) << c.content;
  }
}

// Each line that repeats a name gets one message: a name listed n times gives n - 1 messages,
// not one per earlier copy, which made a file of a few thousand equal allele lines write
// millions of messages.
TEST_F(LocusDefinition, ARepeatedNameIsReportedOncePerLine) {
  // Each content holds one name four times, so copies two to four give 3 messages; one message per
  // earlier copy would give 1 + 2 + 3 = 6.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"M1 1 4 0\nA\nA\nA\nA\n", "THE ALLELE NAME A"},
      {"M1 1 1 4\nA\nP 1\nA/A\nP 1\nA/A\nP 1\nA/A\nP 1\nA/A\n", "THE PHENOTYPE NAME P"},
      {"M1 1 1 0\nA\n[FACTORS]\nF 4\nC\nC\nC\nC\n", "THE CATEGORY C"},
      {"M1 1 1 1\nA\nP 4\nA/A\nA/A\nA/A\nA/A\n", "THE GENOTYPE A/A IS LISTED TWICE"},
  };
  for (const auto& [content, message] : cases) {
    reset_constants();
    reset_shared_data();
    cfg.output_file_open = 1;
    cfg.verbose = 0;
    const std::size_t before = output().size();
    EXPECT_EQ(read_text(content), 1) << content;
    const std::string out = output().substr(before);
    int count = 0;
    for (std::size_t at = out.find(message); at != std::string::npos; at = out.find(message, at + 1)) ++count;
    EXPECT_EQ(count, 3) << out;
  }
}

TEST_F(LocusDefinition, MissingFile) {
  // Appending to the path of a file just written gives a name beside it that was not created.
  EXPECT_EQ(read(write_file("x", "") + ".absent"), 1);
  EXPECT_NE(output().find(" DOES NOT EXIST OR IS EMPTY.\n PARLIX TERMINATED!"), std::string::npos);
}

TEST_F(LocusDefinition, RunsOnBinarySnpsNeedNoLocus) {
  // This flag makes the difference: without it, a file with no locus is refused, as the fault
  // table shows.
  cfg.snp_binary_files = 1;
  ASSERT_EQ(read_text("[VARIABLES]\nTRAIT\n"), 0) << output();
  EXPECT_EQ(cfg.loci, 0);
  EXPECT_EQ(cfg.variables, 1);
}

TEST_F(LocusDefinition, EchoListsWhatWasRead) {
  // The same file writes nothing at echo 1, so the listing depends on this level.
  cfg.echo = 2;
  ASSERT_EQ(read(data_path("definition/study.def")), 0);
  const std::string out = output();
  // Each line is searched for separately, so their order is not checked. Genotypes are listed as
  // stored, an unordered heterozygote in both orders.
  for (const char* line :
       {" LOCUS D1S2             CHROMOSOME 1        TYPE A     4 ALLELES     0 PHENOTYPES POSITION 1234567",
        "    ALLELE O        0.6000000", "    PHENOTYPE A_PHEN     = A|A A|O O|A", "    ALLELE H          UNKNOWN",
        "    PHENOTYPE AFF        = H|H N|H H|N", " FACTOR SMOKER           CATEGORIES: NO YES",
        " FACTOR STUDY            CATEGORIES FROM THE DATA", " VARIABLE = BMI\n    LOWER BOUND =  -INFINITY\n"})
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
}

TEST(ChromosomeRule, LabelsGiveTheirType) {
  // Case and blanks do not matter, and a leading CHR is ignored. What remains must match as a
  // whole: X or 23 gives X; XY, 25 or Z gives Z; other labels give A. So CHRXY1 is A, and so is
  // xchr23, where CHR does not lead.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"X", "X"}, {"23", "X"},    {"chrX", "X"}, {"CHR23", "X"}, {"x", "X"}, {"XY", "Z"}, {"25", "Z"},
      {"Z", "Z"}, {"chrXY", "Z"}, {"1", "A"},    {"22", "A"},    {"Y", "A"}, {"", "A"},   {"MT", "A"},
      {"c h r x y", "Z"}, {"CHR23   ", "X"}, {"CHRXY1", "A"}, {"xchr23", "A"}};
  for (const auto& [label, type] : cases) EXPECT_TRUE(input_data::chromosome_type_of(label) == type) << label;
}

}  // namespace
