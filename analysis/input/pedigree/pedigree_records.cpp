#include <vector>

#include "host/core/constants.h"
#include "host/core/file_utilities.h"
#include "host/core/fortran_format.h"
#include "host/core/units.h"
#include "input/pedigree/pedigree_reader.h"

namespace parlix::data_readers {

RecordRead read_pedigree_record(PedigreeReading& r) {
  for (;;) {
    r.count_text.blank();
    r.record_name.blank();
    r.copies_text.blank();
    const bool list = cfg.list_directed_read(3) != 0;
    std::vector<fmt::Target> fields{fmt::text_target(r.count_text), fmt::text_target(r.record_name)};
    if (cfg.read_pedigree_copies != 0) {
      fields.push_back(fmt::text_target(r.copies_text));
    } else if (list) {
      // The copies may stand in the line though they are not read (a null target takes nothing):
      // a record holds at most the count, the name and the copies.
      fields.push_back(fmt::text_target(nullptr, 0));
    }
    const int rc =
        list ? r.logical.read_single_line(fields) : read_column_line(r.line, cfg.ped_format_1_user.trim(), fields);
    if (rc < 0) return RecordRead::End;
    if (file_utilities::line_fault(rc)) return RecordRead::LineFault;
    if (rc > 0) return RecordRead::Failure;
    r.record_line = io::records_read(pedigree_unit);
    r.record_holds_more = list && r.logical.values().too_many;
    // The count and the copies have their blanks removed before use: only the length of the texts counts.
    r.record_fault = list ? list_field_fault(fields, r.logical.values().too_long, r.logical.values().long_value,
                                             fields.size())
                          : column_field_fault(r.line.record, fields, r.line.where, fields.size());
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
