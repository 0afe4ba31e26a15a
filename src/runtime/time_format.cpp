// SPDX-License-Identifier: MIT
#include "runtime/time_format.h"

#include <cstdio>

namespace otboy {

namespace {
// Expands a time pattern in one pass from left to right, replacing two-letter fields with
// zero-padded numbers, so 7:05 under "hh:mm" becomes "07:05".
std::string twoDigits(int value) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02d", value);
  return buffer;
}
}  // namespace

std::string formatTime(const TimeOfDay& time, std::string_view pattern) {
  std::string out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const std::string_view rest = pattern.substr(i);
    if (rest.starts_with("hh")) {
      out += twoDigits(time.hour);
      // Steps over the field's second letter; the loop's own increment passes the first.
      ++i;
    } else if (rest.starts_with("mm")) {
      out += twoDigits(time.minute);
      ++i;
    } else if (rest.starts_with("ss")) {
      out += twoDigits(time.second);
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

}  // namespace otboy
