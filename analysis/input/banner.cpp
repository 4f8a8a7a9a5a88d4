#include "input/banner.h"

#include <cstdio>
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
  // The local date and time as the texts yyyymmdd and hhmmss.sss.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char date[48];
  char time[48];
  std::snprintf(date, sizeof date, "%04d%02d%02d", (local.tm_year + 1900) % 10000, local.tm_mon + 1, local.tm_mday);
  std::snprintf(time, sizeof time, "%02d%02d%02d.000", local.tm_hour, local.tm_min, local.tm_sec);
  const std::string_view d(date), t(time);
  fmt::write(output_unit, "(//,4A)", {" TIME OF DAY   : "sv, t.substr(0, 2), ":"sv, t.substr(2, 2)});
  fmt::write(output_unit, "(6A)",
             {" MONTH/DAY/YEAR: "sv, d.substr(4, 2), "/"sv, d.substr(6, 2), "/"sv, d.substr(0, 4)});
}

}  // namespace parlix::data_readers
