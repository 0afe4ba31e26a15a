// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <functional>

namespace otboy::qt {

// A wait for the services' own threads (the tone) that keeps the program's windows
// alive meanwhile: they repaint and answer the window manager, while user input,
// timers and window closing wait until it is over, so that no handler of the
// program runs inside the one that waits. Waits until `done` says so or the
// deadline has passed. Plain sleeping off the window thread or without Qt.
std::function<void(const std::function<bool()>& done,
                   std::chrono::steady_clock::time_point deadline)>
makeLiveWait();

}  // namespace otboy::qt
