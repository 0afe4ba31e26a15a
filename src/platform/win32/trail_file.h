// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace otboy::win32 {

// The trail where a Windows user finds it: each line also appended to
// %LOCALAPPDATA%\otboy\otboy.log, the date in front of it (a night gives a few
// hundred bytes), and given to OutputDebugStringW. At installation the file is
// trimmed (trimTrailFile). Once a process; later calls do nothing.
void installTrailFile();

// Drops the lines older than a month (31 days before today are kept) and keeps
// at most the last 1,000 lines and 1 MB, so that the file never grows without
// end; a new file replaces the old one whole.
void trimTrailFile(const std::wstring& path);

// The file's path: %LOCALAPPDATA%\otboy\otboy.log.
std::wstring trailFilePath();

// The file's text without the lines dated before `firstKept` ("YYYY-MM-DD", which
// sorts as it reads); lines without a date are kept.
std::string keepLinesSince(const std::string& text, const std::string& firstKept);

// The last whole lines of the text, at most `lines` of them and `bytes` in all.
std::string keepLastLines(const std::string& text, size_t lines, size_t bytes);

}  // namespace otboy::win32
