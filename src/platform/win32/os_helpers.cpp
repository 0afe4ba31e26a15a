// SPDX-License-Identifier: MIT
// Path joining, the clock, the ANSI code page and the tone.

// Our declarations first: windows.h defines some of the same names as macros.
#include "platform/win32/win32_services.h"

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "platform/win32/binding.h"
#include "platform/win32/text.h"
#include "runtime/join_path.h"
#include "runtime/trail.h"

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
  // Only media commands are converted: one naming a file whose name the code page
  // cannot write is refused by the media service (its "?" names no file). Said
  // once, not at every pass of the alarm and every check before it.
  std::string toLocal8Bit(const std::string& text) override {
    bool exact = true;
    std::string ansi = ansiFromWide(wideFromUtf8(text), &exact);
    if (!exact && text != lastInexact_) {
      writeTrail("code page", trailQuoted(text) +
                                  " holds characters outside the ANSI code page: the name "
                                  "cannot be given to the media service");
    }
    if (!exact) lastInexact_ = text;
    return ansi;
  }

  std::string byteToCharacter(uint8_t byte) override {
    // The zero byte is a character of its own, U+0000.
    if (byte == 0) return std::string(1, '\0');
    return utf8FromWide(wideFromAnsi(std::string(1, static_cast<char>(byte))));
  }

 private:
  std::string lastInexact_;
};

// How long after its length a Beep may take before the alarm goes on without it.
constexpr auto kBeepOverrun = std::chrono::seconds(2);

class BeepTone : public ToneService {
 public:
  BeepTone(ServiceWait wait, BeepCall standIn) : wait_(std::move(wait)), standIn_(standIn) {}

  int32_t Beep(int32_t frequencyHz, int32_t durationMs) override {
    const auto frequency = static_cast<uint32_t>(frequencyHz);
    const auto duration = static_cast<uint32_t>(durationMs);
    // Bound here: a Beep that cannot be bound fails on the caller's thread.
    std::function<int32_t(uint32_t, uint32_t)> beep = standIn_;
    if (standIn_ == nullptr) {
      auto* system = beep_.get();
      beep = [system](uint32_t f, uint32_t d) { return static_cast<int32_t>(system(f, d)); };
    }
    if (!wait_) return beep(frequency, duration);
    struct Run {
      std::atomic<bool> finished{false};
      int32_t result = 0;
    };
    const auto run = std::make_shared<Run>();
    const auto called = std::chrono::steady_clock::now();
    std::thread([run, beep, frequency, duration] {
      run->result = beep(frequency, duration);
      run->finished.store(true, std::memory_order_release);
    }).detach();
    wait_([&run] { return run->finished.load(std::memory_order_acquire); },
          called + std::chrono::milliseconds(duration) + kBeepOverrun);
    return run->finished.load(std::memory_order_acquire) ? run->result : 0;
  }

 private:
  ServiceWait wait_;
  BeepCall standIn_;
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

std::unique_ptr<ToneService> makeBeepTone(ServiceWait wait, BeepCall beep) {
  return std::make_unique<BeepTone>(std::move(wait), beep);
}

}  // namespace otboy::win32
