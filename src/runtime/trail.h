// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

namespace otboy {

// The trail a user reads in the morning: one line on standard error (the desktop
// session's journal keeps it) for each action of the alarm run and each failed
// service call, e.g. "otboy: 03:45 hang-up: 2 connections down". Safe from any
// thread; a line is written whole.
void writeTrail(std::string_view action, std::string_view outcome);

// Where a backend sends each line as well (Windows: a file the user can find, a
// program started from Explorer having no standard error). `line` ends with
// '\n'; called under the trail's lock, so lines arrive whole and in order. One
// sink a process, set at start; null: none.
using TrailSink = void (*)(std::string_view line);
void setTrailSink(TrailSink sink);

}  // namespace otboy
