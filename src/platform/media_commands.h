// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

namespace otboy {

// The media command-string service ("winmm.dll" mciExecute): one command text,
// already converted to the locale's 8-bit encoding, in; a 32-bit result out.
// Zero means the command was carried out; callers in this program never look.
// Throws RunTimeError only when the service cannot be bound at all.
class MediaCommandService {
 public:
  virtual ~MediaCommandService() = default;
  virtual int32_t mciExecute(const std::string& localeCommand) = 0;
};

}  // namespace otboy
