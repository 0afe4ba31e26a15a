// SPDX-License-Identifier: MIT
#include "platform/win32/text.h"

#include <windows.h>

namespace otboy::win32 {

namespace {

// Converts between UTF-16 and a byte code page by calling the Win32 function twice: first without
// a buffer, to learn the length, then into a string of exactly that size. The source's own size is
// passed, so no terminating zero is counted or written. Empty text returns early, because the
// Win32 calls reject a source length of 0. The four public functions at the end just choose the
// code page, CP_UTF8 or CP_ACP.
std::wstring toWide(UINT codePage, const std::string& text) {
  if (text.empty()) return {};
  const int length =
      MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

std::string fromWide(UINT codePage, const std::wstring& text, bool* exact = nullptr) {
  // Set before the early return, so that empty text counts as exact.
  if (exact != nullptr) *exact = true;
  if (text.empty()) return {};
  // UTF-8 writes every character and takes neither the flag nor the question.
  const bool utf8 = codePage == CP_UTF8 || (codePage == CP_ACP && GetACP() == CP_UTF8);
  const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL usedDefault = FALSE;
  BOOL* asked = utf8 ? nullptr : &usedDefault;
  const int length = WideCharToMultiByte(codePage, flags, text.data(),
                                         static_cast<int>(text.size()), nullptr, 0, nullptr, asked);
  std::string bytes(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(codePage, flags, text.data(), static_cast<int>(text.size()), bytes.data(),
                      length, nullptr, asked);
  // For UTF-8 the system was given no pointer, so usedDefault is still FALSE and the answer is
  // true.
  if (exact != nullptr) *exact = usedDefault == FALSE;
  return bytes;
}

}  // namespace

std::wstring wideFromUtf8(const std::string& text) {
  return toWide(CP_UTF8, text);
}
std::string utf8FromWide(const std::wstring& text) {
  return fromWide(CP_UTF8, text);
}
std::string ansiFromWide(const std::wstring& text, bool* exact) {
  return fromWide(CP_ACP, text, exact);
}
std::wstring wideFromAnsi(const std::string& text) {
  return toWide(CP_ACP, text);
}

std::string systemMessage(unsigned long code) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (length == 0 || text == nullptr) return {};
  std::wstring message(text, length);
  LocalFree(text);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                              message.back() == L' ' || message.back() == L'.')) {
    message.pop_back();
  }
  return utf8FromWide(message);
}

}  // namespace otboy::win32
