// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "platform/dialup.h"
#include "platform/keep_awake.h"
#include "platform/shutdown.h"

namespace otboy::linux_backend {

// Dial-up networking over NetworkManager on the system bus.
std::unique_ptr<DialUpService> makeNetworkManagerDialUp();
// ExitWindowsEx over logind's PowerOff.
std::unique_ptr<ExitWindowsService> makeLogindExitWindows();
// The management-instrumentation route, whose Win32Shutdown asks systemd's manager.
std::unique_ptr<ManagementMonikers> makeManagementMonikers();
// Keeping the computer awake with a logind inhibitor lock ("sleep:idle").
std::unique_ptr<KeepAwake> makeLogindKeepAwake();

}  // namespace otboy::linux_backend
