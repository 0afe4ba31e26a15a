// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "platform/keep_awake.h"

namespace otboy::win32 {

// Keeps the system up while an alarm is armed (the display may still turn off),
// through SetThreadExecutionState. The request belongs to the calling thread:
// hold and release on the window thread.
std::unique_ptr<KeepAwake> makeExecutionStateKeepAwake();

}  // namespace otboy::win32
