/*
 * Formats the welcome lines for either unit with Fortran-style descriptors, and returns before the
 * clock is read when the terminal is the target.
 */
#include "input/banner.h"

#include <ctime>
#include <string>

#include "host/core/constants.h"
#include "host/core/fortran_format.h"

namespace parlix::data_readers {

void logo(int32_t to_screen) {
  using namespace std::string_view_literals;
  const std::string welcome = "                       WELCOME TO PARLIX, VERSION " + std::string(banner_version);
  const int unit = to_screen != 0 ? screen_unit : output_unit;
  fmt::write(unit, "(/(A))", {std::string_view(welcome), " "sv, " "sv});
  if (to_screen != 0) return;
  // The local time as hh:mm and date as mm/dd/yyyy.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  fmt::write(output_unit, "(//,A,I2.2,':',I2.2)",
             {" TIME OF DAY   : "sv, int64_t{local.tm_hour}, int64_t{local.tm_min}});
  // tm_mon counts from 0 and tm_year from 1900, so 0 and 125 print as 01 and 2025; the remainder
  // keeps the year within four digits.
  fmt::write(output_unit, "(A,I2.2,'/',I2.2,'/',I4.4)",
             {" MONTH/DAY/YEAR: "sv, int64_t{local.tm_mon + 1}, int64_t{local.tm_mday},
              int64_t{(local.tm_year + 1900) % 10000}});
}

}  // namespace parlix::data_readers
