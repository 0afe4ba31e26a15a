// SPDX-License-Identifier: MIT
#pragma once

namespace otboy {

// Gives the time of day, without a date, through an interface that implementations fill in.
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

}  // namespace otboy
