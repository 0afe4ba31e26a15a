// SPDX-License-Identifier: MIT
#include "doubles/fake_services.h"

#include <cstring>
#include <stdexcept>

#include "runtime/join_path.h"
#include "runtime/run_time_error.h"

namespace otboy::test {

// Implements the service doubles: system calls are noted as text lines in a shared log, and the
// answers come from fields the test has set. A function marked unbound throws before it logs, so
// the log holds the calls that got through. The management doubles form a chain from moniker to
// service to collection to object, and there a scripted failure is logged first and thrown
// afterwards. The service and the collection read their settings from the FakeManagement that
// started the chain, so it must outlive them.
int32_t FakeMedia::mciExecute(const std::string& localeCommand) {
  if (unbound) throw RunTimeError::cannotBeBound("winmm.dll", "mciExecute");
  commands.push_back(localeCommand);
  log_.add("mciExecute " + localeCommand);
  return result;
}

PlaybackSound FakeMedia::waitForSound(const std::string& localeCommand,
                                      std::chrono::steady_clock::time_point until) {
  if (unbound) throw RunTimeError::cannotBeBound("winmm.dll", "mciExecute");
  const auto left =
      std::chrono::round<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
  // Adding 50 before the integer division rounds to the nearest hundred: 2960 ms is logged as
  // 3000, so the few milliseconds the test itself takes do not change the text.
  log_.add("waitForSound " + localeCommand + " " + std::to_string((left.count() + 50) / 100 * 100));
  if (sounds.empty()) return sound;
  PlaybackSound told = sounds.front();
  sounds.pop_front();
  return told;
}

void FakeMedia::prepare(const std::string& localeCommand) {
  log_.add("prepare " + localeCommand);
}

void FakeMedia::releasePrepared() {
  log_.add("releasePrepared");
}

int32_t FakeTone::Beep(int32_t frequencyHz, int32_t durationMs) {
  if (unbound) throw RunTimeError::cannotBeBound("kernel32", "Beep");
  log_.add("Beep " + std::to_string(frequencyHz) + " " + std::to_string(durationMs));
  // The call is already logged here, so whatever the callback causes appears after the Beep in the
  // log.
  if (whilePlaying) whilePlaying();
  return result;
}

ScriptedConnection ScriptedConnection::named(uint32_t handle, const std::string& name) {
  return {handle, std::vector<uint8_t>(name.begin(), name.end())};
}

ScriptedConnection ScriptedConnection::raw(uint32_t handle, std::vector<uint8_t> bytes) {
  return {handle, std::move(bytes)};
}

int32_t FakeDialUp::RasEnumConnectionsA(RASCONN* list, int32_t* bufferSize, int32_t* count) {
  if (enumUnbound) throw RunTimeError::cannotBeBound("rasapi32.dll", "RasEnumConnectionsA");
  // Noted before a scripted failure can return, so a test can read the arguments either way. The
  // first record's dwSize has to be read now, as the loop below writes over it.
  seenDwSize = list->dwSize;
  seenBufferSize = *bufferSize;
  seenCount = *count;
  log_.add("RasEnumConnectionsA " + std::to_string(*bufferSize));
  // A failure leaves the list and the count as the caller set them.
  if (enumResult != 0) return enumResult;
  // 105472 bytes give room for 256 records; further scripted connections are dropped.
  const size_t capacity = static_cast<size_t>(*bufferSize) / sizeof(RASCONN);
  size_t written = 0;
  for (const ScriptedConnection& c : connections) {
    if (written == capacity) break;
    RASCONN& record = list[written++];
    record.dwSize = sizeof(RASCONN);
    record.hrasconn = c.handle;
    if (c.entryName.size() > sizeof record.szEntryName)
      throw std::logic_error("entry name longer than its field");
    // No terminator is added: the rest of the field keeps what the caller's buffer held.
    std::memcpy(record.szEntryName, c.entryName.data(), c.entryName.size());
  }
  *count = reportedCount.value_or(static_cast<int32_t>(written));
  return 0;
}

int32_t FakeDialUp::RasHangUpA(uint32_t hrasconn) {
  if (hangUpUnbound) throw RunTimeError::cannotBeBound("rasapi32.dll", "RasHangUpA");
  log_.add("RasHangUpA " + std::to_string(hrasconn));
  if (hangUpResults.empty()) return 0;
  const int32_t result = hangUpResults.front();
  hangUpResults.pop_front();
  return result;
}

int32_t FakeExitWindows::ExitWindowsEx(uint32_t flags, uint32_t reserved) {
  if (unbound) throw RunTimeError::cannotBeBound("user32", "ExitWindowsEx");
  log_.add("ExitWindowsEx " + std::to_string(flags) + " " + std::to_string(reserved));
  return result;
}

namespace {

class FakeOperatingSystem : public ManagementObject {
 public:
  FakeOperatingSystem(CallLog& log, int index, bool fails)
      : log_(log), index_(index), fails_(fails) {}
  void Win32Shutdown(int16_t flags) override {
    log_.add("Win32Shutdown " + std::to_string(index_) + " " + std::to_string(flags));
    if (fails_) throw RunTimeError::objectMethodFailed("Win32Shutdown");
  }

 private:
  CallLog& log_;
  int index_;
  bool fails_;
};

class FakeCollection : public ManagementCollection {
 public:
  FakeCollection(CallLog& log, const FakeManagement& setup) : log_(log), setup_(setup) {}
  std::shared_ptr<ManagementObject> next() override {
    // Tested before the end of the list, so with one element and a failure set at 1 the first
    // fetch succeeds and the second throws instead of returning null. The position does not move,
    // so another fetch fails again.
    if (setup_.enumerationFailsAt == position_) {
      log_.add("enumeration fails");
      throw RunTimeError::objectMethodFailed("Next");
    }
    if (position_ >= setup_.elements) return nullptr;
    const int index = position_++;
    return std::make_shared<FakeOperatingSystem>(log_, index,
                                                 setup_.failingShutdowns.count(index) > 0);
  }

 private:
  CallLog& log_;
  const FakeManagement& setup_;
  int position_ = 0;
};

class FakeManagementService : public ManagementService {
 public:
  FakeManagementService(CallLog& log, const FakeManagement& setup) : log_(log), setup_(setup) {}
  std::shared_ptr<ManagementCollection> ExecQuery(const std::string& query) override {
    log_.add("ExecQuery " + query);
    if (setup_.queryFails) throw RunTimeError::objectMethodFailed("ExecQuery");
    return std::make_shared<FakeCollection>(log_, setup_);
  }

 private:
  CallLog& log_;
  const FakeManagement& setup_;
};

class FakeJoiner : public PathJoiner {
 public:
  explicit FakeJoiner(CallLog& log) : log_(log) {}
  std::string BuildPath(const std::string& folder, const std::string& name) override {
    log_.add("BuildPath " + folder + " | " + name);
    // The real joiner's rule, with "/".
    return joinPath(folder, name, '/', [](char c) { return c == '/'; });
  }

 private:
  CallLog& log_;
};

}  // namespace

std::shared_ptr<ManagementService> FakeManagement::bindMoniker(const std::string& moniker) {
  log_.add("bindMoniker " + moniker);
  if (monikerFails) throw RunTimeError::cannotCreateObject(moniker);
  return std::make_shared<FakeManagementService>(log_, *this);
}

std::unique_ptr<PathJoiner> FakePathJoiners::create() {
  if (createFails) throw RunTimeError::cannotCreateObject("Scripting.FileSystemObject");
  ++created;
  return std::make_unique<FakeJoiner>(log_);
}

std::string cp1251(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++i;
      continue;
    }
    if (i + 1 >= utf8.size()) throw std::logic_error("broken UTF-8");
    const auto trail = static_cast<unsigned char>(utf8[i + 1]);
    // Joins the low 5 bits of the lead byte with the low 6 of the trail byte: D0 91 gives 0x411,
    // which becomes C1. This fits two-byte characters, so the text should hold none that are
    // longer.
    const unsigned code = ((lead & 0x1Fu) << 6) | (trail & 0x3Fu);
    // The letters from U+0410 to U+044F lie in one run that maps onto C0 to FF; U+0401 and U+0451
    // lie outside it and need their own cases.
    if (code >= 0x410 && code <= 0x44F)
      out += static_cast<char>(0xC0 + (code - 0x410));
    else if (code == 0x401)
      out += static_cast<char>(0xA8);
    else if (code == 0x451)
      out += static_cast<char>(0xB8);
    else
      out += '?';
    i += 2;
  }
  return out;
}

std::string FakeCodec::toLocal8Bit(const std::string& text) {
  return cp1251(text);
}

// Turns one byte back into UTF-8, C1 becoming D0 91. Bytes from 80 to BF give a question mark, so
// the two letters that cp1251 maps to A8 and B8 do not come back.
std::string FakeCodec::byteToCharacter(uint8_t byte) {
  if (byte < 0x80) return std::string(1, static_cast<char>(byte));
  if (byte >= 0xC0) {
    const unsigned code = 0x410 + (byte - 0xC0u);
    return {static_cast<char>(0xC0 | (code >> 6)), static_cast<char>(0x80 | (code & 0x3F))};
  }
  return "?";
}

}  // namespace otboy::test
