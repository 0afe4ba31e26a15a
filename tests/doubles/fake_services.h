// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "doubles/call_log.h"
#include "platform/services.h"

namespace otboy::test {

// Each double records its calls with their exact arguments into one shared log,
// so tests see the order across services. `unbound` makes a function fail as
// one whose library or entry point cannot be found.

class FakeMedia : public MediaCommandService {
 public:
  explicit FakeMedia(CallLog& log) : log_(log) {}
  int32_t mciExecute(const std::string& localeCommand) override;
  // Logged with the time it may wait from the call on, to the nearest 100 ms.
  PlaybackSound waitForSound(const std::string& localeCommand,
                             std::chrono::steady_clock::time_point until) override;
  void prepare(const std::string& localeCommand) override;
  void releasePrepared() override;
  std::vector<std::string> commands;  // the bytes as they arrived
  int32_t result = 0;
  bool unbound = false;
  // What waitForSound tells: taken one per call, then `sound`.
  std::deque<PlaybackSound> sounds;
  PlaybackSound sound{PlaybackSound::State::Sounding, {}};

 private:
  CallLog& log_;
};

class FakeTone : public ToneService {
 public:
  explicit FakeTone(CallLog& log) : log_(log) {}
  int32_t Beep(int32_t frequencyHz, int32_t durationMs) override;
  int32_t result = 1;
  bool unbound = false;
  std::function<void()> whilePlaying;  // runs inside the call, as if the user acted meanwhile

 private:
  CallLog& log_;
};

// One scripted active connection: the raw record bytes the service writes.
struct ScriptedConnection {
  uint32_t handle = 0;
  std::vector<uint8_t> entryName;  // written from offset 8; the rest of the field stays zero
  static ScriptedConnection named(uint32_t handle, const std::string& name);
  static ScriptedConnection raw(uint32_t handle, std::vector<uint8_t> entryNameBytes);
};

class FakeDialUp : public DialUpService {
 public:
  explicit FakeDialUp(CallLog& log) : log_(log) {}
  int32_t RasEnumConnectionsA(RASCONN* connections, int32_t* bufferSize, int32_t* count) override;
  int32_t RasHangUpA(uint32_t hrasconn) override;
  std::string serviceName() const override { return "NetworkManager"; }

  std::vector<ScriptedConnection> connections;
  int32_t enumResult = 0;
  std::optional<int32_t> reportedCount;  // a count other than the records written
  std::deque<int32_t> hangUpResults;     // taken one per call; 0 when empty
  bool enumUnbound = false;
  bool hangUpUnbound = false;
  // What the caller handed in at the last enumeration.
  uint32_t seenDwSize = 0;
  int32_t seenBufferSize = 0;
  int32_t seenCount = -1;

 private:
  CallLog& log_;
};

class FakeExitWindows : public ExitWindowsService {
 public:
  explicit FakeExitWindows(CallLog& log) : log_(log) {}
  int32_t ExitWindowsEx(uint32_t flags, uint32_t reserved) override;
  std::string refusalForUser() const override { return refusal; }
  int32_t result = 1;
  bool unbound = false;
  std::string refusal;  // what the system tells of a refusal; empty: nothing of its own

 private:
  CallLog& log_;
};

class FakeManagement : public ManagementMonikers {
 public:
  explicit FakeManagement(CallLog& log) : log_(log) {}
  std::shared_ptr<ManagementService> bindMoniker(const std::string& moniker) override;

  bool monikerFails = false;
  bool queryFails = false;
  int elements = 1;
  std::set<int> failingShutdowns;         // element indices whose Win32Shutdown fails
  std::optional<int> enumerationFailsAt;  // fetching this element fails

 private:
  CallLog& log_;
};

class FakePathJoiners : public PathJoinerFactory {
 public:
  explicit FakePathJoiners(CallLog& log) : log_(log) {}
  std::unique_ptr<PathJoiner> create() override;
  int created = 0;
  bool createFails = false;

 private:
  CallLog& log_;
};

class FakeClock : public Clock {
 public:
  TimeOfDay now() override { return time; }
  TimeOfDay time{3, 45, 0};
};

// Encodes as Windows-1251 would for Cyrillic, so tests see that exactly one
// conversion happens before each system call. ASCII stays as it is.
class FakeCodec : public LocaleCodec {
 public:
  std::string toLocal8Bit(const std::string& text) override;
  std::string byteToCharacter(uint8_t byte) override;
};

// Records every hold and release, and what is held now.
class FakeKeepAwake : public KeepAwake {
 public:
  bool hold(const std::string& why) override {
    calls.push_back("hold " + why);
    ++holds;
    if (fails) return false;
    held = why;
    return true;
  }
  void release() override {
    calls.push_back("release");
    held.clear();
  }
  std::vector<std::string> calls;
  std::string held;  // empty: nothing held
  int holds = 0;
  bool fails = false;  // every hold refused
};

// All doubles together, handed to the logic as its services.
struct FakeServices {
  CallLog log;
  FakeMedia media{log};
  FakeTone tone{log};
  FakeDialUp dialUp{log};
  FakeExitWindows exitWindows{log};
  FakeManagement management{log};
  FakePathJoiners pathJoiners{log};
  FakeClock clock;
  FakeCodec codec;
  FakeKeepAwake keepAwake;
  Services services{media,       tone,  dialUp, exitWindows, management,
                    pathJoiners, clock, codec,  keepAwake};
};

// What FakeCodec makes of a UTF-8 text.
std::string cp1251(const std::string& utf8);

}  // namespace otboy::test
