// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace otboy::win32 {

// The logic speaks UTF-8; Win32's wide functions take UTF-16.
std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view wide);

// Twips are 1/1440 inch, so a pixel is 1440 / DPI twips (15 at 96 DPI).
inline double twipsPerPixelAt(unsigned dpi) {
  return 1440.0 / (dpi > 0 ? dpi : 96);
}
int toPixels(float twips, double twipsPerPixel);
float toTwips(int pixels, double twipsPerPixel);

// Wildcard patterns separated by ";" ("*.AVI;*.MP3"), "*" and "?" as a user
// types them, matched against a whole name without regard to letter case. An
// empty pattern matches every name.
class NamePattern {
 public:
  explicit NamePattern(std::wstring_view patterns);
  bool matches(std::wstring_view name) const;

 private:
  std::wstring folded_;  // the upper-cased patterns, ";" between
};

// Upper case as the file system compares names.
std::wstring foldCase(std::wstring_view text);

}  // namespace otboy::win32
