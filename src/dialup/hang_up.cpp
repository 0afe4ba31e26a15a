// SPDX-License-Identifier: MIT
#include "dialup/hang_up.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "runtime/checked_int.h"
#include "runtime/run_time_error.h"

namespace otboy {

namespace {

int32_t multiplyOrOverflow(int32_t a, int32_t b) {
  int32_t product = 0;
  if (!checkedMultiply(a, b, product)) throw RunTimeError::overflow();
  return product;
}

int32_t subtractOrOverflow(int32_t a, int32_t b) {
  int32_t difference = 0;
  if (!checkedSubtract(a, b, difference)) throw RunTimeError::overflow();
  return difference;
}

}  // namespace

std::string trimBlanks(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

std::string ByteToString(std::span<const uint8_t> bytString, LocaleCodec& codec) {
  std::string result;
  int16_t i = 0;
  // A field that is zero to its end (no name at all) ends the walk at the
  // field's end instead of reading past it.
  while (static_cast<size_t>(i) < bytString.size()) {
    const uint8_t byte = bytString[static_cast<size_t>(i)];
    if (byte != 0) return result;
    result += codec.byteToCharacter(byte);
    if (i == std::numeric_limits<int16_t>::max()) throw RunTimeError::overflow();
    ++i;
  }
  return result;
}

void HangUp(DialUpService& dialUp, LocaleCodec& codec, const std::string& disconnectEntryName,
            int32_t& returnCode) {
  // Zero-filled, as the service expects all but the first size field.
  auto connections = std::make_unique<RASCONN[]>(kConnectionListLength);
  connections[0].dwSize = kRasConnSize;
  int32_t bufferSize =
      multiplyOrOverflow(static_cast<int32_t>(connections[0].dwSize), kConnectionListLength);
  int32_t count = 0;

  returnCode = dialUp.RasEnumConnectionsA(connections.get(), &bufferSize, &count);
  if (returnCode != kRasSuccess) return;

  // A count beyond what the list holds is the service's mistake: only the
  // records the list holds are examined.
  const int32_t last = std::min(subtractOrOverflow(count, 1), kConnectionListLength - 1);
  const std::string wanted = trimBlanks(disconnectEntryName);
  for (int32_t i = 0; i <= last; ++i) {
    const RASCONN& record = connections[static_cast<size_t>(i)];
    const std::string entryName = ByteToString(std::span<const uint8_t>(record.szEntryName), codec);
    if (trimBlanks(entryName) == wanted) {
      returnCode = dialUp.RasHangUpA(record.hrasconn);
    }
  }
}

}  // namespace otboy
