// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <string>

namespace otboy::test {

// The program's texts are UTF-8, while std::filesystem reads a plain string in
// the system's narrow encoding (the ANSI code page on Windows). Paths cross
// over through UTF-8 explicitly, and come back with "/" between their parts on
// every system, so that expected paths can be written one way.
inline std::filesystem::path pathFromUtf8(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string utf8FromPath(const std::filesystem::path& path) {
  const std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace otboy::test
