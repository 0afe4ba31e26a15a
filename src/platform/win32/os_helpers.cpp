// SPDX-License-Identifier: MIT
// Path joining, the clock, the ANSI code page and the tone.

// Our declarations first: windows.h defines some of the same names as macros.
#include "platform/win32/win32_services.h"

#include <windows.h>

#include "platform/win32/binding.h"
#include "platform/win32/text.h"
#include "runtime/join_path.h"

namespace otboy::win32 {

namespace {

bool isSeparator(char c) {
  return c == '\\' || c == '/';
}

class BackslashPathJoiner : public PathJoiner {
 public:
  std::string BuildPath(const std::string& folder, const std::string& name) override {
    return joinPath(folder, name, '\\', isSeparator);
  }
};

class BackslashPathJoiners : public PathJoinerFactory {
 public:
  std::unique_ptr<PathJoiner> create() override { return std::make_unique<BackslashPathJoiner>(); }
};

class LocalClock : public Clock {
 public:
  TimeOfDay now() override {
    SYSTEMTIME local{};
    GetLocalTime(&local);
    return TimeOfDay{local.wHour, local.wMinute, local.wSecond};
  }
};

class AnsiCodec : public LocaleCodec {
 public:
  std::string toLocal8Bit(const std::string& text) override {
    return ansiFromWide(wideFromUtf8(text));
  }

  std::string byteToCharacter(uint8_t byte) override {
    // The zero byte is a character of its own, U+0000.
    if (byte == 0) return std::string(1, '\0');
    return utf8FromWide(wideFromAnsi(std::string(1, static_cast<char>(byte))));
  }
};

class BeepTone : public ToneService {
 public:
  int32_t Beep(int32_t frequencyHz, int32_t durationMs) override {
    return beep_(static_cast<DWORD>(frequencyHz), static_cast<DWORD>(durationMs));
  }

 private:
  Bound<BOOL WINAPI(DWORD, DWORD)> beep_{"kernel32.dll", "Beep"};
};

}  // namespace

std::unique_ptr<PathJoinerFactory> makePathJoiners() {
  return std::make_unique<BackslashPathJoiners>();
}

std::unique_ptr<Clock> makeSystemClock() {
  return std::make_unique<LocalClock>();
}

std::unique_ptr<LocaleCodec> makeAnsiCodec() {
  return std::make_unique<AnsiCodec>();
}

std::unique_ptr<ToneService> makeBeepTone() {
  return std::make_unique<BeepTone>();
}

}  // namespace otboy::win32
