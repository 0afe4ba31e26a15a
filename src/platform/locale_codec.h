// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

namespace otboy {

// Texts inside the program are Unicode (held as UTF-8). Texts passed to a
// declared system function go out in the locale's 8-bit encoding.
class LocaleCodec {
 public:
  virtual ~LocaleCodec() = default;
  virtual std::string toLocal8Bit(const std::string& text) = 0;
  // One byte of the locale's encoding as one character.
  virtual std::string byteToCharacter(uint8_t byte) = 0;
};

}  // namespace otboy
