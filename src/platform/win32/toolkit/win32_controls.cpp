// SPDX-License-Identifier: MIT
#include "platform/win32/toolkit/win32_controls.h"

#include <algorithm>

#include "platform/win32/toolkit/win32_resources.h"
#include "platform/win32/toolkit/win32_shared.h"
#include "platform/win32/toolkit/win32_text.h"
#include "runtime/run_time_error.h"

namespace otboy::win32 {

namespace {
constexpr int32_t kInvalidPropertyValue = 380;
}  // namespace

std::string windowText(HWND hwnd) {
  const int length = GetWindowTextLengthW(hwnd);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const int got = GetWindowTextW(hwnd, text.data(), length + 1);
  text.resize(static_cast<size_t>(std::max(got, 0)));
  return narrow(text);
}

void Win32Frame::dpiChanged(unsigned dpi) {
  // Where a group box draws its own caption: a little in from its left
  // edge, on its top line, as wide as the text.
  const std::wstring text = widen(windowText(caption_));
  HDC dc = GetDC(caption_);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(hwnd(), WM_GETFONT, 0, 0)));
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(caption_, dc);
  RECT frame{};
  GetWindowRect(hwnd(), &frame);
  MapWindowPoints(nullptr, GetParent(hwnd()), reinterpret_cast<POINT*>(&frame), 2);
  const int inset = MulDiv(6, static_cast<int>(dpi), 96);
  const int width = std::min<int>(size.cx + 2, frame.right - frame.left - 2 * inset);
  // Its place in the z-order is the window's (see orderTabs).
  SetWindowPos(caption_, nullptr, frame.left + inset, frame.top, std::max(width, 0), size.cy,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

std::string Win32TextBox::text() const {
  return windowText(hwnd());
}

void Win32TextBox::setText(const std::string& text) {
  SetWindowTextW(hwnd(), widen(text).c_str());
  // Told also where the edit itself tells nothing of a text set from outside.
  if (announcesText_) NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, hwnd(), OBJID_CLIENT, CHILDID_SELF);
}

void Win32TextBox::notify(WORD code) {
  if (code != EN_SETFOCUS || designText_.empty() || widen(text()) != designText_) return;
  SendMessageW(hwnd(), EM_SETSEL, 0, -1);
  // Focused by a click, the edit puts its caret where the click landed once
  // this is over: select again after it.
  PostMessageW(hwnd(), EM_SETSEL, 0, -1);
}

int16_t Win32CheckBox::value() const {
  switch (SendMessageW(hwnd(), BM_GETCHECK, 0, 0)) {
    case BST_CHECKED:
      return 1;
    case BST_INDETERMINATE:
      return 2;
    default:
      return 0;
  }
}

void Win32CheckBox::show(int16_t value) {
  const WPARAM state = value == 1 ? BST_CHECKED : value == 2 ? BST_INDETERMINATE : BST_UNCHECKED;
  SendMessageW(hwnd(), BM_SETCHECK, state, 0);
}

void Win32CheckBox::setValue(int16_t value) {
  if (value < 0 || value > 2) {
    throw RunTimeError(kInvalidPropertyValue, "Недопустимое значение свойства");
  }
  if (value == this->value()) return;
  show(value);
  // BM_SETCHECK sends no BN_CLICKED, so this is the one Click.
  click.raise();
}

void Win32CheckBox::notify(WORD code) {
  if (code != BN_CLICKED) return;
  // The box is not an automatic one, so that a grey (third state) box
  // becomes ticked; otherwise a click toggles.
  show(value() == 1 ? 0 : 1);
  click.raise();
}

Win32PushButton::Win32PushButton(HWND hwnd, const TwipsRect& place, HINSTANCE instance,
                                 std::optional<toolkit::Asset> picture)
    : Win32Control(hwnd, place), instance_(instance), picture_(picture) {}

Win32PushButton::~Win32PushButton() {
  if (icon_) {
    SendMessageW(hwnd(), BM_SETIMAGE, IMAGE_ICON, 0);
    DestroyIcon(icon_);
  }
}

bool Win32PushButton::enabled() const {
  return IsWindowEnabled(hwnd()) != FALSE;
}

void Win32PushButton::setEnabled(bool enabled) {
  EnableWindow(hwnd(), enabled ? TRUE : FALSE);
}

void Win32PushButton::setFocus() {
  HWND form = GetAncestor(hwnd(), GA_ROOT);
  if (GetActiveWindow() == form) {
    SetFocus(hwnd());
  } else {
    // Comes back with the window's activation (see the form's WM_ACTIVATE).
    SendMessageW(form, kRememberFocus, reinterpret_cast<WPARAM>(hwnd()), 0);
  }
}

void Win32PushButton::notify(WORD code) {
  if (code == BN_CLICKED && enabled()) click.raise();
}

void Win32PushButton::dpiChanged(unsigned dpi) {
  if (!picture_) return;
  RECT client{};
  GetClientRect(hwnd(), &client);
  // The picture at its natural 32 pixels (scaled) when the button has room for it.
  const int natural = MulDiv(32, static_cast<int>(dpi), 96);
  const int room = std::min(client.right - client.left, client.bottom - client.top) - 8;
  const int side = std::max(1, std::min(natural, room));
  const int id = *picture_ == toolkit::Asset::MusicPicture ? OTBOY_IDI_MUSIC : OTBOY_IDI_PROGRAM;
  HICON icon = static_cast<HICON>(
      LoadImageW(instance_, MAKEINTRESOURCEW(id), IMAGE_ICON, side, side, LR_DEFAULTCOLOR));
  SendMessageW(hwnd(), BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
  if (icon_) DestroyIcon(icon_);
  icon_ = icon;
}

Win32Timer::Win32Timer(HWND form, UINT_PTR id, int intervalMs)
    : form_(form), id_(id), intervalMs_(intervalMs) {}

Win32Timer::~Win32Timer() {
  if (running_) KillTimer(form_, id_);
}

void Win32Timer::setEnabled(bool enabled) {
  enabled_ = enabled;
  const bool run = enabled_ && intervalMs_ > 0;
  if (run == running_) return;  // switching on a running timer keeps its rhythm
  if (run) {
    SetTimer(form_, id_, static_cast<UINT>(intervalMs_), nullptr);
  } else {
    KillTimer(form_, id_);
  }
  running_ = run;
}

void Win32Timer::tick() {
  if (running_) timer.raise();
}

}  // namespace otboy::win32
