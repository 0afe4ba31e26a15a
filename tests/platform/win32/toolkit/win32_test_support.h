// SPDX-License-Identifier: MIT
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/toolkit.h"
#include "platform/win32/toolkit/win32_window.h"

namespace otboy::win32::test {

// The one toolkit of the test process.
toolkit::Toolkit& theToolkit();

// Handles messages until `done` holds or `timeout` passes; returns `done()`.
bool waitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));
// Handles messages for `duration`, for checks that nothing happens.
void processEventsFor(std::chrono::milliseconds duration);

Win32Window& win32(toolkit::Window& window);
// A control's system window by its design name.
HWND control(toolkit::Window& window, const std::string& name);
// Its place in the window's client area, in pixels.
RECT placeOf(HWND control);
// A click of the mouse's left button in the middle of `rect` of `hwnd`.
void clickAt(HWND hwnd, POINT at, bool twice = false);

std::wstring textOf(HWND hwnd);

}  // namespace otboy::win32::test
