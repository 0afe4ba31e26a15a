// SPDX-License-Identifier: MIT
#include "win32_test_support.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/win32/toolkit/win32_toolkit.h"

namespace otboy::win32::test {

namespace {

// A static inside a function is built at its first use, so it does not depend on the order in
// which source files are initialised.
std::unique_ptr<toolkit::Toolkit>& slot() {
  static std::unique_ptr<toolkit::Toolkit> toolkit;
  return toolkit;
}

class ToolkitEnvironment final : public ::testing::Environment {
 public:
  // Destroys the toolkit while the test run is still ending, not among the static destructors
  // after main.
  void TearDown() override { slot().reset(); }
};

// The initialiser registers the environment before main runs. GoogleTest owns the object and
// deletes it.
[[maybe_unused]] auto* const environment =
    ::testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

}  // namespace

toolkit::Toolkit& theToolkit() {
  if (!slot()) slot() = makeWin32Toolkit();
  return *slot();
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The condition is asked before the deadline, so one that already holds returns true without
  // handling a message.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    processPendingMessages(theToolkit());
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void processEventsFor(std::chrono::milliseconds duration) {
  const auto deadline = std::chrono::steady_clock::now() + duration;
  while (std::chrono::steady_clock::now() < deadline) {
    processPendingMessages(theToolkit());
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

Win32Window& win32(toolkit::Window& window) {
  return dynamic_cast<Win32Window&>(window);
}

HWND control(toolkit::Window& window, const std::string& name) {
  HWND hwnd = win32(window).controlWindow(name);
  if (!hwnd) throw std::runtime_error("no control " + name);
  return hwnd;
}

RECT placeOf(HWND hwnd) {
  RECT rect{};
  GetWindowRect(hwnd, &rect);
  // A RECT is laid out as two POINTs, so both corners are converted from the screen in one call.
  MapWindowPoints(nullptr, GetParent(hwnd), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

void clickAt(HWND hwnd, POINT at, bool twice) {
  const LPARAM where = MAKELPARAM(at.x, at.y);
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, where);
  SendMessageW(hwnd, WM_LBUTTONUP, 0, where);
  if (twice) {
    // Windows replaces the second press of a double click by this message, after a complete first
    // click.
    SendMessageW(hwnd, WM_LBUTTONDBLCLK, MK_LBUTTON, where);
    SendMessageW(hwnd, WM_LBUTTONUP, 0, where);
  }
}

std::wstring textOf(HWND hwnd) {
  wchar_t text[512] = {};
  GetWindowTextW(hwnd, text, 512);
  return text;
}

}  // namespace otboy::win32::test
