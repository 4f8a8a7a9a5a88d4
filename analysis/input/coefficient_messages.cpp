/*
 * Turns a message id and the details its caller passes into the lines of an error message and
 * sends them to the standard route. Each case joins fixed wording with the caller's texts and, in
 * some cases, the file name held in cfg. Nothing is returned and no error flag is set, so the
 * caller has to record the failure itself.
 */
#include "input/coefficient_messages.h"

#include <string>

#include "host/core/file_utilities.h"
#include "host/core/constants.h"
#include "host/core/fixed_text.h"
#include "host/core/messages.h"

namespace parlix::data_readers {

// What `subject` holds depends on `id`: a file name, an input line, a pedigree name or a
// ready-made fault text. Arguments that the chosen case does not use are ignored. The switch has
// no default, so an id without a case writes nothing.
void write_coefficient_message(CoefficientMessage id, std::string_view subject, int32_t number,
                               std::string_view where) {
  using msg::cat;
  using msg::error_head;
  const std::string_view trimmed = detail::rtrim_blanks(subject);
  // The texts made by cat live until the end of the statement that calls say, which covers the
  // write.
  auto say = [](std::initializer_list<fmt::Item> items) { msg::write(msg::Route::Standard, items); };
  switch (id) {
    case CoefficientMessage::Open:
      say({cat(error_head, "THE COEFFICIENT FILE ", trimmed), file_utilities::unusable_reason(trimmed)});
      break;
    case CoefficientMessage::WrongVersion:
      say({cat(error_head, "THE KINSHIP COEFFICIENT INPUT FILE IS NOT IN IKEF 1.1.1 FORMAT."),
           " PLEASE CHECK YOU ARE USING THE LATEST VERSION OF THE GENERATING APPLICATION,"});
      break;
    case CoefficientMessage::EmptyFile:
      say({cat(error_head, "THE COEFFICIENT FILE ", trimmed), " IS EMPTY, OR CLOSE TO IT."});
      break;
    case CoefficientMessage::ReadFailure:
      say({cat(error_head, "THERE WAS A SYSTEM ERROR WHILE READING THE FILE ", trimmed)});
      break;
    case CoefficientMessage::UnexpectedFirstLabel:
      say({cat(error_head, "THE KINSHIP COEFFICIENT INPUT FILE"), " REACHED AN UNEXPECTED POSITION LABEL IN LINE:",
           trimmed});
      break;
    case CoefficientMessage::UnknownPedigree:
      say({cat(error_head, "THE COEFFICIENT FILE CONTAINS THE UNKNOWN PEDIGREE:"), subject,
           cat(" ", where, " OF THE COEFFICIENT FILE ", cfg.coefficient_file.trim(), ".")});
      break;
    case CoefficientMessage::NumberAboveSize:
      say({cat(error_head, "THE COEFFICIENT FILE CONTAINS TOO MANY INDIVIDUALS IN THE PEDIGREE:"), subject});
      break;
    case CoefficientMessage::NonPositiveNumber:
      say({cat(error_head, "THE COEFFICIENT FILE CONTAINS NON-POSITIVE INDICES IN THE PEDIGREE:"), subject});
      break;
    case CoefficientMessage::NumberWithTwoNames:
      say({cat(error_head, "THE COEFFICIENT FILE CONTAINS INCONSISTENT NAMES IN THE PEDIGREE:"), subject});
      break;
    case CoefficientMessage::UnexpectedLabel:
      say({cat(error_head, "THE KINSHIP COEFFICIENT FILE"), " REACHED AN UNEXPECTED POSITION LABEL IN LINE:", trimmed});
      break;
    case CoefficientMessage::TooManyPairs:
      say({cat(error_head, "THE COEFFICIENT FILE CONTAINS TOO MANY PAIRS OF INDIVIDUALS IN THE PEDIGREE:"), subject});
      break;
    // Here the wording supplies " IN ", so `where` must start without a preposition, unlike for
    // UnknownPedigree.
    case CoefficientMessage::TooFewPersons:
      say({cat(error_head, "THE COEFFICIENT FILE CONTAINS TOO FEW INDIVIDUALS IN THE PEDIGREE:"), subject,
           cat(" IN ", where, " OF THE COEFFICIENT FILE ", cfg.coefficient_file.trim())});
      break;
    case CoefficientMessage::SplitPedigree:
      say({cat(error_head, "THE COEFFICIENT FILE ", cfg.coefficient_file.trim(), " HOLDS THE PEDIGREE ", trimmed),
           cat(" IN TWO BLOCKS, ", where, ": THE LINES OF A PEDIGREE MUST STAND TOGETHER.")});
      break;
    // The one case that prints `number`. By Fortran's rules for this format the head and the
    // number share a line; the format then resumes at (A), which puts the pedigree on the next
    // line.
    case CoefficientMessage::NumberNeverNamed: {
      const std::string head = cat(error_head, "THE COEFFICIENT FILE DOES NOT CONTAIN AN INDIVIDUAL NUMBER ");
      const std::string tail = cat(" WITHIN PEDIGREE: ", trimmed);
      msg::write(msg::Route::Standard, {head, int64_t{number}, tail}, "(/(A),I4)");
      break;
    }
    // `where` is written as a line of its own, so it must bring its own leading blank.
    case CoefficientMessage::RankNamesDiffer:
      say({cat(error_head, "THE COEFFICIENT FILE CONTAINS"), cat(" UNKNOWN INDIVIDUALS WITHIN PEDIGREE ", trimmed),
           " THIS MAY BE DUE TO DIFFERENCES IN TWIN SETS WITHIN THIS PEDIGREE.", where});
      break;
    case CoefficientMessage::TooManyPedigrees:
      say({cat(error_head, "THE COEFFICIENT FILE HAS TOO MANY PEDIGREES.")});
      break;
    case CoefficientMessage::BadValue:
      say({cat(error_head, "IN THE COEFFICIENT FILE ", cfg.coefficient_file.trim()), cat(" ", trimmed)});
      break;
    case CoefficientMessage::MissingSelfLine:
      say({cat(error_head, "THE COEFFICIENT FILE ", cfg.coefficient_file.trim(),
               " LACKS THE LINE OF A PERSON WITH HIMSELF"),
           cat(" IN PEDIGREE ", trimmed, ": ", where, ".")});
      break;
    case CoefficientMessage::TwinsWithoutDiagonal:
      say({cat(error_head, "MISSING CONDITIONAL KINSHIP COEFFICIENTS FOR TWINS"), cat(" IN PEDIGREE ", subject, ".")});
      break;
  }
}

}  // namespace parlix::data_readers
