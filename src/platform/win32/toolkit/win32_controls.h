// SPDX-License-Identifier: MIT
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "platform/toolkit.h"

namespace otboy::win32 {

// Where a control sits in its window, in twips from the client area's corner
// (a frame's controls are placed from the frame's outer corner).
struct TwipsRect {
  float left = 0, top = 0, width = 0, height = 0;
};

// A control of a window: a child window of the form. The form's destruction
// takes the child windows with it; a control only lets go of what it holds.
class Win32Control {
 public:
  Win32Control(HWND hwnd, const TwipsRect& place) : hwnd_(hwnd), place_(place) {}
  virtual ~Win32Control() = default;
  Win32Control(const Win32Control&) = delete;
  Win32Control& operator=(const Win32Control&) = delete;

  HWND hwnd() const { return hwnd_; }
  const TwipsRect& place() const { return place_; }

  // A WM_COMMAND notification from the control. Raising an event must be the
  // last thing it does: the handler may destroy the window and this control.
  virtual void notify(WORD /*code*/) {}
  // Owner-drawn controls draw their items.
  virtual bool drawItem(const DRAWITEMSTRUCT& /*item*/) { return false; }
  // The window moved to a screen of another DPI (also once after creation).
  virtual void dpiChanged(unsigned /*dpi*/) {}

 private:
  HWND hwnd_;
  TwipsRect place_;
};

// A frame draws its line; its caption is a text of its own over the line,
// since a group box under visual styles draws its caption in the style's
// colour whatever colour the program asks for, while a text control keeps it.
class Win32Frame final : public Win32Control {
 public:
  Win32Frame(HWND hwnd, HWND caption, const TwipsRect& place,
             std::optional<toolkit::Rgb> captionColor)
      : Win32Control(hwnd, place), caption_(caption), captionColor_(captionColor) {}
  HWND captionWindow() const { return caption_; }
  const std::optional<toolkit::Rgb>& captionColor() const { return captionColor_; }
  void dpiChanged(unsigned dpi) override;

 private:
  HWND caption_;
  std::optional<toolkit::Rgb> captionColor_;
};

class Win32TextBox final : public toolkit::TextBox, public Win32Control {
 public:
  Win32TextBox(HWND hwnd, const TwipsRect& place, std::wstring designText, bool announcesText)
      : Win32Control(hwnd, place),
        designText_(std::move(designText)),
        announcesText_(announcesText) {}
  std::string text() const override;
  void setText(const std::string& text) override;
  // Gaining the focus while it holds the design's text (the time field's ":"),
  // all of it is selected, so that what the user types replaces it.
  void notify(WORD code) override;

 private:
  std::wstring designText_;
  bool announcesText_;
};

class Win32CheckBox final : public toolkit::CheckBox, public Win32Control {
 public:
  using Win32Control::Win32Control;
  int16_t value() const override;
  void setValue(int16_t value) override;
  void notify(WORD code) override;

 private:
  void show(int16_t value);
};

class Win32PushButton final : public toolkit::PushButton, public Win32Control {
 public:
  Win32PushButton(HWND hwnd, const TwipsRect& place, HINSTANCE instance,
                  std::optional<toolkit::Asset> picture);
  ~Win32PushButton() override;
  bool enabled() const override;
  void setEnabled(bool enabled) override;
  void setFocus() override;
  void notify(WORD code) override;
  void dpiChanged(unsigned dpi) override;

 private:
  HINSTANCE instance_;
  std::optional<toolkit::Asset> picture_;
  HICON icon_ = nullptr;
};

// A timer of the form: WM_TIMER of the form's window, which comes also while
// the window is hidden or minimised.
class Win32Timer final : public toolkit::Timer {
 public:
  Win32Timer(HWND form, UINT_PTR id, int intervalMs);
  ~Win32Timer() override;
  int intervalMs() const override { return intervalMs_; }
  bool enabled() const override { return enabled_; }
  void setEnabled(bool enabled) override;
  // From the form's WM_TIMER; the handler may destroy the window and this timer.
  void tick();

 private:
  HWND form_;
  UINT_PTR id_;
  int intervalMs_;
  bool enabled_ = false;
  bool running_ = false;
};

// A Windows text of a window, as UTF-8.
std::string windowText(HWND hwnd);

}  // namespace otboy::win32
