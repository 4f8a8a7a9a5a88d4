/*
 * Words the errors of the parameter file reader. One function maps each message id to its lines:
 * it prepares the openings and the phrases several messages share, then the switch picks and
 * completes them. The reader fills only the fields that the chosen message quotes, and the others
 * stay empty. Nothing here stops the run or changes any state of the reader.
 */
#include "options/trait_simulation/trait_sim_messages.h"

#include <string>
#include <vector>

#include "host/core/file_utilities.h"
#include "host/core/fixed_text.h"
#include "host/core/fortran_format.h"
#include "host/core/messages.h"

namespace parlix::trait_sim_setup_option {
namespace {

using detail::rtrim_blanks;
using msg::cat;
using msg::error_head;

// Each string becomes one item, hence one line of the message. The leading blank in the
// continuation texts sets them off from the opening line.
void say(const std::vector<std::string>& lines) {
  std::vector<fmt::Item> items(lines.begin(), lines.end());
  msg::write(msg::Route::Standard, items);
}

}  // namespace

// The shared phrases are built for every id, even when their field is empty, and only the chosen
// case writes them. The switch has no default, so a new id without its own case would write
// nothing.
void write_simulation_message(SimulationMessage id, std::string_view file, const SimulationFields& f,
                              std::string_view major_locus_name, int32_t alleles) {
  using M = SimulationMessage;
  file = rtrim_blanks(file);
  const std::string count = std::string(rtrim_blanks(f.count));
  const std::string trait = std::string(rtrim_blanks(f.trait));
  const std::string component = std::string(rtrim_blanks(f.component));
  // The four openings: the file named as the simulation input file or as a file, with or without
  // "IN" before it.
  const std::string the_input = cat(error_head, "THE SIMULATION INPUT FILE ", file);
  const std::string in_the_input = cat(error_head, "IN THE SIMULATION INPUT FILE ", file);
  const std::string the_file = cat(error_head, "THE FILE ", file);
  const std::string in_the_file = cat(error_head, "IN THE FILE ", file);
  const std::string not_integer = " THIS VALUE COULD NOT BE CONVERTED INTO AN INTEGER.";
  const std::string not_real = " THIS COULD NOT BE CONVERTED TO A REAL NUMBER.";
  const std::string allele_line = cat(" LISTS AN ALLELE NUMBER: ", rtrim_blanks(f.allele), ".");
  const std::string genotype_trait = cat(" FOR A GENOTYPE EFFECT AT THE TRAIT NAMED: ", trait);
  switch (id) {
    case M::Open:
      // The reason is looked up only in this case, because it concerns a file that could not be
      // opened.
      say({the_input, file_utilities::unusable_reason(file)});
      break;
    case M::FirstLineEmpty:
      say({in_the_input, " THE FIRST LINE, LISTING THE OVERALL MEAN EFFECTS, IS EMPTY."});
      break;
    case M::FirstLineUnreadable:
      say({in_the_input, " THE FIRST LINE, LISTING THE OVERALL MEAN EFFECTS, COULD NOT BE READ."});
      break;
    case M::MeanCountMissing:
      say({the_file, " DOES NOT LIST THE NUMBER OF MEAN EFFECTS, WHICH IS REQUIRED."});
      break;
    case M::MeanCountNotInteger:
      say({the_file, cat(" LISTS THE NUMBER OF MEAN EFFECTS AS: ", count, "."), not_integer});
      break;
    // A typed 0 or a negative number ends here. The genotype and covariance counts have no such
    // message, since a count below 1 there simply means that no lines follow.
    case M::MeanCountNotPositive:
      say({the_file, cat(" LISTS THE NUMBER OF MEAN EFFECTS AS: ", count, "."),
           " THERE MUST BE A POSITIVE NUMBER OF MEAN EFFECTS."});
      break;
    // Also covers a file that ends too soon: with 3 effects announced and 2 lines present, the
    // third read fails with this message.
    case M::MeanLineUnreadable:
      say({in_the_input, " ONE OF THE LINES LISTING THE OVERALL MEAN EFFECTS COULD NOT BE READ."});
      break;
    case M::MeanTraitUnknown:
      say({the_file, cat(" LISTS A MEAN EFFECT AT A TRAIT NAMED: ", trait),
           " NO MATCH COULD BE FOUND TO THIS TRAIT NAME."});
      break;
    // The reader converts the value before it looks up the predictor, so a line wrong in both gets
    // this message and not the next one.
    case M::MeanValueNotReal:
      say({the_file, cat(" FOR THE MEAN EFFECT AT THE TRAIT NAMED: ", trait),
           cat(" AND THE PREDICTOR NAMED: ", rtrim_blanks(f.predictor)),
           cat(" THE EFFECT VALUE IS LISTED AS: ", rtrim_blanks(f.value)), not_real});
      break;
    case M::MeanPredictorUnknown:
      say({the_file, cat(" FOR THE MEAN EFFECT AT THE TRAIT NAMED: ", trait),
           cat(" LISTS A PREDICTOR NAMED: ", rtrim_blanks(f.predictor)),
           " NO MATCH CAN BE FOUND TO THIS PREDICTOR NAME."});
      break;
    // A file that ends before this line gives no message: the reader then takes it to have neither
    // genotype nor covariance effects.
    case M::GenotypeCountUnreadable:
      say({in_the_input, " THE LINE LISTING THE NUMBER OF GENOTYPE EFFECTS COULD NOT BE READ."});
      break;
    case M::GenotypeCountNotInteger:
      say({the_file, cat(" LISTS THE NUMBER OF GENOTYPE EFFECTS AS: ", count, "."), not_integer});
      break;
    case M::GenotypeWithoutMajorLocus:
      say({the_file, cat(" LISTS THE NUMBER OF GENOTYPE EFFECTS AS: ", count, "."),
           " HOWEVER, NO MAJOR LOCUS WAS FOUND IN THE DATA FILES.",
           " WITHOUT A MAJOR LOCUS THERE CAN BE NO GENOTYPE EFFECTS."});
      break;
    case M::GenotypeLineUnreadable:
      say({in_the_input, " ONE OF THE LINES LISTING THE GENOTYPE EFFECTS COULD NOT BE READ."});
      break;
    case M::GenotypeTraitUnknown:
      say({the_file, cat(" LISTS A GENOTYPE EFFECT AT A TRAIT NAMED: ", trait),
           " NO MATCH COULD BE FOUND TO THIS TRAIT NAME."});
      break;
    // The line quotes one allele, the one that failed. Both are converted before either is checked
    // for its range, so the pair "0 x" is reported for x.
    case M::AlleleNotInteger:
      say({the_file, genotype_trait, allele_line, not_integer});
      break;
    // A blank allele, or one given as the missing-value text, is read as 0 and so ends here.
    case M::AlleleNotPositive:
      say({the_file, genotype_trait, allele_line, " ALLELE NUMBERS MUST BE POSITIVE INTEGERS."});
      break;
    case M::AlleleAboveCount:
      say({the_file, genotype_trait, allele_line, cat(" HOWEVER, AT THE MAJOR LOCUS: ", rtrim_blanks(major_locus_name)),
           cat(" THE TOTAL NUMBER OF ALLELES IS ONLY", rtrim_blanks(fmt::format("(I4)", {int64_t{alleles}})))});
      break;
    case M::GenotypeValueNotReal:
      say({in_the_file, genotype_trait, cat(" THE EFFECT VALUE IS LISTED AS: ", rtrim_blanks(f.value)), not_real});
      break;
    case M::CovarianceCountUnreadable:
      say({in_the_input, " THE LINE LISTING THE NUMBER OF COVARIANCE EFFECTS COULD NOT BE READ."});
      break;
    case M::CovarianceCountNotInteger:
      say({the_file, cat(" LISTS THE NUMBER OF COVARIANCE EFFECTS AS: ", count, "."), not_integer});
      break;
    case M::CovarianceLineUnreadable:
      say({in_the_input, " ONE OF THE LINES LISTING THE COVARIANCE EFFECTS COULD NOT BE READ."});
      break;
    // The first trait is checked before the second, and both before the component, so a line with
    // several unknown names is reported for the earliest of these.
    case M::CovarianceTraitUnknown:
      say({in_the_file, cat(" A COVARIANCE EFFECT WITH THE VARIANCE COMPONENT NAMED: ", component),
           cat(" INCLUDES THE TRAIT NAMED: ", trait), " NO MATCH COULD BE FOUND TO THIS TRAIT NAME."});
      break;
    case M::ComponentUnknown:
      say({in_the_file, cat(" A COVARIANCE EFFECT INCLUDES THE COMPONENT NAMED: ", component),
           " NO MATCH COULD BE FOUND FOR THIS COMPONENT NAME."});
      break;
    // The reader passes the strain alone for this message, so a trait or component quoted here
    // would come out empty.
    case M::StrainUnknown:
      say({in_the_file, " A COVARIANCE EFFECT AT AN INBRED-STRAIN COMPONENT",
           cat(" INCLUDES THE STRAIN NAMED: ", rtrim_blanks(f.strain)),
           " NO MATCH COULD BE FOUND FOR THIS STRAIN NAME."});
      break;
    // This is the last check of a covariance line, so the names quoted with the value have already
    // been matched.
    case M::CovarianceValueNotReal:
      say({in_the_file, cat(" FOR A COVARIANCE EFFECT WITH THE VARIANCE COMPONENT NAMED: ", component),
           cat(" THE EFFECT VALUE IS LISTED AS: ", rtrim_blanks(f.value)), not_real});
      break;
  }
}

}  // namespace parlix::trait_sim_setup_option
