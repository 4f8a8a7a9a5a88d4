#include <vector>

#include "host/core/constants.h"
#include "host/core/file_utilities.h"
#include "host/core/fortran_format.h"
#include "input/pedigree/pedigree_reader.h"

namespace parlix::data_readers {

RecordRead read_pedigree_record(PedigreeReading& r) {
  for (;;) {
    r.count_text.blank();
    r.record_name.blank();
    r.copies_text.blank();
    std::vector<fmt::Target> fields{fmt::text_target(r.count_text), fmt::text_target(r.record_name)};
    if (cfg.read_pedigree_copies != 0) fields.push_back(fmt::text_target(r.copies_text));
    const int rc = cfg.list_directed_read(3) != 0 ? r.logical.read_single_line(fields)
                                                  : checked_read(fmt::read(pedigree_unit, cfg.ped_format_1_user.trim(), fields));
    if (rc < 0) return RecordRead::End;
    if (file_utilities::line_fault(rc)) return RecordRead::LineFault;
    if (rc > 0) return RecordRead::Failure;
    r.count_text.remove_blanks();
    r.record_name.remove_blanks();
    r.copies_text.remove_blanks();
    const bool empty = (r.count_text.is_blank() || r.count_text == cfg.missing_quantitative_value) &&
                       blank_or_missing(r.record_name.view()) &&
                       (r.copies_text.is_blank() || r.copies_text == cfg.missing_quantitative_value);
    if (!empty) return RecordRead::Read;
  }
}

}  // namespace parlix::data_readers
