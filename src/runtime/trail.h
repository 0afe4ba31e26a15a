// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace otboy {

// The trail a user reads in the morning: one line on standard error (the desktop
// session's journal keeps it) for each action of the alarm run and each failed
// service call, e.g. "otboy: 03:45 hang-up: 2 connections down". Safe from any
// thread; a line is written whole. Whatever the texts hold, one call is one line:
// control characters and bytes that are not UTF-8 are written escaped (trailEscaped).
void writeTrail(std::string_view action, std::string_view outcome);

// A text from outside (a file's path, a connection's name, a service's error) as
// the trail shows it: tab, newline and carriage return as \t, \n and \r, every
// other control character (C0, DEL, C1, the line and paragraph separators) and
// every byte that is not part of a UTF-8 character as \xNN, one for each byte.
std::string trailEscaped(std::string_view text);

// A path or name in double quotes, escaped as above and with \ and " inside it as
// \\ and \", so that where it ends can always be told.
std::string trailQuoted(std::string_view text);

// Where a backend sends each line as well (Windows: a file the user can find, a
// program started from Explorer having no standard error). `line` ends with
// '\n'; called under the trail's lock, so lines arrive whole and in order. One
// sink a process, set at start; null: none.
using TrailSink = void (*)(std::string_view line);
void setTrailSink(TrailSink sink);

}  // namespace otboy
