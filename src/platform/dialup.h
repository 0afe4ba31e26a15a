// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace otboy {

// One dial-up connection record as the dial-up service reads and writes it:
// 412 bytes, little-endian integers, records end to end without gaps.
struct RASCONN {
  uint32_t dwSize;
  uint32_t hrasconn;
  uint8_t szEntryName[257];
  uint8_t szDeviceType[17];
  uint8_t szDeviceName[129];
  uint8_t alignment;
};

inline constexpr uint32_t kRasConnSize = 412;
static_assert(sizeof(RASCONN) == kRasConnSize);
static_assert(offsetof(RASCONN, dwSize) == 0);
static_assert(offsetof(RASCONN, hrasconn) == 4);
static_assert(offsetof(RASCONN, szEntryName) == 8);
static_assert(offsetof(RASCONN, szDeviceType) == 265);
static_assert(offsetof(RASCONN, szDeviceName) == 282);
static_assert(offsetof(RASCONN, alignment) == 411);

// Results of the dial-up service: 0 is success, anything else an error number.
inline constexpr int32_t kRasSuccess = 0;
inline constexpr int32_t kRasErrorBufferTooSmall = 603;
inline constexpr int32_t kRasErrorInvalidSize = 632;
inline constexpr int32_t kRasErrorServiceUnavailable = 711;
inline constexpr int32_t kRasErrorInvalidHandle = 6;

// Dial-up networking ("rasapi32.dll", ANSI forms). Each function throws
// RunTimeError only when it cannot be bound at all.
class DialUpService {
 public:
  virtual ~DialUpService() = default;
  // Fills the caller's records from the start of `connections`; `bufferSize`
  // holds the buffer's size in bytes on entry, `count` receives the number of
  // records written. On 603 they receive the size needed and the count.
  virtual int32_t RasEnumConnectionsA(RASCONN* connections, int32_t* bufferSize,
                                      int32_t* count) = 0;
  virtual int32_t RasHangUpA(uint32_t hrasconn) = 0;
  // What the trail calls the system's dial-up service ("NetworkManager"), where
  // a failure names it; empty: the service has no name of its own.
  virtual std::string serviceName() const { return {}; }
};

}  // namespace otboy
