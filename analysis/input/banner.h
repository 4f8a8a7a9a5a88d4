// The start-up banner: to the terminal when the run starts, and at the head of the output file
// with the time of day and the date once that file is open.
#pragma once

#include <cstdint>
#include <string_view>

namespace parlix::data_readers {

// The version the banner announces (also printed by `parlix --version`).
inline constexpr std::string_view banner_version = "12.8";

// Non-zero `to_screen` writes the banner to the terminal (unit 6); 0 writes it to the output
// file (unit 50) followed by the time-of-day and date lines.
void logo(int32_t to_screen);

}  // namespace parlix::data_readers
