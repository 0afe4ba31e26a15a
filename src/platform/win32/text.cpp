// SPDX-License-Identifier: MIT
#include "platform/win32/text.h"

#include <windows.h>

namespace otboy::win32 {

namespace {

std::wstring toWide(UINT codePage, const std::string& text) {
  if (text.empty()) return {};
  const int length =
      MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

std::string fromWide(UINT codePage, const std::wstring& text) {
  if (text.empty()) return {};
  const int length = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), bytes.data(), length,
                      nullptr, nullptr);
  return bytes;
}

}  // namespace

std::wstring wideFromUtf8(const std::string& text) {
  return toWide(CP_UTF8, text);
}
std::string utf8FromWide(const std::wstring& text) {
  return fromWide(CP_UTF8, text);
}
std::string ansiFromWide(const std::wstring& text) {
  return fromWide(CP_ACP, text);
}
std::wstring wideFromAnsi(const std::string& text) {
  return toWide(CP_ACP, text);
}

}  // namespace otboy::win32
