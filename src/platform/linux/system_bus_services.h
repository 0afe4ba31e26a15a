// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "platform/dialup.h"
#include "platform/keep_awake.h"
#include "platform/shutdown.h"

namespace otboy::linux_backend {

class SystemBusLink;

// Each takes the link to the system bus that the services share; without one
// it opens its own, with a plain wait.

// Dial-up networking over NetworkManager on the system bus.
std::unique_ptr<DialUpService> makeNetworkManagerDialUp(std::shared_ptr<SystemBusLink> bus = {});
// ExitWindowsEx over logind's PowerOff.
std::unique_ptr<ExitWindowsService> makeLogindExitWindows(std::shared_ptr<SystemBusLink> bus = {});
// The management-instrumentation route, whose Win32Shutdown asks systemd's manager.
std::unique_ptr<ManagementMonikers> makeManagementMonikers(std::shared_ptr<SystemBusLink> bus = {});
// Keeping the computer awake with a logind inhibitor lock ("sleep:idle").
std::unique_ptr<KeepAwake> makeLogindKeepAwake(std::shared_ptr<SystemBusLink> bus = {});

}  // namespace otboy::linux_backend
