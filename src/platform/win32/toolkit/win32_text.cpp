// SPDX-License-Identifier: MIT
#include "platform/win32/toolkit/win32_text.h"

#include <windows.h>

#include <cmath>
#include <vector>

namespace otboy::win32 {

namespace {

// "*" any run, "?" one character; both sides folded already.
bool wildcardMatch(std::wstring_view pattern, std::wstring_view name) {
  size_t p = 0, n = 0;
  // starAt is the last "*" passed and resumeAt the name position its run ends at, so a failed try
  // can go back. "*.MP3" on "A.B.MP3": the first dot matches, "B" fails against "M", the run
  // grows, and the second dot leads to a match.
  size_t starAt = std::wstring_view::npos, resumeAt = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == L'?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == L'*') {
      starAt = p++;
      resumeAt = n;
    } else if (starAt != std::wstring_view::npos) {
      // The latest "*" takes one more character and the rest of the pattern is tried again;
      // earlier stars need no second try.
      p = starAt + 1;
      n = ++resumeAt;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == L'*') ++p;
  // The name is used up, so whatever is left after the stars still wants a character: "A?" does
  // not match "A".
  return p == pattern.size();
}

std::wstring_view trimmed(std::wstring_view text) {
  while (!text.empty() && text.front() == L' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == L' ') text.remove_suffix(1);
  return text;
}

}  // namespace

std::wstring widen(std::string_view utf8) {
  // The conversion call fails on a length of zero, so empty text is answered here.
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  // The first call only counts, the second fills. With the length passed explicitly, no terminator
  // is counted or written.
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
  return wide;
}

std::string narrow(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

int toPixels(float twips, double twipsPerPixel) {
  // Rounds to the nearest pixel: 100 twips at 15 per pixel are 6.67, so 7.
  return static_cast<int>(std::lround(static_cast<double>(twips) / twipsPerPixel));
}

float toTwips(int pixels, double twipsPerPixel) {
  return static_cast<float>(pixels * twipsPerPixel);
}

std::wstring foldCase(std::wstring_view text) {
  std::wstring folded(text);
  if (!folded.empty()) {
    CharUpperBuffW(folded.data(), static_cast<DWORD>(folded.size()));
  }
  return folded;
}

NamePattern::NamePattern(std::wstring_view patterns) : folded_(foldCase(patterns)) {}

bool NamePattern::matches(std::wstring_view name) const {
  const std::wstring folded = foldCase(name);
  std::wstring_view rest = folded_;
  bool anyPattern = false;
  while (true) {
    const size_t end = rest.find(L';');
    const std::wstring_view part = trimmed(rest.substr(0, end));
    if (!part.empty()) {
      // Blank parts do not count, so the trailing ";" of "*.MP3;" does not let every name through.
      anyPattern = true;
      // "*.*" is every name, also one without a dot, as users know it.
      if (part == L"*.*" || wildcardMatch(part, folded)) return true;
    }
    if (end == std::wstring_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  // Reached without a match: true only if there was nothing but blanks and ";" to match against.
  return !anyPattern;
}

}  // namespace otboy::win32
