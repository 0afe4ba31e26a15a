// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

class QObject;

namespace otboy::qt {

// Gives the heap's free pages back to the system once `going` has been
// deleted, at the next turn of the event loop: a window that closes (the
// media window with its lists) leaves its memory free but still the
// program's, counted against an armed program all night.
void returnFreeMemoryAfter(QObject* going);

// The same at the next turn of the event loop, once for any number of calls
// before it: after a list has let a big folder's names go, say.
void returnFreeMemorySoon();

// A list of this many names leaves megabytes free behind it when it goes.
inline constexpr std::size_t kListWorthReturning = 10000;

}  // namespace otboy::qt
