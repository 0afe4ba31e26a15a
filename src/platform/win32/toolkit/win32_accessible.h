// SPDX-License-Identifier: MIT
#pragma once

#include <windows.h>

#include <string>

namespace otboy::win32 {

// Tells a reader (MSAA, and UI Automation through it) `name` for a control
// whose window text does not say it: a group box whose caption a text of its
// own draws, a list or a field without a label. `role`, when not 0, replaces
// the system's role. Everything else the reader asks is the system's own
// answer for the control. Lasts as long as the control.
void nameForReaders(HWND control, const std::wstring& name, long role = 0);

}  // namespace otboy::win32
