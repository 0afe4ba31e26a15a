// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

// The test side of the fake rasapi32.dll: what the tests script and read back.
// The fake keeps the layout checks of the system for this build's architecture.
extern "C" {

struct FakeRasConnection {
  uint64_t handle;      // the system's handle, as wide as this build's HRASCONN
  char entryName[257];  // ANSI bytes, zero-ended
  char deviceType[17];
  char deviceName[129];
};

struct FakeRasCalls {
  int enumerations;
  uint32_t lastDwSize;      // dwSize of the first record handed in
  uint32_t lastBufferSize;  // *lpcb on entry
  uint32_t lastCount;       // *lpcConnections on entry
  int hangUps;
  uint64_t hungUp[16];  // the handles handed to RasHangUpA, in order
};

// Replaces the active connections and the results; clears the calls seen.
typedef void(__cdecl* FakeRasScriptFunction)(const FakeRasConnection* connections, int count,
                                             uint32_t enumResult, uint32_t hangUpResult);
typedef void(__cdecl* FakeRasCallsFunction)(FakeRasCalls* calls);
}
