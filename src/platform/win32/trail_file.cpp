// SPDX-License-Identifier: MIT
#include "platform/win32/trail_file.h"

#include <windows.h>

#include <cstdio>
#include <mutex>
#include <string_view>

#include "platform/win32/text.h"
#include "runtime/trail.h"

namespace otboy::win32 {

namespace {

constexpr int kKeptDays = 31;
// A month of nights many times over, and still quick to read at start.
constexpr size_t kKeptLines = 1000;
constexpr size_t kKeptBytes = 1024 * 1024;
// Both the shape test and the comparison in keepLinesSince use this length, so it must match what
// dateOf prints.
constexpr size_t kDateLength = 10;  // YYYY-MM-DD

std::string dateOf(const SYSTEMTIME& day) {
  char text[16] = {};
  std::snprintf(text, sizeof text, "%04u-%02u-%02u", day.wYear, day.wMonth, day.wDay);
  return text;
}

std::string today() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return dateOf(now);
}

// Goes back in UTC ticks of 100 ns, where a day always has the same length: 31 days are
// 26,784,000,000,000 ticks. Only the result is turned into local time, because today() stamps the
// lines with local dates and the two are compared.
std::string dateDaysAgo(int days) {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER ticks{};
  ticks.LowPart = now.dwLowDateTime;
  ticks.HighPart = now.dwHighDateTime;
  ticks.QuadPart -= static_cast<ULONGLONG>(days) * 24 * 3600 * 10'000'000ULL;
  FILETIME then{ticks.LowPart, ticks.HighPart};
  SYSTEMTIME utc{}, local{};
  FileTimeToSystemTime(&then, &utc);
  SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local);
  return dateOf(local);
}

// Checks only the shape of the first ten characters: 2000-99-99 passes, and text may follow.
bool isDate(std::string_view text) {
  if (text.size() < kDateLength) return false;
  for (size_t i = 0; i < kDateLength; ++i) {
    const bool dash = i == 4 || i == 7;
    if (dash ? text[i] != '-' : (text[i] < '0' || text[i] > '9')) return false;
  }
  return true;
}

std::wstring folderOf(const std::wstring& path) {
  return path.substr(0, path.find_last_of(L'\\'));
}

std::string readWhole(const std::wstring& path) {
  std::string text;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // A file that can't be opened reads as empty, which dropOldLines takes as nothing to do.
  if (file == INVALID_HANDLE_VALUE) return text;
  char buffer[16384];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
  CloseHandle(file);
  return text;
}

bool writeWhole(const std::wstring& path, const std::string& text) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  // A short write counts as a failure too, so the caller doesn't put a cut-off file in place of
  // the old one.
  const bool whole =
      WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
      written == text.size();
  CloseHandle(file);
  return whole;
}

void append(const std::wstring& path, const std::string& text) {
  // With append access alone, each write lands at the file's current end, with no seek. The file
  // is created if missing, but its folder is not.
  HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
}

}  // namespace

void trimTrailFile(const std::wstring& path) {
  const std::string text = readWhole(path);
  if (text.empty()) return;
  const std::string kept =
      keepLastLines(keepLinesSince(text, dateDaysAgo(kKeptDays)), kKeptLines, kKeptBytes);
  if (kept.size() == text.size()) return;
  // A whole new file in place of the old, never half of one.
  const std::wstring fresh = path + L".new";
  if (writeWhole(fresh, kept)) {
    MoveFileExW(fresh.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
  } else {
    DeleteFileW(fresh.c_str());
  }
}

namespace {

void toFileAndDebugger(std::string_view line) {
  static const std::wstring path = trailFilePath();
  std::string text(line);
  // The line feed comes off because each output below adds its own line ending.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  OutputDebugStringW(wideFromUtf8(text + "\n").c_str());
  // Notepad of older Windows wants a carriage return before each line feed.
  if (!path.empty()) append(path, today() + " " + text + "\r\n");
}

}  // namespace

std::wstring trailFilePath() {
  wchar_t folder[MAX_PATH] = {};
  const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", folder, MAX_PATH);
  // Zero means unset or empty; MAX_PATH or more means the value did not fit. The empty path then
  // turns the file off, while the debugger still gets the lines.
  if (length == 0 || length >= MAX_PATH) return {};
  return std::wstring(folder, length) + L"\\otboy\\otboy.log";
}

std::string keepLinesSince(const std::string& text, const std::string& firstKept) {
  std::string kept;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    // The line keeps its line feed, and a last line without one runs to the end of the text.
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string_view line(text.data() + at, end - at);
    // Plain text comparison is enough: with 2000-02-10 as firstKept, a line of 2000-02-09 goes and
    // one of 2000-02-10 stays.
    if (!isDate(line) || line.substr(0, kDateLength) >= firstKept) kept.append(line);
    at = end;
  }
  return kept;
}

std::string keepLastLines(const std::string& text, size_t lines, size_t bytes) {
  // Back from the end, a line at a time; a last line without its end counts too.
  size_t start = text.size();
  size_t counted = 0;
  while (start > 0 && counted < lines) {
    const size_t previous = start >= 2 ? text.rfind('\n', start - 2) : std::string::npos;
    const size_t lineStart = previous == std::string::npos ? 0 : previous + 1;
    if (text.size() - lineStart > bytes) break;
    start = lineStart;
    ++counted;
  }
  return text.substr(start);
}

void installTrailFile() {
  static std::once_flag once;
  std::call_once(once, [] {
    const std::wstring path = trailFilePath();
    if (!path.empty()) {
      CreateDirectoryW(folderOf(path).c_str(), nullptr);
      trimTrailFile(path);
    }
    setTrailSink(&toFileAndDebugger);
  });
}

}  // namespace otboy::win32
