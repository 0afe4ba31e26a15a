// SPDX-License-Identifier: MIT
// A stand-in for rasapi32.dll, loaded instead of Wine's with
// WINEDLLOVERRIDES=rasapi32=n,b: it answers with scripted connections and
// records what reached it, so tests see the records and handles passed.

#include <windows.h>

#include <ras.h>
#include <raserror.h>

#include <cstring>
#include <type_traits>
#include <vector>

#include "fake_rasapi32.h"

namespace {

using SystemRecord = struct tagRASCONNA;

// The first record version of 32-bit Windows: 412 bytes, 4-byte handle.
struct OldRecord {
  DWORD dwSize;
  DWORD hrasconn;
  CHAR szEntryName[RAS_MaxEntryName + 1];
  CHAR szDeviceType[RAS_MaxDeviceType + 1];
  CHAR szDeviceName[RAS_MaxDeviceName + 1];
};
// 4 + 4 + 257 + 17 + 129 makes 411 bytes; DWORD alignment pads that to 412.
static_assert(sizeof(OldRecord) == 412);

// Holds copies, so the script's array need not outlive the FakeRasScript call.
std::vector<FakeRasConnection> connections;
DWORD enumResult = 0;
DWORD hangUpResult = 0;
FakeRasCalls calls{};

template <class Record>
void fill(Record& record, const FakeRasConnection& connection, DWORD size) {
  // Clears the fields not filled below too, and the caller's dwSize with them, so the size is
  // written back afterwards.
  std::memset(&record, 0, size);
  record.dwSize = size;
  using Handle = decltype(record.hrasconn);
  // The handle is a pointer in the system's record but a DWORD in OldRecord; the branch not taken
  // would not compile for the other type.
  if constexpr (std::is_pointer_v<Handle>) {
    record.hrasconn = reinterpret_cast<Handle>(static_cast<uintptr_t>(connection.handle));
  } else {
    record.hrasconn = static_cast<Handle>(connection.handle);
  }
  std::memcpy(record.szEntryName, connection.entryName, sizeof record.szEntryName);
  std::memcpy(record.szDeviceType, connection.deviceType, sizeof record.szDeviceType);
  std::memcpy(record.szDeviceName, connection.deviceName, sizeof record.szDeviceName);
}

}  // namespace

extern "C" {

__declspec(dllexport) void __cdecl FakeRasScript(const FakeRasConnection* scripted, int count,
                                                 uint32_t enumerationResult,
                                                 uint32_t hangUpCallResult) {
  connections.assign(scripted, scripted + count);
  enumResult = enumerationResult;
  hangUpResult = hangUpCallResult;
  calls = FakeRasCalls{};
}

__declspec(dllexport) void __cdecl FakeRasCallsSeen(FakeRasCalls* seen) {
  *seen = calls;
}

__declspec(dllexport) DWORD WINAPI
    RasEnumConnectionsA(SystemRecord* records, LPDWORD size, LPDWORD count) {
  // Counted before any check, so refused calls show up as well.
  ++calls.enumerations;
  if (size == nullptr || count == nullptr) return ERROR_INVALID_PARAMETER;
  calls.lastBufferSize = *size;
  calls.lastCount = *count;
  calls.lastDwSize = records != nullptr ? records->dwSize : 0;
  if (records == nullptr) return ERROR_INVALID_PARAMETER;
  // The first record's dwSize picks both the layout and the spacing of the array.
  const DWORD stride = records->dwSize;
  // The sizes this architecture's system knows: its own record, and on 32-bit
  // Windows also the first version.
  bool known = stride == sizeof(SystemRecord);
#if !defined(_WIN64)
  known = known || stride == sizeof(OldRecord);
#endif
  // Checked before the scripted result, so a wrong dwSize is reported even when another error is
  // scripted.
  if (!known) return ERROR_INVALID_SIZE;
  if (enumResult != 0) return enumResult;
  // Two connections in the 412-byte layout need 824 bytes: a 412-byte buffer is refused, with 824
  // and 2 handed back. With no connections nothing is needed, and the call succeeds with a count
  // of 0.
  const DWORD needed = static_cast<DWORD>(connections.size()) * stride;
  if (*size < needed) {
    *size = needed;
    *count = static_cast<DWORD>(connections.size());
    return ERROR_BUFFER_TOO_SMALL;
  }
  auto* bytes = reinterpret_cast<unsigned char*>(records);
  for (size_t i = 0; i < connections.size(); ++i) {
    void* at = bytes + i * stride;
    if (stride == sizeof(SystemRecord)) {
      fill(*static_cast<SystemRecord*>(at), connections[i], stride);
    } else {
      fill(*static_cast<OldRecord*>(at), connections[i], stride);
    }
  }
  *size = needed;
  *count = static_cast<DWORD>(connections.size());
  return 0;
}

__declspec(dllexport) DWORD WINAPI RasHangUpA(HRASCONN connection) {
  // Handles past the sixteenth are counted but not kept, so hangUps can exceed the entries in
  // hungUp.
  if (calls.hangUps < 16) calls.hungUp[calls.hangUps] = reinterpret_cast<uintptr_t>(connection);
  ++calls.hangUps;
  // The connection stays in the list and is enumerated again until the next script replaces it.
  return hangUpResult;
}
}
