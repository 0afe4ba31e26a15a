// SPDX-License-Identifier: MIT
#pragma once

#include <windows.h>

#include <string>

namespace otboy::win32 {

// What the windows of one toolkit share.
class ToolkitShared {
 public:
  ToolkitShared();
  ~ToolkitShared();
  ToolkitShared(const ToolkitShared&) = delete;
  ToolkitShared& operator=(const ToolkitShared&) = delete;

  HINSTANCE instance() const { return instance_; }
  ATOM formClass() const { return formClass_; }
  // An owner that is never shown: a window it owns has no task bar button.
  HWND hiddenOwner();
  // True for a top-level window of this toolkit.
  bool isForm(HWND hwnd) const;

 private:
  HINSTANCE instance_;
  ATOM formClass_ = 0;
  HWND hiddenOwner_ = nullptr;
};

// The DPI a new window starts at, and the screen's: the system's.
unsigned systemDpi();
// The DPI of a window; the system's where the system cannot say.
unsigned windowDpi(HWND hwnd);

// The program's caption for message boxes.
inline constexpr wchar_t kProgramCaption[] = L"otboy";

// Messages of the toolkit's own to its windows.
inline constexpr UINT kHideLater = WM_APP + 1;      // a hide asked for inside a handler
inline constexpr UINT kRememberFocus = WM_APP + 2;  // wParam: the control to focus on activation
inline constexpr UINT kDestroyLater = WM_APP + 3;   // a window unloaded inside its own handler

// The window class of every window of the toolkit.
inline constexpr wchar_t kFormClassName[] = L"OtboyForm";

}  // namespace otboy::win32
