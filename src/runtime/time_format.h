// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

#include "platform/clock.h"

namespace otboy {

// Formats a time with a pattern; "hh" is the 24-hour hour in two digits, "mm"
// the minute in two digits, "ss" the second; other characters stand as they are.
std::string formatTime(const TimeOfDay& time, std::string_view pattern);

}  // namespace otboy
