// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace otboy::win32 {

// The program's texts are UTF-8; Win32 takes UTF-16 or the ANSI code page.
std::wstring wideFromUtf8(const std::string& text);
std::string utf8FromWide(const std::wstring& text);
// The ANSI code page (CP_ACP): characters it lacks become its default character
// ("?", which no file name holds), never a look-alike ("é" is not "e": a name
// converted best-fit would name another file); `exact` tells whether none did.
std::string ansiFromWide(const std::wstring& text, bool* exact = nullptr);
std::wstring wideFromAnsi(const std::string& text);

// The system's own words for an error number or an HRESULT, without the line end;
// empty when it has none.
std::string systemMessage(unsigned long code);

}  // namespace otboy::win32
