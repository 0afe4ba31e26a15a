// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace otboy {

// The tone ("kernel32" Beep): sounds a sine of the given frequency for the
// given time and returns when it has been played. Non-zero on success.
// Throws RunTimeError only when the function cannot be bound at all.
class ToneService {
 public:
  virtual ~ToneService() = default;
  virtual int32_t Beep(int32_t frequencyHz, int32_t durationMs) = 0;
};

}  // namespace otboy
