// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "platform/locale_codec.h"

namespace otboy::linux_backend {

// The locale's 8-bit encoding, the one the file system's names use.
std::unique_ptr<LocaleCodec> makeLocaleCodec();

}  // namespace otboy::linux_backend
