// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace otboy::win32 {

// The trail where a Windows user finds it: each line also appended to
// %LOCALAPPDATA%\otboy\otboy.log, the date in front of it (a night gives a few
// hundred bytes), and given to OutputDebugStringW. At installation lines older
// than a month are dropped from the file. Once a process; later calls do nothing.
void installTrailFile();

// The file's path: %LOCALAPPDATA%\otboy\otboy.log.
std::wstring trailFilePath();

// The file's text without the lines dated before `firstKept` ("YYYY-MM-DD", which
// sorts as it reads); lines without a date are kept.
std::string keepLinesSince(const std::string& text, const std::string& firstKept);

}  // namespace otboy::win32
