// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "platform/shutdown.h"

// Declared, not included: windows.h defines some of our names as macros.
struct IDispatch;

namespace otboy::win32 {

// One Win32_OperatingSystem instance as the management route calls it, taking
// over the reference to `object` (seen by the tests with a stand-in object).
std::unique_ptr<ManagementObject> makeWmiObject(IDispatch* object);

}  // namespace otboy::win32
