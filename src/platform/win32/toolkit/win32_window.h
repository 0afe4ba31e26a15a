// SPDX-License-Identifier: MIT
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/toolkit.h"
#include "platform/win32/toolkit/win32_controls.h"

namespace otboy::win32 {

class ToolkitShared;

class Win32Window final : public toolkit::Window {
 public:
  Win32Window(ToolkitShared& shared, const toolkit::WindowDesign& design);
  // May run inside one of its own handlers: the window is hidden now and its
  // system window destroyed once control is back in the event loop.
  ~Win32Window() override;

  bool visible() const override;
  void setVisible(bool visible) override;
  toolkit::WindowState windowState() const override { return state_; }
  void setWindowState(toolkit::WindowState state) override;
  std::string caption() const override { return caption_; }
  void setCaption(const std::string& caption) override;
  toolkit::Twips left() const override;
  toolkit::Twips top() const override;
  toolkit::Twips width() const override;
  toolkit::Twips height() const override;
  void setLeft(toolkit::Twips left) override;
  void setTop(toolkit::Twips top) override;

  toolkit::CheckBox& checkBox(std::string_view name) override;
  toolkit::TextBox& textBox(std::string_view name) override;
  toolkit::PushButton& pushButton(std::string_view name) override;
  toolkit::Timer& timer(std::string_view name) override;
  toolkit::DriveList& driveList(std::string_view name) override;
  toolkit::DirList& dirList(std::string_view name) override;
  toolkit::FileList& fileList(std::string_view name) override;

  HWND hwnd() const { return hwnd_; }
  // A control's system window by its design name; null for none (a timer).
  HWND controlWindow(std::string_view name) const;
  HWND toolTipWindow() const { return toolTip_; }
  unsigned dpi() const { return dpi_; }

  static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  // Whether a handler of this window is running, and whether the window is
  // still there once it returns.
  struct Life {
    int running = 0;
    bool alive = true;
  };

  LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
  void addControl(const toolkit::ControlDesign& design, int id);
  // Where a control lies in the window: a frame's controls from its corner.
  TwipsRect placeInWindow(const toolkit::ControlDesign& design) const;
  // The control of the design's kind over its system window.
  std::unique_ptr<Win32Control> wrapControl(const toolkit::ControlDesign& design, HWND child,
                                            const TwipsRect& place, int id);
  void addToolTip(HWND child, const std::string& text);
  void orderTabs(const toolkit::WindowDesign& design);
  void nameForReaders(const toolkit::ControlDesign& design, HWND child) const;
  // Fonts, the controls' places and the client area for `dpi`.
  void layout(unsigned dpi);
  void fitClientArea();
  void restoreFocus();
  HWND firstFocus() const;
  template <class T>
  T& control(std::string_view name);

  ToolkitShared& shared_;
  HWND hwnd_ = nullptr;
  HWND toolTip_ = nullptr;
  HFONT font_ = nullptr;
  unsigned dpi_ = 96;
  float clientWidth_ = 0, clientHeight_ = 0;
  bool shownOnce_ = false;
  std::string caption_;
  toolkit::WindowState state_ = toolkit::WindowState::Normal;
  HWND focus_ = nullptr;  // the control that gets the focus when the window is activated
  bool hidePending_ = false;
  std::shared_ptr<Life> life_ = std::make_shared<Life>();

  std::map<std::string, std::unique_ptr<Win32Control>, std::less<>> controls_;
  std::map<std::string, std::unique_ptr<Win32Timer>, std::less<>> timers_;
  std::map<int, Win32Control*> byId_;
  std::map<UINT_PTR, Win32Timer*> timersById_;
  std::vector<HWND> tabOrder_;
};

// Enter on a focused push button presses it, and the repeats of a held Enter
// or Space on a button are dropped; true when `msg` was one of these.
bool pressFocusedButton(const MSG& msg);

}  // namespace otboy::win32
