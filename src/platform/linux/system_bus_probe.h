// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>

namespace otboy::linux_backend {

enum class BusProbe { answers, silent, unknown };

// Whether the system bus daemon (DBUS_SYSTEM_BUS_ADDRESS, or the standard
// socket) answers the first word of a connection by the deadline. Qt's D-Bus
// connects on a thread that every connection of the process shares and waits
// there without end for a daemon that accepts and then says nothing (one that
// is stopped): asked first, a silent daemon is never handed to it. `unknown`
// for an address other than a local socket, or one nobody listens on (then
// connecting fails at once by itself).
BusProbe probeSystemBus(std::chrono::steady_clock::time_point deadline);

}  // namespace otboy::linux_backend
