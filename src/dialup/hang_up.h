// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/dialup.h"
#include "platform/locale_codec.h"

namespace otboy {

inline constexpr int kConnectionListLength = 256;

// Asks the dial-up service for the active connections and hangs up each one
// whose entry name, as ByteToString reads it and with blanks trimmed, equals
// `disconnectEntryName` trimmed. `returnCode` receives each call's result in
// turn. Run-time errors (a function that cannot be bound, an overflow) pass to
// the caller.
void HangUp(DialUpService& dialUp, LocaleCodec& codec, const std::string& disconnectEntryName,
            int32_t& returnCode);

// Walks the bytes from the start while they are zero, one character for each
// zero byte, and stops at the first byte that is not zero or at the end.
std::string ByteToString(std::span<const uint8_t> bytString, LocaleCodec& codec);

// Removes leading and trailing blanks (spaces only).
std::string trimBlanks(const std::string& text);

}  // namespace otboy
