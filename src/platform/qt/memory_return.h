// SPDX-License-Identifier: MIT
#pragma once

class QObject;

namespace otboy::qt {

// Gives the heap's free pages back to the system once `going` has been
// deleted, at the next turn of the event loop: a window that closes (the
// media window with its lists) leaves its memory free but still the
// program's, counted against an armed program all night.
void returnFreeMemoryAfter(QObject* going);

}  // namespace otboy::qt
