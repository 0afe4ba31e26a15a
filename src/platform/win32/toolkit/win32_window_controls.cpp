// SPDX-License-Identifier: MIT
// A window's controls made from its design: the system window of each kind, its place, its
// tooltip, its name for screen readers and its step in the Tab order.
#include "platform/win32/toolkit/win32_window.h"

#include <commctrl.h>
#include <oleacc.h>

#include <algorithm>
#include <stdexcept>

#include "platform/win32/toolkit/win32_accessible.h"
#include "platform/win32/toolkit/win32_lists.h"
#include "platform/win32/toolkit/win32_shared.h"
#include "platform/win32/toolkit/win32_text.h"

namespace otboy::win32 {

namespace {

using toolkit::ControlDesign;
using toolkit::ControlKind;
using toolkit::Twips;

// A frame's caption, a control of its own, has the frame's number plus this.
constexpr int kCaptionIdOffset = 1000;

bool takesFocus(const ControlDesign& design) {
  return design.kind != ControlKind::Frame && design.kind != ControlKind::Timer &&
         design.tabIndex >= 0;
}

// A caption as a reader says it: the blanks around it are not read.
std::wstring spoken(const std::wstring& caption) {
  const size_t first = caption.find_first_not_of(L' ');
  if (first == std::wstring::npos) return {};
  return caption.substr(first, caption.find_last_not_of(L' ') - first + 1);
}

// The system window a control of each kind is made of.
struct SystemWindow {
  const wchar_t* className = L"BUTTON";
  DWORD style = WS_CHILD | WS_VISIBLE;
  DWORD exStyle = 0;
  std::wstring text;
};

SystemWindow systemWindowFor(const ControlDesign& design) {
  SystemWindow made;
  made.text = widen(design.caption);
  switch (design.kind) {
    case ControlKind::Frame:
      // Its controls lie over it; it paints none of them over.
      made.style |= BS_GROUPBOX | WS_CLIPSIBLINGS;
      made.text.clear();
      break;
    case ControlKind::TextBox:
      made.className = L"EDIT";
      made.style |= ES_AUTOHSCROLL | (design.centeredText ? ES_CENTER : ES_LEFT);
      made.exStyle = WS_EX_CLIENTEDGE;
      break;
    case ControlKind::CheckBox:
      made.style |= BS_3STATE | BS_MULTILINE;
      break;
    case ControlKind::PushButton:
      made.style |= BS_PUSHBUTTON;
      if (design.picture) {
        // Not drawn beside the picture; a reader reads it.
        made.style |= BS_ICON;
        made.text = widen(design.accessibleName);
      }
      break;
    case ControlKind::DriveList:
      made.className = L"COMBOBOX";
      made.style |= CBS_DROPDOWNLIST | WS_VSCROLL;
      made.text.clear();
      break;
    case ControlKind::DirList:
      made.className = L"LISTBOX";
      made.style |=
          LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT | WS_VSCROLL;
      made.exStyle = WS_EX_CLIENTEDGE;
      made.text.clear();
      break;
    case ControlKind::FileList:
      made.className = L"LISTBOX";
      made.style |= LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL;
      made.exStyle = WS_EX_CLIENTEDGE;
      made.text.clear();
      break;
    case ControlKind::Timer:
      break;
  }
  if (takesFocus(design)) made.style |= WS_TABSTOP | WS_GROUP;
  if (!design.enabled) made.style |= WS_DISABLED;
  return made;
}

}  // namespace

void Win32Window::addControl(const ControlDesign& design, int id) {
  const TwipsRect place = placeInWindow(design);
  if (design.kind == ControlKind::Timer) {
    auto timer = std::make_unique<Win32Timer>(hwnd_, static_cast<UINT_PTR>(id), design.intervalMs);
    timersById_[static_cast<UINT_PTR>(id)] = timer.get();
    timers_.emplace(design.name, std::move(timer));
    return;
  }

  const SystemWindow made = systemWindowFor(design);
  HWND child = CreateWindowExW(made.exStyle, made.className, made.text.c_str(), made.style, 0, 0, 0,
                               0, hwnd_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                               shared_.instance(), nullptr);
  if (!child) throw std::runtime_error("the control " + design.name + " cannot be created");

  std::unique_ptr<Win32Control> control = wrapControl(design, child, place, id);
  if (!design.toolTip.empty()) addToolTip(child, design.toolTip);
  nameForReaders(design, child);
  if (const auto* frame = dynamic_cast<const Win32Frame*>(control.get())) {
    // Heard as the group's name; as a text of its own it would be heard again.
    win32::silenceForReaders(frame->captionWindow());
  }
  byId_[id] = control.get();
  controls_.emplace(design.name, std::move(control));
}

TwipsRect Win32Window::placeInWindow(const ControlDesign& design) const {
  TwipsRect place{design.left, design.top, design.width, design.height};
  if (design.container.empty()) return place;
  const auto found = controls_.find(design.container);
  if (found == controls_.end()) {
    throw std::invalid_argument("no container " + design.container + " for " + design.name);
  }
  // A frame's controls are placed from its outer corner.
  place.left += found->second->place().left;
  place.top += found->second->place().top;
  return place;
}

std::unique_ptr<Win32Control> Win32Window::wrapControl(const ControlDesign& design, HWND child,
                                                       const TwipsRect& place, int id) {
  switch (design.kind) {
    case ControlKind::Frame: {
      HWND caption =
          CreateWindowExW(0, L"STATIC", widen(design.caption).c_str(),
                          WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, 0, 0, 0, hwnd_,
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(id + kCaptionIdOffset)),
                          shared_.instance(), nullptr);
      auto frame = std::make_unique<Win32Frame>(child, caption, place, design.captionColor);
      byId_[id + kCaptionIdOffset] = frame.get();
      return frame;
    }
    case ControlKind::TextBox:
      return std::make_unique<Win32TextBox>(child, place, widen(design.caption),
                                            design.announcesText);
    case ControlKind::CheckBox:
      return std::make_unique<Win32CheckBox>(child, place);
    case ControlKind::PushButton:
      return std::make_unique<Win32PushButton>(child, place, shared_.instance(), design.picture);
    case ControlKind::DriveList:
      return std::make_unique<Win32DriveList>(child, place);
    case ControlKind::DirList:
      return std::make_unique<Win32DirList>(child, place);
    case ControlKind::FileList:
      return std::make_unique<Win32FileList>(child, place, design.pattern);
    case ControlKind::Timer:
      break;
  }
  throw std::invalid_argument("no system window for the control " + design.name);
}

void Win32Window::addToolTip(HWND child, const std::string& text) {
  if (!toolTip_) {
    toolTip_ =
        CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                        WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr, shared_.instance(), nullptr);
  }
  std::wstring tip = widen(text);
  TTTOOLINFOW info{};
  info.cbSize = TTTOOLINFOW_V2_SIZE;  // understood by the old common controls too
  info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  info.hwnd = hwnd_;
  info.uId = reinterpret_cast<UINT_PTR>(child);
  info.lpszText = tip.data();
  SendMessageW(toolTip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
}

void Win32Window::nameForReaders(const ControlDesign& design, HWND child) const {
  // A frame's caption is a text of its own: the group is named for a reader.
  if (design.kind == ControlKind::Frame) {
    win32::nameForReaders(child, spoken(widen(design.caption)), ROLE_SYSTEM_GROUPING);
    return;
  }
  std::wstring name = widen(design.accessibleName);
  if (name.empty() && design.kind == ControlKind::TextBox && !design.container.empty()) {
    // A field without a caption of its own is named by its frame (and by the
    // frame's caption just before it, see orderTabs).
    const auto frame = controls_.find(design.container);
    if (const auto* f = dynamic_cast<const Win32Frame*>(frame->second.get())) {
      name = spoken(widen(windowText(f->captionWindow())));
    }
  }
  // A field's tool tip is its description, which the system does not tell.
  const std::wstring description =
      design.kind == ControlKind::TextBox ? widen(design.toolTip) : std::wstring();
  if (!name.empty() || !description.empty()) {
    win32::nameForReaders(child, name, 0, description);
  }
}

void Win32Window::orderTabs(const toolkit::WindowDesign& design) {
  // The dialog keys walk the controls in their z-order.
  std::vector<std::pair<int, HWND>> order;
  for (const ControlDesign& design_ : design.controls) {
    if (!takesFocus(design_)) continue;
    order.emplace_back(design_.tabIndex, controls_.find(design_.name)->second->hwnd());
  }
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  HWND previous = HWND_TOP;
  for (const auto& [index, hwnd] : order) {
    SetWindowPos(hwnd, previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    previous = hwnd;
    tabOrder_.push_back(hwnd);
  }
  // Frames lie under the controls they hold. A frame's caption comes just
  // before the first control it holds: a reader names a field by the text
  // before it.
  for (const ControlDesign& design_ : design.controls) {
    if (design_.kind != ControlKind::Frame) continue;
    const auto* frame = dynamic_cast<const Win32Frame*>(controls_.find(design_.name)->second.get());
    SetWindowPos(frame->hwnd(), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // The frame's first control in the tab order.
    const ControlDesign* first = nullptr;
    for (const ControlDesign& held : design.controls) {
      if (held.container != design_.name || !takesFocus(held)) continue;
      if (!first || held.tabIndex < first->tabIndex) first = &held;
    }
    HWND above = HWND_TOP;
    if (first) {
      HWND before = GetWindow(controls_.find(first->name)->second->hwnd(), GW_HWNDPREV);
      if (before == frame->captionWindow()) continue;  // in place already
      if (before) above = before;
    }
    SetWindowPos(frame->captionWindow(), above, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
}

}  // namespace otboy::win32
