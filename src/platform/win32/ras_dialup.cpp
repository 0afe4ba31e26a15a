// SPDX-License-Identifier: MIT
// Dial-up networking through rasapi32, with the program's 412-byte records.
//
// The 412-byte record is the 32-bit layout of the first RASCONN version. A
// 32-bit build hands it to the system as it is. A 64-bit system has no such
// version (its handles are 8 bytes wide), so a 64-bit build asks with the
// system's own record, copies each into the program's layout and gives the
// program small 32-bit numbers that stand for the system's handles.

// Our declarations first: ras.h defines RASCONN as a macro for its own record.
#include "platform/win32/win32_services.h"

#include <windows.h>

#include <ras.h>
#include <raserror.h>
#undef RASCONN

#include <cstring>
#include <map>
#include <vector>

#include "platform/win32/binding.h"

namespace otboy::win32 {

namespace {

// The system's own record of this build's layout (RASCONNA is a macro for it).
using SystemRecord = struct tagRASCONNA;
using EnumConnections = DWORD WINAPI(SystemRecord*, LPDWORD, LPDWORD);
using HangUpConnection = DWORD WINAPI(HRASCONN);

constexpr int32_t kRasErrorInvalidParameter = 87;

static_assert(sizeof(otboy::RASCONN::szEntryName) == sizeof(SystemRecord::szEntryName));
static_assert(sizeof(otboy::RASCONN::szDeviceType) == sizeof(SystemRecord::szDeviceType));
static_assert(sizeof(otboy::RASCONN::szDeviceName) == sizeof(SystemRecord::szDeviceName));

class RasDialUp : public DialUpService {
 public:
  // As the Windows user finds it in the list of services.
  std::string serviceName() const override { return "«Удалённый доступ», RAS"; }

  int32_t RasEnumConnectionsA(RASCONN* connections, int32_t* bufferSize, int32_t* count) override {
    EnumConnections* enumerate = enumerate_.get();
    if (bufferSize == nullptr || count == nullptr) return kRasErrorInvalidParameter;
#if defined(_WIN64)
    return enumerateCopying(enumerate, connections, bufferSize, count);
#else
    static_assert(sizeof(HRASCONN) == sizeof(uint32_t));
    return static_cast<int32_t>(enumerate(reinterpret_cast<SystemRecord*>(connections),
                                          reinterpret_cast<LPDWORD>(bufferSize),
                                          reinterpret_cast<LPDWORD>(count)));
#endif
  }

  int32_t RasHangUpA(uint32_t hrasconn) override {
    HangUpConnection* hangUp = hangUp_.get();
#if defined(_WIN64)
    const auto found = systemHandles_.find(hrasconn);
    if (found == systemHandles_.end()) return kRasErrorInvalidHandle;
    return static_cast<int32_t>(hangUp(found->second));
#else
    return static_cast<int32_t>(
        hangUp(reinterpret_cast<HRASCONN>(static_cast<uintptr_t>(hrasconn))));
#endif
  }

 private:
#if defined(_WIN64)
  int32_t enumerateCopying(EnumConnections* enumerate, RASCONN* connections, int32_t* bufferSize,
                           int32_t* count) {
    // The checks the system makes of its own records, made of ours.
    if (connections == nullptr && *bufferSize != 0) return kRasErrorInvalidParameter;
    if (connections != nullptr && connections[0].dwSize != kRasConnSize) {
      return kRasErrorInvalidSize;
    }
    const DWORD capacity = *bufferSize < 0 ? 0 : static_cast<DWORD>(*bufferSize) / kRasConnSize;
    std::vector<SystemRecord> system(capacity == 0 ? 1 : capacity);
    system[0].dwSize = sizeof(SystemRecord);
    DWORD systemSize = capacity * static_cast<DWORD>(sizeof(SystemRecord));
    DWORD systemCount = 0;
    const DWORD result =
        enumerate(capacity == 0 ? nullptr : system.data(), &systemSize, &systemCount);
    if (result == ERROR_BUFFER_TOO_SMALL) {
      // The size needed, in the program's records.
      const DWORD needed = systemSize / static_cast<DWORD>(sizeof(SystemRecord));
      *bufferSize = static_cast<int32_t>(needed * kRasConnSize);
      *count = static_cast<int32_t>(systemCount);
      return static_cast<int32_t>(result);
    }
    if (result != ERROR_SUCCESS) return static_cast<int32_t>(result);
    const DWORD written = systemCount < capacity ? systemCount : capacity;
    for (DWORD i = 0; i < written; ++i) {
      RASCONN& mine = connections[i];
      const SystemRecord& theirs = system[i];
      mine.dwSize = kRasConnSize;
      mine.hrasconn = numberFor(theirs.hrasconn);
      std::memcpy(mine.szEntryName, theirs.szEntryName, sizeof mine.szEntryName);
      std::memcpy(mine.szDeviceType, theirs.szDeviceType, sizeof mine.szDeviceType);
      std::memcpy(mine.szDeviceName, theirs.szDeviceName, sizeof mine.szDeviceName);
      mine.alignment = 0;
    }
    *bufferSize = static_cast<int32_t>(written * kRasConnSize);
    *count = static_cast<int32_t>(systemCount);
    return 0;
  }

  // The same connection keeps its number across enumerations; 0 is never given out.
  uint32_t numberFor(HRASCONN handle) {
    const auto known = numbers_.find(handle);
    if (known != numbers_.end()) return known->second;
    const uint32_t number = ++lastNumber_;
    numbers_.emplace(handle, number);
    systemHandles_.emplace(number, handle);
    return number;
  }

  std::map<HRASCONN, uint32_t> numbers_;
  std::map<uint32_t, HRASCONN> systemHandles_;
  uint32_t lastNumber_ = 0;
#endif

  Bound<EnumConnections> enumerate_{"rasapi32.dll", "RasEnumConnectionsA"};
  Bound<HangUpConnection> hangUp_{"rasapi32.dll", "RasHangUpA"};
};

}  // namespace

std::unique_ptr<DialUpService> makeRasDialUp() {
  return std::make_unique<RasDialUp>();
}

}  // namespace otboy::win32
