#pragma once

#include <string>
#include <string_view>

namespace otboy {

struct TimeOfDay {
  int hour = 0;    // 0..23
  int minute = 0;  // 0..59
  int second = 0;  // 0..59
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimeOfDay now() = 0;
};

// Formats a time with a pattern; "hh" is the 24-hour hour in two digits, "mm"
// the minute in two digits, "ss" the second; other characters stand as they are.
std::string formatTime(const TimeOfDay& time, std::string_view pattern);

}  // namespace otboy
