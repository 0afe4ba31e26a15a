// SPDX-License-Identifier: MIT
#pragma once

#include <windows.h>

#include <string>

namespace otboy::win32 {

// Tells a reader (MSAA, and UI Automation through it) `name` for a control
// whose window text does not say it: a group box whose caption a text of its
// own draws, a list or a field without a label. `role`, when not 0, replaces
// the system's role; `description`, when not empty, is what the reader reads
// after the name (a field's tool tip, which the system does not tell). An empty
// `name` leaves the system's. Everything else the reader asks is the system's
// own answer for the control. Lasts as long as the control.
void nameForReaders(HWND control, const std::wstring& name, long role = 0,
                    const std::wstring& description = {});

// A static text that names another control for a reader (a frame's caption):
// nameless for the reader itself, so it is heard once, as that control's name.
void silenceForReaders(HWND text);

}  // namespace otboy::win32
