#include "input/pedigree/pedigree_messages.h"

#include "host/core/fortran_format.h"
#include "host/core/messages.h"

namespace parlix::data_readers {

std::string number_in(int64_t value, int width) { return fmt::format("(I" + std::to_string(width) + ")", {value}); }

void write_data_error(const std::vector<std::string>& lines, int32_t& error) {
  const std::vector<fmt::Item> items(lines.begin(), lines.end());
  msg::write(msg::Route::Standard, items);
  error = 1;
}

}  // namespace parlix::data_readers
