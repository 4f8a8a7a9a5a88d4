// parlix CONTROL_FILE: one run of one analysis option.
#include <cstring>
#include <new>
#include <string>

#include "host/core/constants.h"
#include "host/core/messages.h"
#include "host/core/units.h"
#include "driver/run.h"
#include "input/banner.h"

int main(int argc, char** argv) {
  using namespace parlix;
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    io::write_record(screen_unit, "parlix " + std::string(data_readers::banner_version));
    return 0;
  }
  if (argc != 2) {
    io::write_record(0, " USAGE: parlix CONTROL_FILE");
    // Status 2 marks a wrong argument count; run() itself returns only 0 or 1.
    return 2;
  }
  try {
    return driver::run(argv[1]);
  } catch (const std::bad_alloc&) {
    msg::write(msg::Route::Standard, {" *** ERROR *** OUT OF MEMORY.", msg::terminated});
    // Closing comes after the message, which may still go to the open output file, and before the
    // removal, so that no created file is deleted while open.
    io::close_all();
    driver::remove_created_files();
    return 1;
  }
}
